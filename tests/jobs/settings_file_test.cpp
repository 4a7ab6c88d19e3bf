// The settings file and the batch lists: every key under its name, in its
// order and its file, read back as written; the defaults of a missing key
// or file, the values the start-up load forces, the rules the load applies
// to what it read, what a save keeps, and the batch buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/movie_loading.h"
#include "jobs/program_state.h"
#include "jobs/settings_file.h"
#include "jobs/settings_records.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/listed_movie.h"
#include "support/recording_window.h"

namespace kivo {
namespace {

using test::ReadFile;
using test::RecordingWindow;
using test::TempDir;
using test::WriteFile;
using Keys = std::vector<std::string>;

// 2 s of a tone, an audio file of a movie.
std::string Tone() { return test::MakeClip("settings_tone.mp2", {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "mp2"}); }

// 2 s of a small AVI movie without audio, copied into `folder` under `name`.
std::string Movie(const TempDir& folder, const std::string& name) {
    const std::string clip = test::MakeClip(
        "settings_movie.avi", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-c:v", "mpeg4", "-an"});
    const std::string path = folder.file(name);
    // The copy gives each test a file it can name, edit a path to or leave out without touching
    // the shared clip. overwrite_existing matters when a test asks for the same name twice in one
    // folder: without it copy_file reports an error for a file that is already there.
    std::filesystem::copy_file(clip, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

// Each test in a folder of its own, which is also the program folder.
class SettingsFile : public ::testing::Test {
protected:
    // The program folder has to be set before a load runs, because defaults such as the DGIndex
    // path are built on it: the tests expect P() + "dgindex". Pointing it at the test's own folder
    // keeps those defaults predictable on each machine.
    void SetUp() override { SetProgramFolderForTesting(dir.path().string()); }
    // TearDown runs before the members are destroyed, so the program folder stops naming dir while
    // the folder still exists. A later test that does not use this fixture then does not inherit a
    // path to a deleted folder.
    void TearDown() override { SetProgramFolderForTesting(""); }

    // The slash at the end lets a file name be appended directly, as in P() + "dgindex", and gives
    // the form in which the tests store and compare output folders.
    std::string P() const { return dir.path().string() + "/"; }

    // Members are destroyed in reverse order, so the window goes before the folder. GoogleTest
    // builds a new fixture for each test, which is why the tests can expect exact counts in the
    // window's records, such as one placement, without clearing them first.
    TempDir dir;
    RecordingWindow window;
};

// A value other than its default in every setting the files keep.
void SetEveryOption() {
    // Several settings live both in RunOptions and in videoRec: the resize method, the passes, the
    // encoder, the wide flags and the noise reduction. Both copies get the same value here, so the
    // round trip does not depend on which of the two a save reads. A new setting with two copies
    // has to be set in both places.
    RunOptions& o = Options();
    o.encodeVideo = false;
    o.encodeAudio = false;
    o.multiplex = false;
    o.authorDvd = false;
    o.outputFormat = 1;
    o.autoSaveList = false;
    o.shutdown = true;
    o.deleteTempFiles = false;
    // This encoder accepts the four passes set below, so kivo.ini brings back 4. A batch list does
    // not store the encoder, so the same 4 meets QUENC after a reset and comes back as 2.
    o.videoEncoder = encCCE270;
    o.resolution = 0;
    o.passes = 4;
    o.resizeMethod = 1;
    o.wideOutput = false;
    o.noiseReduction = false;
    o.advancedOptions = true;
    o.autoScanFields = false;
    o.reviewScripts = true;
    // The values of forceWide, audioMode, hqSubtitles and subtitleMargin are chosen to differ from
    // what the start-up load forces (false, 1, true and "35"). With equal values ExpectEveryOption
    // could not tell a forced value from one read out of the file.
    o.forceWide = true;
    o.audioMode = 0;
    o.autoGain = true;
    o.audioGain = "75";
    // The options hold the bitrate as text, but the file holds its index in the list of bitrates:
    // "256" is written as 4. The value has to be one from that list to survive the round trip.
    o.audioBitrate = "256";
    o.subtitleMode = 1;
    o.hqSubtitles = false;
    o.subtitleMargin = "50";
    o.subtitleFont = {"DejaVu Sans", 40, 0x00FFFF, true, true, false, 204};
    o.chapters = "12";
    o.audioLanguage = "DE";
    o.subtitleLanguage = "Klingon";
    o.joinMode = true;
    o.fadedJoin = true;
    o.createIso = true;
    o.useMenu = true;
    o.targetSize = "8500";

    videoRec& v = VideoSettings();
    v.palOutput = false;
    v.maxKbps = 7000;
    v.minKbps = 300;
    v.resizeMethod = 1;
    // The size must agree with the options above, since a load works it out from two stored keys:
    // resolution index 0 gives 720 pixels of width, and outputFormat 1, which goes with palOutput
    // false, gives the height 480.
    v.outWidth = 720;
    v.outHeight = 480;
    v.wideOutput = false;
    v.forceWide = true;
    v.noiseReduction = false;
    v.passes = 4;
    v.encoder = encCCE270;
    v.moviePath = "/films/last.avi";
    v.monitor = true;
    o.avisynthMonitor = true;

    pathsRec& p = PathSettings();
    p.outputFolder = "/data/dvd out/";
    p.dgIndexExe = "/opt/dg/dgindex";
    p.videoEncoderExe = "/opt/cce/cce.exe";
    p.ffmpegExe = "/opt/ff/ffmpeg";
    p.dvdAuthorExe = "/opt/da/dvdauthor";

    HiddenSettings& h = Hidden();
    h.ErrorLog = false;
    h.DisplayCodecErrors = true;
    h.HQ_Outlines = 5;
    h.HQ_charSpacing = 1;
    h.quenc_hack = "-dc 9 -vbr";
}

// What SetEveryOption set, as a load of kivo.ini (`main`) or of a batch
// list shows it. The start-up load sets four options whatever the file says.
void ExpectEveryOption(bool main) {
    // The caller must have reset the state and loaded one of the two files first. Checks that use
    // main directly cover settings whose result depends on the kind of file; the rest hold for
    // both kinds.
    const RunOptions& o = Options();
    EXPECT_FALSE(o.encodeVideo || o.encodeAudio || o.multiplex || o.authorDvd);
    EXPECT_EQ(o.outputFormat, 1);
    EXPECT_EQ(o.resolution, 0);
    // A batch list has no "resize" key, so after the reset the option still has its default 0.
    // Only kivo.ini brings back the 1 that was saved.
    EXPECT_EQ(o.resizeMethod, main ? 1 : 0);
    EXPECT_FALSE(o.wideOutput);
    EXPECT_FALSE(o.noiseReduction);
    EXPECT_TRUE(o.avisynthMonitor);
    EXPECT_TRUE(o.autoGain);
    EXPECT_EQ(o.audioGain, "75");
    EXPECT_EQ(o.audioBitrate, "256");
    EXPECT_EQ(o.subtitleMode, 1);
    EXPECT_EQ(o.subtitleFont.name, "DejaVu Sans");
    EXPECT_EQ(o.subtitleFont.size, 40);
    EXPECT_EQ(o.subtitleFont.color, 0x00FFFFu);
    EXPECT_TRUE(o.subtitleFont.bold);
    EXPECT_TRUE(o.subtitleFont.italic);
    EXPECT_FALSE(o.subtitleFont.underline);
    EXPECT_EQ(o.subtitleFont.charset, 204);
    EXPECT_EQ(o.chapters, "12");
    EXPECT_EQ(o.audioLanguage, "DE");
    EXPECT_EQ(o.subtitleLanguage, "Klingon");
    EXPECT_TRUE(o.joinMode && o.fadedJoin && o.createIso && o.useMenu);
    EXPECT_EQ(o.targetSize, "8500");

    // The file holds the opposite of each value forced at start-up. Margin shows it: "50" was
    // saved in both files, the batch list returns "50", and the load of kivo.ini replaces it with
    // "35".
    EXPECT_EQ(o.forceWide, !main);
    EXPECT_EQ(o.audioMode, main ? 1 : 0);
    EXPECT_EQ(o.hqSubtitles, main);
    EXPECT_EQ(o.subtitleMargin, main ? "35" : "50");

    const videoRec& v = VideoSettings();
    EXPECT_FALSE(v.palOutput);
    EXPECT_EQ(v.outWidth, 720);
    EXPECT_EQ(v.outHeight, 480);
    EXPECT_FALSE(v.wideOutput);
    EXPECT_EQ(v.forceWide, !main);
    EXPECT_FALSE(v.noiseReduction);
    EXPECT_TRUE(v.monitor);
    EXPECT_EQ(v.resizeMethod, main ? 1 : 0) << "the resize method is a key of kivo.ini alone";

    const pathsRec& p = PathSettings();
    EXPECT_EQ(p.outputFolder, "/data/dvd out/");
    const HiddenSettings& h = Hidden();
    EXPECT_EQ(h.HQ_Outlines, 5);
    EXPECT_EQ(h.HQ_charSpacing, 1);
    EXPECT_EQ(h.quenc_hack, "-dc 9 -vbr");

    // These settings have keys in kivo.ini alone. For a batch list nothing is checked here; the
    // calling test looks at a few of them itself and expects the start-up defaults.
    if (main) {
        EXPECT_FALSE(o.autoSaveList);
        EXPECT_TRUE(o.shutdown);
        EXPECT_FALSE(o.deleteTempFiles);
        EXPECT_TRUE(o.advancedOptions);
        EXPECT_FALSE(o.autoScanFields);
        EXPECT_TRUE(o.reviewScripts);
        EXPECT_EQ(v.encoder, encCCE270);
        EXPECT_EQ(o.videoEncoder, encCCE270);
        EXPECT_EQ(v.passes, 4);
        EXPECT_EQ(o.passes, 4);
        EXPECT_EQ(v.minKbps, 300);
        EXPECT_EQ(v.maxKbps, 7000);
        EXPECT_EQ(v.moviePath, "/films/last.avi");
        EXPECT_EQ(p.dgIndexExe, "/opt/dg/dgindex");
        EXPECT_EQ(p.videoEncoderExe, "/opt/cce/cce.exe");
        EXPECT_EQ(p.ffmpegExe, "/opt/ff/ffmpeg");
        EXPECT_EQ(p.dvdAuthorExe, "/opt/da/dvdauthor");
        EXPECT_FALSE(h.ErrorLog);
        EXPECT_TRUE(h.DisplayCodecErrors);
    }
}

TEST_F(SettingsFile, EveryKeyIsWrittenUnderItsNameInTheOrderOfTheSave) {
    SetEveryOption();
    // Both files are written from the same state, so a difference between their keys comes from
    // the second argument and not from the settings or the file name.
    SaveSettings(dir.file("kivo.ini"), true);
    SaveSettings(dir.file("one.LST"), false);

    Keys sections = {"General", "Video", "Audio", "Author", "Subtitle"};
    // No movie is listed in this test, yet all ten movie sections are expected. A save writes them
    // for empty positions too, so entries from an earlier, longer list do not stay in the file.
    for (int k = 1; k <= 10; ++k) sections.push_back("Movie" + std::to_string(k));
    sections.push_back("Menu");
    const Keys subtitle = {"Type",   "Margin",    "font",    "size", "color",       "bold",
                           "italic", "underline", "Charset", "HQ",   "HQ_Outlines", "HQ_charSpacing"};
    const Keys movie = {"path",         "audio_path", "telecined", "interlaced", "topfield",
                        "TitleCaption", "TitlePosL",  "TitlePosT", "TitlePosR",  "TitlePosB"};
    const Keys menu = {"TitleCaption",  "TitlePosL",      "TitlePosT",      "TitlePosR",    "TitlePosB",
                       "TitleFontName", "TitleFontSize",  "TitleFontColor", "ItemFontName", "ItemFontSize",
                       "ItemFontColor", "HighlightColor", "SelectColor",    "Background",   "Pal"};

    const IniFile main(dir.file("kivo.ini"));
    EXPECT_EQ(main.ReadSections(), sections);
    EXPECT_EQ(main.ReadSection("General"),
              (Keys{"INI_Version", "Left", "Top", "Auto_Save_List", "DelTmp", "Shutdown", "DisplayCodecErrors",
                    "ErrorLog", "Cols0", "Cols1", "Cols2", "Cols3", "Cols4", "Cols5", "Cols6", "Cols7", "Cols8",
                    "Output_Path", "Media_Size"}));
    EXPECT_EQ(main.ReadSection("Video"),
              (Keys{"advanced", "auto_field", "review_avs", "DGPath", "Encoder", "Path", "resize", "MinBitrate",
                    "MaxBitrate", "movie_path", "quenc_hack", "PalOutput", "Enabled", "size", "vbr_pass", "Monitor",
                    "NR", "Aspect_Ratio", "Force_Wide"}));
    EXPECT_EQ(main.ReadSection("Audio"),
              (Keys{"PathFFmpeg", "Enabled", "Audio_Bitrate", "ac3mode", "autogain", "gain"}));
    EXPECT_EQ(main.ReadSection("Author"),
              (Keys{"Path", "Audio", "Subs", "Mux", "Enabled", "Iso", "Chapters", "Join", "Fade", "Menu"}));
    EXPECT_EQ(main.ReadSection("Subtitle"), subtitle);
    EXPECT_EQ(main.ReadSection("Movie7"), movie);
    EXPECT_EQ(main.ReadSection("Menu"), menu);

    // A batch list holds none of the program-wide keys; its sections come
    // in the order of their first key.
    const IniFile batch(dir.file("one.LST"));
    // Indexes 2 and 3 are Audio and Author. In kivo.ini the Audio section is opened early by
    // PathFFmpeg, a key a batch list does not have, so there the first Author key comes before the
    // first Audio key and the two sections change places.
    std::swap(sections[2], sections[3]);
    EXPECT_EQ(batch.ReadSections(), sections);
    EXPECT_EQ(batch.ReadSection("General"), (Keys{"INI_Version", "Output_Path", "Media_Size"}));
    EXPECT_EQ(batch.ReadSection("Video"), (Keys{"quenc_hack", "PalOutput", "Enabled", "size", "vbr_pass", "Monitor",
                                                "NR", "Aspect_Ratio", "Force_Wide"}));
    EXPECT_EQ(batch.ReadSection("Audio"), (Keys{"Enabled", "Audio_Bitrate", "ac3mode", "autogain", "gain"}));
    EXPECT_EQ(batch.ReadSection("Author"),
              (Keys{"Audio", "Subs", "Mux", "Enabled", "Iso", "Chapters", "Join", "Fade", "Menu"}));
    EXPECT_EQ(batch.ReadSection("Subtitle"), subtitle);
    EXPECT_EQ(batch.ReadSection("Menu"), menu);

    // How the values are spelled: integers (colours too) in decimal,
    // Booleans as 1 and 0, list items by their index, 16:9 as 3 or 2.
    EXPECT_EQ(main.ReadString("General", "INI_Version", ""), "2");
    // SetEveryOption set the colour 0x00FFFF, which is 65535 in decimal.
    EXPECT_EQ(main.ReadString("Subtitle", "color", ""), "65535");
    EXPECT_EQ(main.ReadString("Subtitle", "bold", ""), "1");
    // Index 4 stands for the "256" that was set. The neighbouring index 3 reads back as "224" in
    // the test of stored indexes, so changing the order of the bitrate list would change the
    // meaning of files already saved.
    EXPECT_EQ(main.ReadString("Audio", "Audio_Bitrate", ""), "4");
    EXPECT_EQ(main.ReadString("Video", "Aspect_Ratio", ""), "2");
    EXPECT_EQ(main.ReadString("Video", "size", ""), "0");
    EXPECT_EQ(main.ReadString("General", "Media_Size", ""), "8500");
    // This looks at the raw text, because reading through IniFile would hide the line ends and the
    // order of the keys. Left=10 is the position the recording window reports when a test sets no
    // placement.
    EXPECT_TRUE(ReadFile(dir.file("kivo.ini")).starts_with("[General]\r\nINI_Version=2\r\nLeft=10\r\n"));
}

TEST_F(SettingsFile, EveryKeyReadsBackFromBothKindsOfFile) {
    // The save takes the placement from the window, so it has to be set before SaveSettings. It
    // differs from the default edge of 10, and its nine widths match the keys Cols0 to Cols8.
    window.placement = {120, 80, {20, 300, 40, 35, 35, 35, 50, 55, 60}};
    SetEveryOption();
    SaveSettings(dir.file("kivo.ini"), true);
    SaveSettings(dir.file("one.LST"), false);

    // Without the reset the values would still be in memory and the checks would pass even if the
    // load read nothing.
    ResetProgramState();
    LoadSettings(dir.file("kivo.ini"), true);
    {
        SCOPED_TRACE("kivo.ini");
        ExpectEveryOption(true);
    }
    ASSERT_EQ(window.placed.size(), 1u);
    EXPECT_EQ(window.placed[0].left, 120);
    EXPECT_EQ(window.placed[0].top, 80);
    EXPECT_EQ(window.placed[0].columnWidths, window.placement.columnWidths);

    // A batch list leaves what only kivo.ini holds as it was.
    ResetProgramState();
    // A reset alone leaves fields such as the paths and the encoder unfilled. A batch list does
    // not supply them either, so the start-up defaults are put in first and the checks below can
    // show that the load left them alone.
    SetStartupDefaults();
    LoadSettings(dir.file("one.LST"), false);
    {
        SCOPED_TRACE("batch list");
        ExpectEveryOption(false);
    }
    // The count is still the one from the load of kivo.ini: loading a batch list does not move the
    // window.
    EXPECT_EQ(window.placed.size(), 1u);
    EXPECT_TRUE(Options().autoSaveList);
    EXPECT_EQ(VideoSettings().encoder, encQUENC);
    EXPECT_EQ(PathSettings().dgIndexExe, P() + "dgindex");
    EXPECT_TRUE(Hidden().ErrorLog);
    // QUENC's range takes the list's four passes down to two.
    EXPECT_EQ(VideoSettings().passes, 2);
}

TEST_F(SettingsFile, WithoutASettingsFileEverySettingHasItsDefault) {
    LoadSettings(dir.file("kivo.ini"), true);
    EXPECT_FALSE(std::filesystem::exists(dir.file("kivo.ini"))) << "reading creates no file";

    const videoRec& v = VideoSettings();
    EXPECT_TRUE(v.palOutput);
    // Without stored keys the size index is 1 and the output is PAL, which gives 704 x 576. At
    // this width 16:9 is allowed, so wideOutput keeps its default of true.
    EXPECT_EQ(v.outWidth, 704);
    EXPECT_EQ(v.outHeight, 576);
    EXPECT_TRUE(v.wideOutput);
    EXPECT_EQ(v.encoder, encQUENC);
    EXPECT_EQ(v.passes, 2);
    EXPECT_EQ(v.maxKbps, 8000);
    EXPECT_EQ(v.moviePath, HomeFolder());
    const RunOptions& o = Options();
    // This 1 is the value forced by the start-up load, not the default of the key. A batch list
    // without the ac3mode key gives 0, as the test of an earlier version's file shows.
    EXPECT_EQ(o.audioMode, 1);
    EXPECT_EQ(o.audioBitrate, "160");
    EXPECT_TRUE(o.hqSubtitles);
    EXPECT_EQ(o.subtitleMargin, "35");
    EXPECT_EQ(o.targetSize, "4300");
    EXPECT_EQ(o.audioGain, "90");
    EXPECT_TRUE(o.autoSaveList);
    EXPECT_TRUE(o.autoScanFields);
    EXPECT_EQ(o.subtitleFont.name, "Arial");
    EXPECT_EQ(o.subtitleFont.color, 0xFFFFFFu);
    const pathsRec& p = PathSettings();
    EXPECT_EQ(p.outputFolder, HomeFolder());
    EXPECT_EQ(p.dgIndexExe, P() + "dgindex");
    EXPECT_EQ(p.dvdAuthorExe, "/usr/bin/dvdauthor");
    EXPECT_EQ(Hidden().quenc_hack, DefaultQuencHack);
    // Left and top edge 10; the columns as the window made them.
    ASSERT_EQ(window.placed.size(), 1u);
    EXPECT_EQ(window.placed[0].left, 10);
    EXPECT_EQ(window.placed[0].columnWidths, DesignedColumnWidths);
    // The window was told, and its controls enabled.
    EXPECT_EQ(window.settingsShown, 1);
    // Comparing the whole vector checks two things at once: the controls were enabled, and there
    // was exactly one such call, with no disabling before it.
    EXPECT_EQ(window.enabling, std::vector<bool>{true});
}

TEST_F(SettingsFile, AFileOfAnEarlierVersionTakesTheDefaultsOfTheKeysItLacks) {
    WriteFile(dir.file("old.lst"),
              "[General]\r\nOutput_Path=/data/out/\r\n[Video]\r\nPalOutput=0\r\nsize=2\r\n"
              "[Subtitle]\r\nfont=Verdana\r\n");
    SetStartupDefaults();
    // Both values are set to something other than the defaults of their keys (0 and "5"). If the
    // load skipped missing keys instead of applying defaults, 1 and "9" would remain and the
    // checks below would fail.
    Options().audioMode = 1;
    Options().chapters = "9";
    LoadSettings(dir.file("old.lst"), false);
    const RunOptions& o = Options();
    EXPECT_EQ(PathSettings().outputFolder, "/data/out/");
    // Size index 2 gives a width of 352 and, with PalOutput=0, the NTSC height of 480. The same
    // width comes with index 3, where the height is lower: 288 for PAL.
    EXPECT_EQ(VideoSettings().outWidth, 352);
    EXPECT_EQ(VideoSettings().outHeight, 480);
    EXPECT_EQ(o.subtitleFont.name, "Verdana");
    EXPECT_EQ(o.subtitleFont.size, 32);
    // The keys it lacks take the defaults of the table, not what was there.
    EXPECT_EQ(o.audioMode, 0);
    EXPECT_EQ(o.chapters, "5");
    EXPECT_EQ(o.targetSize, "4300");
    EXPECT_EQ(Hidden().quenc_hack, DefaultQuencHack);
    EXPECT_FALSE(o.wideOutput) << "352 pixels wide is never 16:9";
}

TEST_F(SettingsFile, AStoredIndexOutsideItsListGivesTheKeysDefault) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        bool main;
        // The value is fetched through a function because it has to be read after the load of its
        // own case. Each function turns its setting into text, so numbers and strings fit in one
        // table.
        std::function<std::string()> read;
        std::string expected;
    };
    // Rows with a valid index stand beside the invalid ones, so a check that rejected too much
    // would be noticed: Encoder=7 falls back to 3 while Encoder=2 stays 2, and Audio_Bitrate=12
    // falls back to "160" while 3 gives "224". Text that is not a number, such as "x", also ends
    // at the default. Keys kept in kivo.ini alone need main set to true, or the load would not
    // read them.
    const std::vector<Case> cases = {
        {"Video", "size", "9", false, [] { return std::to_string(Options().resolution); }, "1"},
        {"Video", "size", "-1", false, [] { return std::to_string(Options().resolution); }, "1"},
        {"Video", "size", "3", false, [] { return std::to_string(VideoSettings().outHeight); }, "288"},
        {"Video", "Encoder", "7", true, [] { return std::to_string(VideoSettings().encoder); }, "3"},
        {"Video", "Encoder", "2", true, [] { return std::to_string(Options().videoEncoder); }, "2"},
        {"Video", "resize", "5", true, [] { return std::to_string(VideoSettings().resizeMethod); }, "0"},
        {"Audio", "Audio_Bitrate", "12", false, [] { return Options().audioBitrate; }, "160"},
        {"Audio", "Audio_Bitrate", "3", false, [] { return Options().audioBitrate; }, "224"},
        {"Audio", "ac3mode", "4", false, [] { return std::to_string(Options().audioMode); }, "0"},
        {"Subtitle", "Type", "3", false, [] { return std::to_string(Options().subtitleMode); }, "0"},
        {"Subtitle", "Type", "x", false, [] { return std::to_string(Options().subtitleMode); }, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.stored);
        ResetProgramState();
        // One name serves both kinds of load: the flag passed to LoadSettings, not the name or its
        // ending, decides which keys are read.
        const std::string file = dir.file("case.ini");
        WriteFile(file, std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
        LoadSettings(file, c.main);
        EXPECT_EQ(c.read(), c.expected);
    }
}

// A field left empty (or emptied in a hand-edited file) stops no save.
TEST_F(SettingsFile, AnEmptyTargetSizeIsSavedAsZeroAndAnEmptyGainAsItStands) {
    test::ListMovie(1, "/films/one.avi", 100, PalFrameTime);
    Options().targetSize = "";
    Options().audioGain = "";
    Options().chapters = "9";
    SaveSettings(dir.file("empty.LST"), false);
    const IniFile batch(dir.file("empty.LST"));
    EXPECT_EQ(batch.ReadString("General", "Media_Size", "x"), "0");
    EXPECT_EQ(batch.ReadString("Audio", "gain", "x"), "");
    EXPECT_EQ(batch.ReadString("Author", "Chapters", ""), "9") << "the keys after them are written too";
    EXPECT_EQ(batch.ReadString("Movie1", "path", ""), "/films/one.avi");

    ResetProgramState();
    LoadSettings(dir.file("empty.LST"), false);
    EXPECT_EQ(Options().targetSize, "4300") << "a target size of 0 leaves no room for the video";
    EXPECT_EQ(Options().audioGain, "");
}

TEST_F(SettingsFile, TheStartupLoadSetsFourOptionsWhateverTheFileSays) {
    // Each of these values is the opposite of a forced one or differs from it, and the same text
    // goes into both files. A different result can then only come from the kind of load.
    const std::string text = "[Video]\r\nForce_Wide=1\r\n[Audio]\r\nac3mode=0\r\n[Subtitle]\r\nHQ=0\r\nMargin=60\r\n";
    WriteFile(dir.file("kivo.ini"), text);
    WriteFile(dir.file("run.LST"), text);

    LoadSettings(dir.file("kivo.ini"), true);
    EXPECT_FALSE(Options().forceWide);
    EXPECT_FALSE(VideoSettings().forceWide);
    EXPECT_EQ(Options().audioMode, 1);
    EXPECT_TRUE(Options().hqSubtitles);
    EXPECT_EQ(Options().subtitleMargin, "35");

    // There is deliberately no reset in between: the load of the batch list starts from the forced
    // values and has to change each of them, for example the margin from "35" to "60".
    LoadSettings(dir.file("run.LST"), false);
    EXPECT_TRUE(Options().forceWide);
    EXPECT_TRUE(VideoSettings().forceWide);
    EXPECT_EQ(Options().audioMode, 0);
    EXPECT_FALSE(Options().hqSubtitles);
    EXPECT_EQ(Options().subtitleMargin, "60");
}

TEST_F(SettingsFile, TheLoadAppliesTheRulesBetweenTheOptionsToWhatItRead) {
    struct Case {
        const char* file;
        std::function<void()> expect;
    };
    // Each row is a whole settings file with just the keys its rule needs; the others take their
    // defaults. The passes show the ranges: encoder 3 turns 4 into 2 but leaves 1, encoder 1
    // raises 1 to 2, and encoder 0 lowers 9 to 5. An edge value beside an excess one, such as a
    // gain of 100 beside 150, pins down where the limit lies.
    const std::vector<Case> cases = {
        // 16:9 off in the file stays off at full width ...
        {"[Video]\r\nAspect_Ratio=2\r\nsize=0\r\n",
         [] {
             EXPECT_FALSE(VideoSettings().wideOutput);
             EXPECT_EQ(VideoSettings().outWidth, 720);
         }},
        // ... and on in the file is off at 352 pixels.
        {"[Video]\r\nAspect_Ratio=3\r\nsize=3\r\n",
         [] {
             EXPECT_FALSE(VideoSettings().wideOutput);
             // Both copies are checked because the rule has to correct the option the window shows
             // as well as the value used for the video; otherwise the two would disagree after a
             // load.
             EXPECT_FALSE(Options().wideOutput);
             EXPECT_EQ(VideoSettings().outHeight, 288);
         }},
        {"[Video]\r\nAspect_Ratio=3\r\nsize=1\r\n", [] { EXPECT_TRUE(VideoSettings().wideOutput); }},
        // The passes are pulled into the encoder's range.
        {"[Video]\r\nEncoder=3\r\nvbr_pass=4\r\n",
         [] {
             EXPECT_EQ(VideoSettings().passes, 2);
             EXPECT_EQ(Options().passes, 2);
         }},
        {"[Video]\r\nEncoder=1\r\nvbr_pass=1\r\n", [] { EXPECT_EQ(VideoSettings().passes, 2); }},
        {"[Video]\r\nEncoder=0\r\nvbr_pass=9\r\n", [] { EXPECT_EQ(VideoSettings().passes, 5); }},
        {"[Video]\r\nEncoder=3\r\nvbr_pass=1\r\n", [] { EXPECT_EQ(VideoSettings().passes, 1); }},
        // The gain stops at 100.
        {"[Audio]\r\ngain=150\r\n", [] { EXPECT_EQ(Options().audioGain, "100"); }},
        {"[Audio]\r\ngain=100\r\n", [] { EXPECT_EQ(Options().audioGain, "100"); }},
        // NTSC heights.
        {"[Video]\r\nPalOutput=0\r\nsize=1\r\n",
         [] {
             EXPECT_EQ(VideoSettings().outHeight, 480);
             EXPECT_EQ(Options().outputFormat, 1);
         }},
        // Without advanced options every added movie is scanned.
        {"[Video]\r\nadvanced=0\r\nauto_field=0\r\n", [] { EXPECT_TRUE(Options().autoScanFields); }},
        {"[Video]\r\nadvanced=1\r\nauto_field=0\r\n", [] { EXPECT_FALSE(Options().autoScanFields); }},
        // A stored empty option text of QUENC gives the default.
        {"[Video]\r\nquenc_hack=\r\n", [] { EXPECT_EQ(Hidden().quenc_hack, DefaultQuencHack); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The reset keeps the cases independent: a limited value or a switched-off 16:9 from one
        // row must not be what the next row finds.
        ResetProgramState();
        WriteFile(dir.file("kivo.ini"), c.file);
        // The load has to be that of kivo.ini, since the rows use Encoder, advanced and
        // auto_field, which a batch list does not hold.
        LoadSettings(dir.file("kivo.ini"), true);
        c.expect();
    }
}

// A shared batch list must never choose where the encoder reads or writes:
// its options for QUENC may hold only options that take no file.
TEST_F(SettingsFile, QuencOptionsThatNameAFileOrAreNoEncoderOptionsAreRefused) {
    struct Case {
        const char* hack;
        bool kept;
    };
    const Case cases[] = {
        {"-dc 8 -o /home/user/.profile", false},
        {"-dc 8 -vbr -o \"/home/user/my file\"", false},
        {"-i /tmp/other.avs", false},
        {"-ECL /tmp/x.ecl", false},
        {"-dc -o", false},    // a number option takes the next word as its value
        {"-gopsize", false},  // ... and needs one
        {"-gopsize 12 /tmp/file", false},
        {"-aspectratio /tmp/file", false},
        {"-vbr -pulldown", false},   // no option of the encoder
        {"-vbr \"-scene\"", false},  // a quote would regroup the words after it
        {"-dc 9 -vbr -hq -trell -gopsize 15 -maxbframes 2 -minbitrate 300 -aspectratio 16:9 -mpeg2", true},
        {"  -VBR\t-Scene -1 ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hack);
        window.boxes.clear();
        const std::string file = dir.file("shared.LST");
        WriteFile(file, std::string("[Video]\r\nquenc_hack=") + c.hack + "\r\n");
        Hidden().quenc_hack = "-dc 10";
        LoadSettings(file, false);
        if (c.kept) {
            EXPECT_EQ(Hidden().quenc_hack, IniFile(file).ReadString("Video", "quenc_hack", ""));
            EXPECT_TRUE(window.boxes.empty());
            continue;
        }
        EXPECT_EQ(Hidden().quenc_hack, DefaultQuencHack);
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].type, MsgType::Warning);
        EXPECT_NE(window.boxes[0].text.find(file), std::string::npos) << window.boxes[0].text;
        EXPECT_NE(window.boxes[0].text.find("quenc_hack"), std::string::npos) << window.boxes[0].text;
    }

    // kivo.ini likewise, and the status block shows what is used.
    window.boxes.clear();
    WriteFile(dir.file("kivo.ini"), "[Video]\r\nquenc_hack=-vbr -o /tmp/victim\r\n");
    LoadSettings(dir.file("kivo.ini"), true);
    EXPECT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(std::find(window.logTexts.begin(), window.logTexts.end(), std::string("QUENC base: ") + DefaultQuencHack),
              window.logTexts.end());
}

TEST_F(SettingsFile, ANumberKeyThatHoldsNoNumberTakesItsDefaultAndIsLogged) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        std::function<std::string()> read;
        std::string expected;
        bool logged;
        bool main = false;  // a key of kivo.ini alone
    };
    const auto maxKbps = [] { return std::to_string(VideoSettings().maxKbps); };
    const auto minKbps = [] { return std::to_string(VideoSettings().minKbps); };
    const std::vector<Case> cases = {
        {"Audio", "gain", "abc", [] { return Options().audioGain; }, "90", true},
        {"Audio", "gain", "-5", [] { return Options().audioGain; }, "90", true},
        {"Audio", "gain", "150", [] { return Options().audioGain; }, "100", false},
        {"Author", "Chapters", "abc", [] { return Options().chapters; }, "5", true},
        {"Author", "Chapters", "123", [] { return Options().chapters; }, "5", true},  // the field holds two digits
        {"Author", "Chapters", "0", [] { return Options().chapters; }, "0", false},
        {"Subtitle", "Margin", "3x", [] { return Options().subtitleMargin; }, "35", true},
        {"General", "Media_Size", "lots", [] { return Options().targetSize; }, "4300", true},
        {"General", "Media_Size", "123456", [] { return Options().targetSize; }, "4300", true},
        // No room plans no video at all: the encode would fail.
        {"General", "Media_Size", "0", [] { return Options().targetSize; }, "4300", true},
        {"General", "Media_Size", "1", [] { return Options().targetSize; }, "1", false},
        // What the encoder takes and a DVD's video may have.
        {"Video", "MaxBitrate", "0", maxKbps, "8000", true, true},
        {"Video", "MaxBitrate", "-8000", maxKbps, "8000", true, true},
        {"Video", "MaxBitrate", "499", maxKbps, "8000", true, true},
        {"Video", "MaxBitrate", "9801", maxKbps, "8000", true, true},
        {"Video", "MaxBitrate", "500", maxKbps, "500", false, true},
        {"Video", "MaxBitrate", "9800", maxKbps, "9800", false, true},
        {"Video", "MinBitrate", "-1", minKbps, "0", true, true},
        {"Video", "MinBitrate", "100001", minKbps, "0", true, true},
        {"Video", "MinBitrate", "9800", minKbps, "9800", false, true},
        {"Video", "size", "abc", [] { return std::to_string(Options().resolution); }, "1", true},
        {"Video", "NR", "yes", [] { return std::to_string(VideoSettings().noiseReduction); }, "1", true},
        {"Subtitle", "HQ_Outlines", "many", [] { return std::to_string(Hidden().HQ_Outlines); }, "3", true},
        // The renderer runs one pass a ring: a count no picture can show
        // would stall the run (and its pixel arithmetic would overflow).
        {"Subtitle", "HQ_Outlines", "2147483647", [] { return std::to_string(Hidden().HQ_Outlines); }, "3", true},
        {"Subtitle", "HQ_Outlines", "256", [] { return std::to_string(Hidden().HQ_Outlines); }, "3", true},
        {"Subtitle", "HQ_Outlines", "-1", [] { return std::to_string(Hidden().HQ_Outlines); }, "3", true},
        {"Subtitle", "HQ_Outlines", "255", [] { return std::to_string(Hidden().HQ_Outlines); }, "255", false},
        {"Subtitle", "HQ_Outlines", "0", [] { return std::to_string(Hidden().HQ_Outlines); }, "0", false},
        {"Subtitle", "HQ_charSpacing", "2000000000", [] { return std::to_string(Hidden().HQ_charSpacing); }, "2",
         true},
        {"Subtitle", "HQ_charSpacing", "-2147483648", [] { return std::to_string(Hidden().HQ_charSpacing); }, "2",
         true},
        {"Subtitle", "HQ_charSpacing", "-3", [] { return std::to_string(Hidden().HQ_charSpacing); }, "-3", false},
        {"Subtitle", "HQ_charSpacing", "720", [] { return std::to_string(Hidden().HQ_charSpacing); }, "720", false},
        {"Subtitle", "color", "white", [] { return std::to_string(Options().subtitleFont.color); }, "16777215", true},
        {"Subtitle", "color", "$FF", [] { return std::to_string(Options().subtitleFont.color); }, "255", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.stored);
        ResetProgramState();
        window.logTexts.clear();
        const std::string file = dir.file("case.LST");
        WriteFile(file, std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
        LoadSettings(file, c.main);
        EXPECT_EQ(c.read(), c.expected);
        const bool logged = std::any_of(window.logTexts.begin(), window.logTexts.end(), [&](const std::string& l) {
            return l.find(file) != std::string::npos &&
                   l.find(std::string(c.key) + "=" + c.stored) != std::string::npos;
        });
        EXPECT_EQ(logged, c.logged);
    }

    // The numbers of a movie's section too: the menu item keeps its place.
    const std::string movie = Movie(dir, "one.avi");
    WriteFile(dir.file("list.LST"), "[Movie1]\r\npath=" + movie + "\r\ninterlaced=on\r\nTitlePosL=left\r\n");
    ResetProgramState();
    MenuLayout().items[1].left = 60;
    window.logTexts.clear();
    LoadSettings(dir.file("list.LST"), false);
    ASSERT_EQ(Movies().count, 1);
    EXPECT_FALSE(Movies().slots[static_cast<std::size_t>(SlotAtPosition(1))].info.interlaced);
    EXPECT_EQ(MenuLayout().items[1].left, 60);
    EXPECT_EQ(std::count_if(window.logTexts.begin(), window.logTexts.end(),
                            [](const std::string& l) { return l.find("is not a number") != std::string::npos; }),
              2);

    // Label positions may lie off the picture, but not so far that the
    // menu's rectangle arithmetic overflows (the renderer's button bar of a
    // label at the bottom of the int range came out inverted, y0 past y1).
    WriteFile(dir.file("far.LST"), "[Movie1]\r\npath=" + movie +
                                       "\r\nTitlePosL=-100000\r\nTitlePosT=-2147483648\r\nTitlePosB=2147483647\r\n"
                                       "[Menu]\r\nTitlePosT=100001\r\nTitlePosR=100000\r\n");
    ResetProgramState();
    MenuLayout().items[1].top = 300;
    MenuLayout().items[1].bottom = 330;
    MenuLayout().title.top = 75;
    window.logTexts.clear();
    LoadSettings(dir.file("far.LST"), false);
    ASSERT_EQ(Movies().count, 1);
    EXPECT_EQ(MenuLayout().items[1].left, -100000);
    EXPECT_EQ(MenuLayout().items[1].top, 300);
    EXPECT_EQ(MenuLayout().items[1].bottom, 330);
    EXPECT_EQ(MenuLayout().title.top, 75);
    EXPECT_EQ(MenuLayout().title.right, 100000);
    EXPECT_EQ(
        std::count_if(window.logTexts.begin(), window.logTexts.end(),
                      [](const std::string& l) { return l.find("is outside -100000 .. 100000") != std::string::npos; }),
        3);
}

TEST_F(SettingsFile, AKivoIniWithCrLineEndsIsReadKeyByKeyAndSavedWithoutAnAppendedCopy) {
    const std::string file = dir.file("kivo.ini");
    WriteFile(file, "[General]\rDelTmp=0\rMedia_Size=8000\r[Video]\rNR=0\rquenc_hack=-dc 9\r");
    LoadSettings(file, true);
    EXPECT_FALSE(Options().deleteTempFiles);
    EXPECT_EQ(Options().targetSize, "8000");
    EXPECT_FALSE(VideoSettings().noiseReduction);
    EXPECT_EQ(Hidden().quenc_hack, "-dc 9");

    SaveSettings(file, true);
    const std::string saved = ReadFile(file);
    EXPECT_TRUE(saved.starts_with("[General]\r\nDelTmp=0\r\n")) << saved;
    EXPECT_EQ(IniFile(file).ReadSections().front(), "General");
    EXPECT_EQ(saved.find("\r["), std::string::npos) << "no line is left with CR alone";
    EXPECT_EQ(saved.find("NR="), saved.rfind("NR=")) << "each key once";
}

TEST_F(SettingsFile, TheStartupLoadLogsTheStatusOfTheHiddenSettings) {
    WriteFile(dir.file("kivo.ini"),
              "[General]\r\nDisplayCodecErrors=1\r\nErrorLog=0\r\n[Video]\r\nquenc_hack=-dc 10\r\n"
              "[Subtitle]\r\nHQ_Outlines=4\r\nHQ_charSpacing=0\r\n");
    LoadSettings(dir.file("kivo.ini"), true);
    // The whole log is compared, so the order, the empty lines and the two closing blanks count
    // too. A new hidden setting that is logged needs its line added here.
    EXPECT_EQ(window.logTexts, (Keys{"HACKS STATUS:", "", "QUENC base: -dc 10", "CODECS Errors WILL BE displayed",
                                     "DETAILED ERROR Reporting disabled", "HQ Subtitles OUTLINE level =4",
                                     "HQ Character Spacing =0", "", ""}));

    // The lines of the first load are removed, so that an empty log afterwards proves the second
    // load wrote nothing.
    window.logTexts.clear();
    WriteFile(dir.file("one.lst"), "[Subtitle]\r\nHQ_Outlines=4\r\n");
    LoadSettings(dir.file("one.lst"), false);
    EXPECT_TRUE(window.logTexts.empty()) << "a batch list logs no status";
}

TEST(WindowPosition, KeepsTheWindowOnTheScreen) {
    struct Case {
        int position, size, screen, expected;
    };
    // The largest position that keeps the window on the screen is 1024 - 550 = 474, so 600 becomes
    // 474 and 474 itself stays. A negative position becomes 10, but 0 stays 0: 10 is a replacement
    // for positions off the screen, not a minimum.
    for (const Case& c : {Case{-50, 550, 1024, 10}, Case{100, 550, 1024, 100}, Case{600, 550, 1024, 474},
                          Case{474, 550, 1024, 474}, Case{0, 550, 1024, 0}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(ClampWindowPosition(c.position, c.size, c.screen), c.expected);
    }
}

TEST_F(SettingsFile, ASaveKeepsWhatItDoesNotOwnAndTheLoadRemovesObsoleteKeys) {
    const std::string file = dir.file("kivo.ini");
    WriteFile(file,
              "; my notes\r\n[General]\r\nCustom=7\r\nLeft=400\r\n[Mine]\r\nx=1\r\n"
              "[Font_Substitutes]\r\nCP1250=Arial CE\r\nCP1257=Arial Baltic\r\nOther=keep\r\n"
              "[Video]\r\nprogressive=1\r\nIVTC=0\r\ntop_field_first=1\r\nNR=0\r\n"
              "[Movies]\r\nMovie1=/a.avi\r\nMovie10=/j.avi\r\nMovie11=/k.avi\r\n");
    LoadSettings(file, true);
    // This object is made before the save and is still used after it. The checks below rely on its
    // reads showing what the file holds at that moment, not a copy taken when it was constructed.
    IniFile ini(file);
    for (const char* key : {"progressive", "IVTC", "top_field_first"}) EXPECT_FALSE(ini.ValueExists("Video", key));
    EXPECT_FALSE(ini.ValueExists("Movies", "Movie1"));
    EXPECT_FALSE(ini.ValueExists("Movies", "Movie10"));
    EXPECT_TRUE(ini.ValueExists("Movies", "Movie11")) << "only Movie1 .. Movie10 are obsolete";
    EXPECT_TRUE(ini.ValueExists("Font_Substitutes", "CP1250")) << "the load leaves the font substitutes";

    SaveSettings(file, true);
    // Left was 400 in the file and becomes the 10 that the window reports, but it stays in its old
    // place behind Custom. A save changes an existing key where it stands; a key that is new to
    // the section, such as INI_Version, does not push in front of it.
    EXPECT_TRUE(ReadFile(file).starts_with("; my notes\r\n[General]\r\nCustom=7\r\nLeft=10\r\n"));
    EXPECT_EQ(ini.ReadString("Mine", "x", ""), "1");
    EXPECT_FALSE(ini.ValueExists("Font_Substitutes", "CP1250"));
    EXPECT_FALSE(ini.ValueExists("Font_Substitutes", "CP1257"));
    EXPECT_EQ(ini.ReadString("Font_Substitutes", "Other", ""), "keep");
    // NR=0 was in the file before the load, so it went through the options and back. The default
    // would have been written as 1.
    EXPECT_EQ(ini.ReadString("Video", "NR", ""), "0");
    // A batch list keeps the substitutes: only the save of kivo.ini removes them.
    WriteFile(dir.file("b.lst"), "[Font_Substitutes]\r\nCP1251=Arial Cyr\r\n");
    SaveSettings(dir.file("b.lst"), false);
    EXPECT_TRUE(IniFile(dir.file("b.lst")).ValueExists("Font_Substitutes", "CP1251"));
    // The save went through a file of its own, which is gone.
    int files = 0;
    // Two files are expected, kivo.ini and b.lst. A temporary file left behind by one of the saves
    // would raise the count.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);
}

TEST_F(SettingsFile, ASaveThatCannotWriteNamesTheFileAndLeavesItWhole) {
    // The folder "gone" is not created, so the save has no place to write, whatever rights the
    // test runs with.
    const std::string missingFolder = dir.file("gone") + "/kivo.ini";
    try {
        SaveSettings(missingFolder, true);
        // ADD_FAILURE records the failure without leaving the test, so the part about the linked
        // file still runs.
        ADD_FAILURE() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + missingFolder);
    }

    // A linked settings file is written where the link points, and stays a link.
    std::filesystem::create_directory(dir.file("real"));
    WriteFile(dir.file("real/kivo.ini"), "[Mine]\r\nx=1\r\n");
    // A save that simply moved its finished file over this path would replace the link with an
    // ordinary file and leave the real one unchanged. The checks below therefore look at both: the
    // path is still a link, and the new keys arrived in the target beside the old section.
    std::filesystem::create_symlink(dir.file("real/kivo.ini"), dir.file("kivo.ini"));
    SetStartupDefaults();
    SaveSettings(dir.file("kivo.ini"), true);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("kivo.ini")));
    EXPECT_EQ(IniFile(dir.file("real/kivo.ini")).ReadString("Mine", "x", ""), "1");
    EXPECT_EQ(IniFile(dir.file("real/kivo.ini")).ReadString("General", "INI_Version", ""), "2");
}

TEST_F(SettingsFile, AnOutputFolderNoCommandLineCanCarryKeepsThePreviousOne) {
    struct Case {
        const char* folder;
        const char* character;
    };
    for (const Case& c : {Case{"/data/it's \"new\"/", "a double quote"}, Case{"/data/wow!/", "an exclamation mark"}}) {
        SCOPED_TRACE(c.folder);
        // The loop expects exactly one box for the batch load, and the earlier round left its own
        // boxes behind.
        window.boxes.clear();
        const std::string file = dir.file("list.LST");
        WriteFile(file, std::string("[General]\r\nOutput_Path=") + c.folder + "\r\n");
        PathSettings().outputFolder = "/data/before/";
        LoadSettings(file, false);
        EXPECT_EQ(PathSettings().outputFolder, "/data/before/");
        ASSERT_EQ(window.boxes.size(), 1u);
        // The box has to name both the list and the character it objects to, so the user knows
        // which file to edit and what to change in it.
        EXPECT_NE(window.boxes[0].text.find(file), std::string::npos) << window.boxes[0].text;
        EXPECT_NE(window.boxes[0].text.find(c.character), std::string::npos) << window.boxes[0].text;

        // On a first start there is no previous folder: the default.
        PathSettings().outputFolder.clear();
        WriteFile(dir.file("kivo.ini"), std::string("[General]\r\nOutput_Path=") + c.folder + "\r\n");
        LoadSettings(dir.file("kivo.ini"), true);
        EXPECT_EQ(PathSettings().outputFolder, HomeFolder());
    }
}

// Every work file is named as the output folder followed by its name: a
// folder written by hand without its closing "/" put them beside it.
TEST_F(SettingsFile, AnOutputFolderWithoutItsClosingSlashGetsIt) {
    for (const bool isMain : {true, false}) {
        SCOPED_TRACE(isMain ? "kivo.ini" : "batch list");
        window.boxes.clear();
        const std::string file = dir.file(isMain ? "kivo.ini" : "list.LST");
        WriteFile(file, "[General]\r\nOutput_Path=/data/dvd out\r\n");
        PathSettings().outputFolder = "/data/before/";
        LoadSettings(file, isMain);
        EXPECT_EQ(PathSettings().outputFolder, "/data/dvd out/");
        EXPECT_TRUE(window.boxes.empty());
    }
}

TEST_F(SettingsFile, TheMovieSectionsHoldTheListOnlyWhereItIsKept) {
    // The first argument is the slot, and the order of the calls gives the position in the list.
    // Slot 3 is therefore listed first and slot 1 second, so the file must show one.avi as Movie1
    // and two.mpg as Movie2. A save that went through the slots by number would swap them.
    test::ListMovie(3, "/films/one.avi", 100, PalFrameTime);
    test::ListMovie(1, "/films/two.mpg", 100, PalFrameTime);
    Movies().slots[1].audioPath = "/films/two.ac3";
    Movies().slots[1].info.interlaced = true;
    Movies().slots[1].info.topFieldFirst = true;
    // Menu items are indexed by list position, unlike the movie data, which is indexed by slot:
    // item 2 belongs to the movie in slot 1. The numbers are left, top, right and bottom, so the
    // file shows 100 for TitlePosT and 130 for TitlePosB.
    MenuLayout().items[2] = {true, "Second", 60, 100, 200, 130};
    MenuLayout().title.caption = "Holiday";
    MenuLayout().background = "/pics/bg.jpg";

    Options().autoSaveList = false;
    SaveSettings(dir.file("kivo.ini"), true);
    const IniFile main(dir.file("kivo.ini"));
    EXPECT_EQ(main.ReadString("Movie1", "path", "x"), "");
    EXPECT_EQ(main.ReadString("Movie2", "TitleCaption", "x"), "");
    // The movie in second place has its top field flag set, so a 0 here shows that the section was
    // written as an empty entry and not merely without its paths.
    EXPECT_EQ(main.ReadString("Movie2", "topfield", "x"), "0");
    EXPECT_EQ(main.ReadString("Menu", "TitleCaption", ""), "Holiday") << "the menu is kept either way";

    Options().autoSaveList = true;
    // Saving over the same file turns the emptied sections into filled ones. The reader opened
    // above is used again and sees the new contents.
    SaveSettings(dir.file("kivo.ini"), true);
    EXPECT_EQ(main.ReadString("Movie1", "path", ""), "/films/one.avi");
    EXPECT_EQ(main.ReadString("Movie2", "path", ""), "/films/two.mpg");

    // A batch list holds the list whatever "Auto Save List" says.
    Options().autoSaveList = false;
    SaveSettings(dir.file("trip.LST"), false);
    const IniFile batch(dir.file("trip.LST"));
    EXPECT_EQ(batch.ReadString("Movie2", "path", ""), "/films/two.mpg");
    EXPECT_EQ(batch.ReadString("Movie2", "audio_path", ""), "/films/two.ac3");
    EXPECT_EQ(batch.ReadString("Movie2", "interlaced", ""), "1");
    EXPECT_EQ(batch.ReadString("Movie2", "topfield", ""), "1");
    EXPECT_EQ(batch.ReadString("Movie2", "telecined", ""), "0");
    EXPECT_EQ(batch.ReadString("Movie2", "TitleCaption", ""), "Second");
    EXPECT_EQ(batch.ReadString("Movie2", "TitlePosT", ""), "100");
    EXPECT_EQ(batch.ReadString("Movie2", "TitlePosB", ""), "130");
    // The list ends after two movies; the sections behind it are written with an empty path, which
    // is how a load can tell that there is no entry.
    EXPECT_EQ(batch.ReadString("Movie3", "path", "x"), "");
    EXPECT_EQ(batch.ReadString("Menu", "Background", ""), "/pics/bg.jpg");
}

TEST_F(SettingsFile, SaveBatchAsksOnlyWithMoviesAndWritesTheListUnderLst) {
    PathSettings().outputFolder = P();
    BtnSaveClick();
    EXPECT_TRUE(window.fileQuestions.empty()) << "an empty list asks nothing";

    test::ListMovie(1, "/films/one.avi", 100, PalFrameTime);
    // The answer is queued before the click because the save asks for the name while it runs. It
    // ends in .lst, but the file is expected as trip.LST, which is a different name where the file
    // system tells letter case apart.
    window.saveAnswers.push_back(dir.file("trip.lst"));
    BtnSaveClick();
    ASSERT_EQ(window.fileQuestions.size(), 1u);
    // This reference is used only until the next BtnSaveClick: that call adds another question,
    // and a growing vector may move its elements and leave the reference invalid.
    const auto& asked = window.fileQuestions[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.title, "Save File List");
    // The first suggestion lies in the home folder even though an output folder is set. Loading
    // differs: it starts in the output folder.
    EXPECT_EQ(asked.start, HomeFolder() + "KIVO.lst");
    EXPECT_EQ(asked.filters, Keys{"KIVO List Files (*.lst *.LST)"});
    EXPECT_TRUE(std::filesystem::exists(dir.file("trip.LST")));
    EXPECT_EQ(IniFile(dir.file("trip.LST")).ReadString("Movie1", "path", ""), "/films/one.avi");

    // The next save starts on the name chosen last; a cancel writes nothing.
    BtnSaveClick();
    EXPECT_EQ(window.fileQuestions.back().start, dir.file("trip.lst"));
    EXPECT_TRUE(window.boxes.empty());

    // A list that cannot be written is reported.
    window.saveAnswers.push_back(dir.file("gone") + "/x.lst");
    BtnSaveClick();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Unable to write to " + dir.file("gone") + "/x.LST");
}

TEST_F(SettingsFile, LoadBatchFindsTheListInAnyLetterCaseAfterStoppingTheAnalyses) {
    PathSettings().outputFolder = P();
    // With no answer queued this click is a cancel, so it shows the question itself and proves
    // that nothing is stopped or reloaded before a file has been chosen.
    BtnLoadClick();
    ASSERT_EQ(window.fileQuestions.size(), 1u);
    EXPECT_FALSE(window.fileQuestions[0].save);
    EXPECT_EQ(window.fileQuestions[0].title, "Open File List");
    EXPECT_EQ(window.fileQuestions[0].start, P());
    EXPECT_EQ(window.fileQuestions[0].filters, Keys{"KIVO List Files (*.lst *.LST)"});
    EXPECT_TRUE(window.followed.empty()) << "a cancel changes nothing";
    EXPECT_EQ(window.settingsShown, 0);

    WriteFile(dir.file("Trip.lst"), "[Author]\r\nChapters=15\r\n");
    window.openAnswers.push_back({dir.file("Trip.lst")});
    BtnLoadClick();
    ASSERT_FALSE(window.followed.empty());
    // The order matters here: stopping the analyses has to be the first thing that happens,
    // because the load replaces the list of movies they work on.
    EXPECT_EQ(window.followed.front(), "StopFieldAnalyses");
    EXPECT_EQ(Options().chapters, "15");
    EXPECT_EQ(window.settingsShown, 1);
}

TEST_F(SettingsFile, TheListReloadKeepsTheOrderOfTheEntriesAndSkipsWhatCannotBeAdded) {
    const std::string first = Movie(dir, "first.avi");
    const std::string third = Movie(dir, "third.avi");
    // With 300 characters the text is longer than the 255 that a load keeps of the background, so
    // the cut can be seen.
    const std::string background(300, 'b');
    WriteFile(dir.file("three.LST"),
              "[Movie1]\r\npath=" + first +
                  "\r\nTitleCaption=One\r\n"
                  "[Movie2]\r\npath=" +
                  dir.file("gone.avi") +
                  "\r\nTitleCaption=Two\r\n"
                  "[Movie3]\r\npath=" +
                  third + "\r\naudio_path=" + Tone() +
                  "\r\ntelecined=1\r\ninterlaced=1\r\ntopfield=0\r\nTitleCaption=Three\r\n"
                  "TitlePosL=70\r\nTitlePosT=200\r\nTitlePosR=300\r\nTitlePosB=230\r\n"
                  "[Menu]\r\nTitleCaption=Our trip\r\nTitleFontSize=30\r\nHighlightColor=255\r\nPal=0\r\n"
                  "Background=" +
                  background + "\r\n");
    // These leftovers must disappear. Item 2 ends up with the data of the third entry, so the old
    // caption and left edge show whether the load really replaced them.
    MenuLayout().items[2].caption = "from before";
    MenuLayout().items[2].left = 5;
    LoadSettings(dir.file("three.LST"), false);

    ASSERT_EQ(Movies().count, 2);
    // A position is not a slot number, so the data is found through SlotAtPosition. Indexing slots
    // with 2 directly would tie the test to how slots happen to be handed out.
    const aviData& second = Movies().slots[static_cast<std::size_t>(SlotAtPosition(2))];
    EXPECT_EQ(second.videoPath, third);
    EXPECT_EQ(second.audioPath, Tone());
    EXPECT_TRUE(second.info.telecined);
    EXPECT_TRUE(second.info.interlaced);
    EXPECT_FALSE(second.info.topFieldFirst);
    const aviData& one = Movies().slots[static_cast<std::size_t>(SlotAtPosition(1))];
    EXPECT_EQ(one.audioPath, first) << "the audio path defaults to the movie's own";
    EXPECT_FALSE(one.info.interlaced);
    // Entry 1 stores none of the field keys, so this shows their defaults: not interlaced, top
    // field first. Entry 3 stores topfield=0, which overrides the default above.
    EXPECT_TRUE(one.info.topFieldFirst);
    // The third entry's menu item became item 2.
    const TKvMenuItem& item = MenuLayout().items[2];
    EXPECT_EQ(item.caption, "Three");
    EXPECT_EQ(item.left, 70);
    EXPECT_EQ(item.bottom, 230);
    EXPECT_TRUE(item.visible);
    EXPECT_EQ(MenuLayout().items[1].caption, "One");
    EXPECT_EQ(MenuLayout().title.caption, "Our trip");
    EXPECT_EQ(MenuLayout().titleFont.size, 30);
    EXPECT_EQ(MenuLayout().highlightColor, 255u);
    EXPECT_FALSE(MenuLayout().isPal);
    EXPECT_EQ(MenuLayout().background, background.substr(0, 255));

    // The missing movie was reported by the movie loading, once.
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(window.boxes[0].text.find("gone.avi"), std::string::npos) << window.boxes[0].text;
    // The menu starts from its defaults, the field status of each movie is shown.
    ASSERT_GE(window.followed.size(), 3u);
    EXPECT_EQ(window.followed[0], "ResetMenuLayout 1");
    EXPECT_NE(std::find(window.followed.begin(), window.followed.end(),
                        "ShowFieldStatus " + std::to_string(SlotAtPosition(2))),
              window.followed.end());
    // The wait box: opened at 0, one step an entry of three, then closed.
    ASSERT_EQ(window.waitBoxes.size(), 11u);
    EXPECT_EQ(window.waitBoxes[0].caption, "KIVO");
    EXPECT_EQ(window.waitBoxes[0].text, "Loading Movies\r\n\r\n\r\nPlease wait.");
    EXPECT_EQ(window.waitBoxes[0].position, 0);
    EXPECT_FALSE(window.waitBoxes[0].showCancel);
    EXPECT_EQ(window.waitBoxes[1].position, 3);
    EXPECT_EQ(window.waitBoxes[3].position, 10);
    EXPECT_EQ(window.waitBoxes[10].position, 33);
    EXPECT_EQ(window.waitClosed, 1);
}

TEST_F(SettingsFile, TheListAndItsMenuComeBackAsTheySaved) {
    Movie(dir, "a.avi");
    Movie(dir, "b.avi");
    ASSERT_TRUE(AddMovie(dir.file("a.avi"), dir.file("a.avi"), false));
    // The second movie gets a separate audio file and the first one its own path as audio, so both
    // forms of the audio path pass through the file.
    ASSERT_TRUE(AddMovie(dir.file("b.avi"), Tone(), false));
    Movies().slots[static_cast<std::size_t>(SlotAtPosition(2))].info.interlaced = true;
    MenuLayout().items[1] = {true, "Alpha", 60, 40, 160, 70};
    MenuLayout().items[2] = {true, "Beta", 60, 80, 160, 110};
    MenuLayout().title = {true, "Title", 100, 4, 400, 40};
    // The order here is name, colour, size and character set, unlike the subtitle font, where the
    // size comes before the colour. Swapping the two would still compile, since both are numbers.
    MenuLayout().itemFont = {"Verdana", 0x00FF00, 20, 0};
    MenuLayout().selectColor = 0x123456;
    MenuLayout().isPal = true;
    SaveSettings(dir.file("ab.LST"), false);

    ResetProgramState();
    LoadSettings(dir.file("ab.LST"), false);
    ASSERT_EQ(Movies().count, 2);
    const aviData& b = Movies().slots[static_cast<std::size_t>(SlotAtPosition(2))];
    EXPECT_EQ(b.videoPath, dir.file("b.avi"));
    EXPECT_EQ(b.audioPath, Tone());
    EXPECT_TRUE(b.info.interlaced);
    // The saved 0 has to win over the default for a missing key, which is true. The check would
    // fail if the topfield key were not written or not read.
    EXPECT_FALSE(b.info.topFieldFirst);
    const TKvMenu& menu = MenuLayout();
    EXPECT_EQ(menu.items[1].caption, "Alpha");
    EXPECT_EQ(menu.items[2].top, 80);
    EXPECT_EQ(menu.items[2].right, 160);
    EXPECT_EQ(menu.title.caption, "Title");
    EXPECT_EQ(menu.title.right, 400);
    EXPECT_EQ(menu.itemFont.name, "Verdana");
    EXPECT_EQ(menu.itemFont.size, 20);
    EXPECT_EQ(menu.itemFont.color, 0x00FF00u);
    EXPECT_EQ(menu.selectColor, 0x123456u);
    EXPECT_TRUE(menu.isPal);
}

TEST_F(SettingsFile, ABatchListThatIsNotThereEmptiesTheListAndLeavesTheMenuSection) {
    Movie(dir, "a.avi");
    ASSERT_TRUE(AddMovie(dir.file("a.avi"), dir.file("a.avi"), false));
    MenuLayout().title.caption = "kept";
    // Adding the movie has already told the window about changes. Clearing the record makes the
    // first entry after the load the load's own.
    window.followed.clear();
    LoadSettings(dir.file("none.LST"), false);
    EXPECT_EQ(Movies().count, 0);
    // A count of 0 alone would not be enough: the slot must be emptied too, or a movie added later
    // could meet the old path.
    EXPECT_EQ(Movies().slots[1].videoPath, "");
    EXPECT_EQ(window.followed.front(), "ResetMenuLayout 1");
    EXPECT_EQ(MenuLayout().title.caption, "kept") << "no movie came back, so no Menu key was read";
    // Only the opening of the wait box is recorded, since there were no entries to step through.
    // It still has to be closed, which the next check covers.
    EXPECT_EQ(window.waitBoxes.size(), 1u);
    EXPECT_EQ(window.waitClosed, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.LST")));

    // kivo.ini with "Auto Save List" off does not touch the list.
    window.followed.clear();
    window.waitBoxes.clear();
    ASSERT_TRUE(AddMovie(dir.file("a.avi"), dir.file("a.avi"), false));
    window.followed.clear();
    // The file does contain a movie entry, so leaving the list alone is a result of
    // Auto_Save_List=0 and not of having nothing to load. If the entry were processed, the list,
    // the record of calls or the wait box would show it.
    WriteFile(dir.file("kivo.ini"), "[General]\r\nAuto_Save_List=0\r\n[Movie1]\r\npath=/x.avi\r\n");
    LoadSettings(dir.file("kivo.ini"), true);
    EXPECT_EQ(Movies().count, 1);
    EXPECT_TRUE(window.followed.empty());
    EXPECT_TRUE(window.waitBoxes.empty());
}

}  // namespace
}  // namespace kivo
