/*
 * Pins the startup values of the settings records at two moments: freshly constructed, when the
 * checked fields are false, zero or empty, and after SetStartupDefaults() has run. The second test
 * has to make that call first; it then reads the filled records through VideoSettings(),
 * PathSettings(), Options() and Hidden().
 */
#include <gtest/gtest.h>

#include "jobs/settings_records.h"
#include "platform/paths.h"

namespace kivo {
namespace {

TEST(SettingsRecords, RecordsStartEmptyUntilTheStartupLoad) {
    // A const object without an initialiser compiles only if the record gives its plain members
    // initial values or has its own constructor, so this line also guards against uninitialised
    // fields.
    const videoRec video;
    EXPECT_FALSE(video.palOutput);
    EXPECT_EQ(video.outWidth, 0);
    EXPECT_TRUE(video.moviePath.empty());
    const pathsRec paths;
    EXPECT_TRUE(paths.outputFolder.empty());
    EXPECT_TRUE(paths.dvdAuthorExe.empty());
}

TEST(SettingsRecords, ValuesAfterStartupWithoutASettingsFile) {
    SetStartupDefaults();
    const videoRec& v = VideoSettings();
    EXPECT_TRUE(v.palOutput);
    EXPECT_EQ(v.videoKbps, 0);
    EXPECT_EQ(v.maxKbps, 8000);
    EXPECT_EQ(v.minKbps, 0);
    EXPECT_EQ(v.resizeMethod, 0);
    EXPECT_EQ(v.outWidth, 704);
    EXPECT_EQ(v.outHeight, 576);
    EXPECT_TRUE(v.wideOutput);
    EXPECT_FALSE(v.forceWide);
    EXPECT_TRUE(v.noiseReduction);
    EXPECT_EQ(v.passes, 2);
    EXPECT_EQ(v.encoder, encQUENC);
    EXPECT_EQ(v.moviePath, HomeFolder());
    EXPECT_FALSE(v.monitor);

    // On Linux the home folder stands for "C:\", the tools are the stand-ins
    // beside the program and the Debian dvdauthor.
    const pathsRec& p = PathSettings();
    EXPECT_TRUE(p.baseFolder.empty());
    EXPECT_TRUE(p.pluginFolder.empty());
    EXPECT_EQ(p.outputFolder, HomeFolder());
    // The folder already ends in the delimiter, so a file name can be appended to it directly.
    EXPECT_EQ(p.outputFolder.back(), PathDelim);
    EXPECT_EQ(p.dgIndexExe, ProgramFolder() + "dgindex");
    EXPECT_EQ(p.videoEncoderExe, ProgramFolder() + "quenc");
    EXPECT_EQ(p.ffmpegExe, ProgramFolder() + "ffmpeg");
    EXPECT_EQ(p.dvdAuthorExe, "/usr/bin/dvdauthor");

    const RunOptions& o = Options();
    EXPECT_TRUE(o.encodeVideo && o.encodeAudio && o.multiplex && o.authorDvd);
    EXPECT_EQ(o.outputFormat, 0);
    // The option holds a position in the name table, so this checks the number and the table's
    // order together. Wrapping the literal in std::string compares text, not addresses.
    EXPECT_EQ(EncoderNames[o.videoEncoder], std::string("QUENC"));
    // Must agree with outWidth 704 and outHeight 576 above, which state the same size as numbers.
    EXPECT_EQ(PalResolutions[o.resolution], std::string("704x576"));
    EXPECT_EQ(o.passes, 2);
    EXPECT_EQ(o.audioMode, 1);  // AC3
    EXPECT_EQ(o.audioBitrate, "160");
    EXPECT_EQ(o.audioGain, "90");
    EXPECT_TRUE(o.hqSubtitles);
    EXPECT_EQ(o.subtitleMargin, "35");
    EXPECT_EQ(o.subtitleFont.name, "Arial");
    EXPECT_EQ(o.subtitleFont.size, 32);
    EXPECT_EQ(o.subtitleFont.color, 0xFFFFFFu);
    EXPECT_EQ(o.chapters, "5");
    EXPECT_EQ(o.audioLanguage, "EN");
    EXPECT_EQ(o.subtitleLanguage, "EN");
    EXPECT_EQ(o.targetSize, "4300");
    EXPECT_TRUE(o.autoSaveList && o.deleteTempFiles && o.wideOutput && o.noiseReduction && o.autoScanFields);
    EXPECT_FALSE(o.avisynthMonitor || o.shutdown || o.advancedOptions || o.reviewScripts || o.forceWide ||
                 o.autoGain || o.joinMode || o.fadedJoin || o.createIso || o.useMenu);

    const HiddenSettings& h = Hidden();
    EXPECT_TRUE(h.ErrorLog);
    EXPECT_FALSE(h.DisplayCodecErrors);
    EXPECT_EQ(h.HQ_Outlines, 3);
    EXPECT_EQ(h.HQ_charSpacing, 2);
    // Compared character by character, the leading space included.
    EXPECT_EQ(h.quenc_hack, " -dc 8 -vbr -scene -gopsize 12 -maxbframes 2 -nohq -notrell");
}

}  // namespace
}  // namespace kivo
