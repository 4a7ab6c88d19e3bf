// The authoring files through the real tools: the menu batch run by our batch
// interpreter (jpeg2yuv, mpeg2enc, mplex, spumux), spuunmux reading the
// buttons back, and dvdauthor authoring DVD.XML with the placeholder clips
// made at build time.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>

#include "engine/authoring_files.h"
#include "engine/run_tick.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "menu/menu_labels.h"
#include "menu/menu_layout.h"
#include "menu/menu_render.h"
#include "menu/menu_templates.h"
#include "platform/paths.h"
#include "support/fixtures.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// What the process runner would count as a failed tool: its own error search
// over the output as the console shows it (rows ended by CR LF), with the
// run's own paths set as a run's start sets them.
bool HasErrorWords(const std::string& output) {
    SetOwnConsolePaths(OwnConsolePaths(Movies(), PathSettings(), ProgramFolder()));
    std::string console;
    for (char c : output) {
        if (c == '\n') console += '\r';
        console += c;
    }
    std::string errorText;
    FindErrorLines(console + "\r\n", errorText);
    SetOwnConsolePaths({});
    return !errorText.empty();
}

std::string Clip(bool pal, bool wide) {
    const std::string name = std::string("authoring_") + (pal ? "pal" : "ntsc") + (wide ? "_wide" : "") + ".mpg";
    return test::MakeClip(name, {"-f", "lavfi", "-i",
                                 std::string("testsrc2=s=") + (pal ? "720x576:r=25" : "720x480:r=30000/1001") + ":d=2",
                                 "-f", "lavfi", "-i", "sine=r=48000:d=2", "-target", pal ? "pal-dvd" : "ntsc-dvd",
                                 "-aspect", wide ? "16:9" : "4:3"});
}

class AuthoringTools : public ::testing::Test {
protected:
    void SetUp() override {
        SetStartupDefaults();
        SetProgramFolderForTesting(test::BinDir() + "/");
        out = dir.path().string() + "/";
        PathSettings().outputFolder = out;
        PathSettings().dvdAuthorExe = "/usr/bin/dvdauthor";
        Options().chapters = "1";
    }
    void TearDown() override {
        SetProgramFolderForTesting("");
        SetActiveLayout(MenuLayout());
    }
    // A listed movie whose program stream is already in the output folder.
    void Movie(const std::string& name, bool wide) {
        const int slot = Movies().count + 1;
        aviData& movie = Movies().slots[static_cast<std::size_t>(slot)];
        movie.videoPath = movie.audioPath = "/films/" + name + ".avi";
        movie.info.durationMs = 2000;
        movie.info.aspect = wide ? 169 : 43;
        movie.listPos = ++Movies().count;
        fs::copy_file(Clip(VideoSettings().palOutput, wide), out + name + ".MPG");
        ShowMenuItem(layout, movie.listPos, movie.videoPath);
    }
    // The menu stage's files: pictures, buttons.xml, the batch run to its end.
    void MakeMenu() {
        RenderMenu(layout, out + "kivo_menu.jpg");
        std::string buttons;
        WriteButtonsXml(out, layout, Options().joinMode, buttons);
        ASSERT_EQ(buttons, out + "buttons.xml");
        ASSERT_TRUE(WriteMenuBatch(out + "tmpbatch.bat"));
        std::string output;
        EXPECT_EQ(test::RunProgram({test::BinDir() + "/kivobatch", out + "tmpbatch.bat"}, &output), 0) << output;
        EXPECT_FALSE(HasErrorWords(output)) << output;
        EXPECT_EQ(Upper(output).find("WARN"), std::string::npos) << output;
        ASSERT_GT(fs::file_size(out + "kivo_menu_buttons.mpg"), 0u) << output;
    }
    void Author(bool useMenu) {
        std::string xml;
        WriteDvdAuthorXml(out, Options().joinMode, false, useMenu, xml);
        ASSERT_EQ(xml, out + "DVD.XML");
        std::string output;
        EXPECT_EQ(test::RunProgram({"dvdauthor", "-x", xml}, &output), 0) << output;
        EXPECT_FALSE(HasErrorWords(output)) << output;
        ASSERT_TRUE(fs::exists(out + "AUTHOR/VIDEO_TS/VIDEO_TS.IFO")) << output;
    }
    // The buttons of the menu stream as spuunmux reads them back.
    std::vector<std::array<int, 4>> ButtonsOfMenuStream() {
        std::string output;
        EXPECT_EQ(test::RunProgram({"spuunmux", "-o", out + "back", out + "kivo_menu_buttons.mpg"}, &output), 0)
            << output;
        const std::string xml = test::ReadFile(out + "back.xml");
        std::vector<std::array<int, 4>> buttons;
        const std::regex button(R"re(<button name="mb\d+" x0="(\d+)" y0="(\d+)" x1="(\d+)" y1="(\d+)")re");
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), button); it != std::sregex_iterator(); ++it)
            buttons.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
        return buttons;
    }
    std::array<int, 4> Rectangle(int k) const {
        const TKvMenuItem& item = layout.items[static_cast<std::size_t>(k)];
        return {item.x0, item.y0, item.x1, item.y1};
    }

    test::TempDir dir;
    std::string out;
    TKvMenu layout;
};

TEST_F(AuthoringTools, TwoMoviesWithoutMenuAuthorWithThePlaceholderClip) {
    VideoSettings().palOutput = true;
    VideoSettings().wideOutput = true;
    Movie("alpha", false);
    Movie("beta", true);
    Author(false);
    EXPECT_TRUE(fs::exists(out + "AUTHOR/VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_TRUE(fs::exists(out + "AUTHOR/VIDEO_TS/VTS_02_1.VOB"));
}

TEST_F(AuthoringTools, PalMenuWithAButtonPerMovie) {
    VideoSettings().palOutput = true;
    InitMenuLayout(layout, true);
    Movie("alpha", false);
    Movie("beta", false);
    Movie("gamma & delta", false);
    MakeMenu();
    const auto buttons = ButtonsOfMenuStream();
    ASSERT_EQ(buttons.size(), 3u);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(buttons[static_cast<std::size_t>(k - 1)], Rectangle(k)) << k;
    Author(true);
    EXPECT_TRUE(fs::exists(out + "AUTHOR/VIDEO_TS/VTS_03_1.VOB"));
}

TEST_F(AuthoringTools, TenMoviesWithChaptersAndMenuAuthorWithoutWarnings) {
    VideoSettings().palOutput = true;
    InitMenuLayout(layout, true);
    // Names that hold error words of the runner ("Jerry": "ERR") are echoed
    // by dvdauthor as it works, which is no error.
    const char* names[] = {"alpha", "Tom & Jerry's", "a<b>c", "Fr\xC3\xA8re Jacques", "with  two blanks",
                           "Unknown Soldier",   "seven",       "eight", "nine",
                           "The Extraordinary Adventures of a Very Long Movie Name Indeed"};
    for (const char* name : names) Movie(name, false);
    // Three minutes each on paper: chapters at 1 and 2 minutes.
    for (int k = 1; k <= 10; ++k) Movies().slots[static_cast<std::size_t>(k)].info.durationMs = 180000;
    MakeMenu();
    // The last caption would run past the picture's right edge: it is moved in, whole.
    EXPECT_EQ(Rectangle(10)[2], 720);
    EXPECT_EQ(Rectangle(10)[2] - Rectangle(10)[0], TextBox(names[9], layout.itemFont).width);
    const auto buttons = ButtonsOfMenuStream();
    ASSERT_EQ(buttons.size(), 10u);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(buttons[static_cast<std::size_t>(k - 1)], Rectangle(k)) << k;

    std::string xml;
    WriteDvdAuthorXml(out, false, false, true, xml);
    EXPECT_NE(test::ReadFile(xml).find("chapters=\"00:00:00.00,00:01:00.00,00:02:00.00\""), std::string::npos);
    std::string output;
    EXPECT_EQ(test::RunProgram({"dvdauthor", "-x", xml}, &output), 0) << output;
    EXPECT_FALSE(HasErrorWords(output)) << output;
    EXPECT_EQ(Upper(output).find("WARN"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(out + "AUTHOR/VIDEO_TS/VTS_10_1.VOB")) << output;
}

TEST_F(AuthoringTools, NtscJoinedMenuFromAPalLayoutHasOneButtonInsideThePicture) {
    // The layout was made for PAL; the run is NTSC and joined.
    VideoSettings().palOutput = false;
    Options().joinMode = true;
    InitMenuLayout(layout, true);
    Movie("one", true);
    Movie("two", false);
    Movie("three", false);
    layout.items[1].top = 512;  // the PAL template's bottom row
    MakeMenu();
    EXPECT_FALSE(layout.isPal);
    const auto buttons = ButtonsOfMenuStream();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0], Rectangle(1));
    EXPECT_LE(Rectangle(1)[3], 480);
    Author(true);
    EXPECT_FALSE(fs::exists(out + "AUTHOR/VIDEO_TS/VTS_02_0.IFO"));
}

// The menus a user makes: both standards, the four templates, join mode,
// the default font with short names and long, non-ASCII titles. spumux
// takes every one without a warning, and every caption and its button lie
// inside the picture, whole.
TEST_F(AuthoringTools, MenusOfEveryTemplateAndStandardPassSpumuxWithoutWarnings) {
    struct MenuCase {
        const char* name;
        bool pal;
        bool wide;
        int which;  // template
        bool join;
        int movies;
        bool longTitles;
    };
    const MenuCase cases[] = {
        {"PAL 4:3 22222", true, false, mtRows22222, false, 10, false},
        {"NTSC 16:9 22222", false, true, mtRows22222, false, 10, false},
        {"PAL 3331 long", true, false, mt3331, false, 10, true},
        {"NTSC 442 long", false, false, mt442, false, 10, true},
        {"PAL 16:9 55 long", true, true, mt55, false, 10, true},
        {"NTSC 55", false, false, mt55, false, 7, false},
        {"PAL joined long", true, false, mtRows22222, true, 3, true},
        {"NTSC 16:9 joined 3331", false, true, mt3331, true, 4, false},
    };
    const char* shortNames[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"};
    const char* longNames[] = {
        "The Extraordinary Adventures of a Very Long Movie Name Indeed",
        "Fr\xC3\xA8re Jacques et l'\xC3\xA9t\xC3\xA9 \xC3\xA0 Montr\xC3\xA9"
        "al, \xC3\xA9pisode deux",
        "Holiday",
        "\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE \xD0\xB2 \xD0\xB4\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB2\xD0\xBD\xD0\xB5 "
        "\xD1\x83 \xD0\xB1\xD0\xB0\xD0\xB1\xD1\x83\xD1\x88\xD0\xBA\xD0\xB8 \xD0\xB8 "
        "\xD0\xB4\xD0\xB5\xD0\xB4\xD1\x83\xD1\x88\xD0\xBA\xD0\xB8",
        "5",
        "Wedding of Anna and Paul, the whole day from church to dance",
        "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
        "eight",
        "nine",
        "Grandfather's ninetieth birthday party in the garden"};
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        Movies().count = 0;
        ClearMovieList();
        const fs::path folder = dir.path() / c.name;
        fs::create_directories(folder);
        out = folder.string() + "/";
        PathSettings().outputFolder = out;
        VideoSettings().palOutput = c.pal;
        VideoSettings().wideOutput = c.wide;
        Options().joinMode = c.join;
        InitMenuLayout(layout, c.pal);
        for (int k = 0; k < c.movies; ++k) Movie(c.longTitles ? longNames[k] : shortNames[k], c.wide);
        if (c.longTitles) layout.title.caption = "Our Summer Holidays in the Mountains and at the Seaside, 2026";
        // What the editor's template button and "Accept" do.
        SetJoinVisibility(layout, c.join);
        SetActiveLayout(layout);
        LoadMenuEditor();
        ApplyMenuTemplate(c.which);
        StoreLayout();

        MakeMenu();
        const int height = c.pal ? 576 : 480;
        const int buttons = c.join ? 1 : c.movies;
        const auto back = ButtonsOfMenuStream();
        ASSERT_EQ(back.size(), static_cast<std::size_t>(buttons));
        for (int k = 1; k <= buttons; ++k) {
            const std::array<int, 4> r = Rectangle(k);
            EXPECT_EQ(back[static_cast<std::size_t>(k - 1)], r) << k;
            EXPECT_TRUE(r[0] >= 0 && r[2] <= 720 && r[1] >= 0 && r[3] <= height) << k;
            EXPECT_EQ(r[1] % 2, 0) << k;
            EXPECT_EQ(r[3] % 2, 0) << k;
            // The whole caption is on the page: its button is as wide as its text.
            const std::string& caption = layout.items[static_cast<std::size_t>(k)].caption;
            EXPECT_GE(r[2] - r[0], TextBox(caption, ItemLabel(k).font()).width) << k;
        }
        // The title and every caption as drawn lie whole inside the picture.
        EXPECT_EQ(QImage(QString::fromStdString(out + "kivo_menu.jpg")).size(), QSize(720, height));
        for (int k = 0; k <= (c.join ? 1 : c.movies); ++k) {
            const MenuLabel& label = ItemLabel(k);
            EXPECT_EQ(label.width(), LabelBox(label.caption(), label.font()).width) << k;
            EXPECT_TRUE(label.left >= 60 && label.left + label.width() <= 780) << k << ": " << label.left;
        }
        Author(true);
    }
}

}  // namespace
}  // namespace kivo
