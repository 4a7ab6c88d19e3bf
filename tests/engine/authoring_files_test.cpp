// Golden texts of DVD.XML, buttons.xml and the menu batch, and how their
// writers fail.
#include "engine/authoring_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/tool_commands.h"
#include "jobs/planner.h"
#include "support/fixtures.h"
#include "support/recording_window.h"

namespace kivo {
namespace {

// Adds a newline after the last line too, so the golden texts have to end with one.
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Movies put straight into a list; `minutes` long each on the disc.
class AuthoringFiles : public ::testing::Test {
protected:
    // A PAL disc with chapters five minutes apart is the starting point, and tests change what
    // they need. The folders are just text here, since this fixture builds lines without writing
    // files.
    void SetUp() override {
        video.palOutput = true;
        options.chapters = "5";
        choices.outDir = "/out/";
        choices.menuClip = "/prog/kivo_pal.mpg";
    }
    // The slot and the list position are independent: the slot is the caller's choice, the
    // position is the next free one. An aspect of 43 appears as 4:3 and 169 as 16:9. The returned
    // reference lets a test set further fields.
    aviData& Add(int slot, const std::string& path, int minutes, std::uint8_t aspect = 43) {
        aviData& movie = movies.slots[static_cast<std::size_t>(slot)];
        movie.videoPath = path;
        movie.audioPath = path;
        movie.info.durationMs = static_cast<std::uint32_t>(minutes) * 60000;
        movie.info.frameTimeUs = PalFrameTime;
        movie.info.aspect = aspect;
        // Counts first and then assigns, so the first movie added gets position 1 whatever its
        // slot.
        movie.listPos = ++movies.count;
        return movie;
    }
    // Reads the fields at the time of the call, so options must be changed before it.
    std::string Xml() { return Join(DvdAuthorXmlLines(movies, video, options, choices)); }

    MovieList movies;
    videoRec video;
    RunOptions options;
    DvdAuthorChoices choices;
};

// Without a join each movie gets its own title set, in list order. After movie n, g1 becomes n + 1
// and the first menu jumps on to that set. After the second movie g1 is 3, which matches no jump,
// so the disc exits.
TEST_F(AuthoringFiles, TwoMoviesWithoutJoinOrMenu) {
    video.wideOutput = true;
    // Slots need not follow the list: slot 4 holds position 1.
    Add(4, "/films/alpha.avi", 12);
    // Three minutes are shorter than the five-minute interval, so this movie keeps the chapter at
    // zero alone, while the twelve minutes of the first give 0, 5 and 10. The wide aspect shows up
    // in the second title set and not in the first.
    Add(2, "/films/beta.avi", 3, 169);
    EXPECT_EQ(Xml(), R"(<dvdauthor dest="/out/AUTHOR">
  <vmgm>
    <menus>
      <video format ="pal" aspect="4:3" />
      <pgc entry="title">
        <pre>
          if (g1 == 0) g1 = 1;
          if (g1 == 1) jump titleset 1 menu;
          if (g1 == 2) jump titleset 2 menu;
          exit;
        </pre>
        <vob file="/prog/kivo_pal.mpg"/>
      </pgc>
    </menus>
  </vmgm>
  <titleset>
      <menus>
        <video format ="pal" aspect="4:3" />
        <pgc>
          <pre> jump title 1; </pre>
          <vob file="/prog/kivo_pal.mpg"/>
        </pgc>
      </menus>
      <titles>
       <video format="pal" />
       <audio lang="EN" />
       <subpicture lang="EN" />
       <pgc>
          <pre> subtitle=64; </pre>
          <vob file="/out/alpha.MPG" chapters="00:00:00.00,00:05:00.00,00:10:00.00" />
        <post>{g1 = 2; call vmgm menu;}</post>
       </pgc>
      </titles>
  </titleset>
  <titleset>
      <menus>
        <video format ="pal" aspect="16:9" />
        <pgc>
          <pre> jump title 1; </pre>
          <vob file="/prog/kivo_pal.mpg"/>
        </pgc>
      </menus>
      <titles>
       <video format="pal" />
       <audio lang="EN" />
       <subpicture lang="EN" />
       <pgc>
          <pre> subtitle=64; </pre>
          <vob file="/out/beta.MPG" chapters="00:00:00.00" />
        <post>{g1 = 3; call vmgm menu;}</post>
       </pgc>
      </titles>
  </titleset>
</dvdauthor>
)");
}

// Joined movies share one title set with three files in it, and the menu offers a single button.
// g1 ends at 4, one past the movie count, and the menu's first command puts it back to 1.
TEST_F(AuthoringFiles, ThreeMoviesJoinedWithTheMenu) {
    video.palOutput = false;
    video.wideOutput = true;
    choices.menuClip = "/prog/kivo_ntsc.mpg";
    choices.join = true;
    choices.useMenu = true;
    // An interval of 0 leaves the chapter at the start as the only one, even for 20 minutes.
    options.chapters = "0";
    // The joined set is 16:9 although the two movies after this one are 4:3.
    Add(1, "/films/one.avi", 20, 169);
    Add(2, "/films/two.avi", 20);
    Add(3, "/films/three.avi", 20);
    EXPECT_EQ(Xml(), R"(<dvdauthor dest="/out/AUTHOR">
  <vmgm>
    <menus>
      <video format ="ntsc" aspect="4:3" />
      <pgc entry="title">
        <pre>
          if (g1 == 0 || g1>1) g1=1;
          button = g1*1024;
        </pre>
        <vob file="/out/kivo_menu_buttons.mpg"/>
        <button name="mb1"> jump titleset 1 menu;</button>
      </pgc>
    </menus>
  </vmgm>
  <titleset>
      <menus>
        <video format ="ntsc" aspect="16:9" />
        <pgc>
          <pre> jump title 1; </pre>
          <vob file="/prog/kivo_ntsc.mpg"/>
        </pgc>
      </menus>
      <titles>
       <video format="ntsc" />
       <audio lang="EN" />
       <subpicture lang="EN" />
       <pgc>
          <pre> subtitle=64; </pre>
          <vob file="/out/one.MPG" chapters="00:00:00.00" />
          <vob file="/out/two.MPG" chapters="00:00:00.00" />
          <vob file="/out/three.MPG" chapters="00:00:00.00" />
        <post>{g1 = 4; call vmgm menu;}</post>
       </pgc>
      </titles>
  </titleset>
</dvdauthor>
)");

    TKvMenu layout;
    layout.isPal = false;
    // The last four numbers are the ones that reach buttons.xml, as x0, y0, x1 and y1. The four
    // before them do not appear there.
    layout.items[1] = {true, "one", 112, 214, 170, 241, 52, 239, 110, 243};
    layout.items[2] = {true, "two", 112, 267, 170, 294, 52, 292, 110, 296};
    // The count of 3 is overruled by the join flag: one button is listed and the second item is
    // left out.
    EXPECT_EQ(Join(ButtonsXmlLines("/out/", layout, true, 3)), R"(<subpictures>
  <stream>
    <spu
      start="00:00:00.0" end="00:00:00.0" 
      highlight="/out/kivo_menu_highlight.png"
      select="/out/kivo_menu_select.png"
      force="yes"
      transparent="010101"
      autoorder="rows" >
      <button name="mb1" x0="52" y0="239" x1="110" y1="243" />
    </spu>
  </stream>
</subpictures>
)");
}

// Coordinates are held within the picture when the lines are made. For NTSC, -3 becomes 0, 800
// becomes 720 and 482 becomes 480.
TEST_F(AuthoringFiles, ButtonsWithoutJoinAndOutsideThePicture) {
    TKvMenu layout;
    layout.isPal = false;
    layout.items[1] = {true, "a", 0, 0, 0, 0, 52, 100, 120, 104};
    layout.items[2] = {true, "b", 0, 0, 0, 0, -3, 478, 800, 482};  // from a stored layout
    layout.items[3] = {true, "c", 0, 0, 0, 0, 1, 2, 3, 4};         // a fourth movie's item is not listed
    const auto lines = ButtonsXmlLines("/out/", layout, false, 2);
    // Nine opening lines, two buttons and three closing tags. The size is asserted first because
    // the indexes below depend on it, with the first button at 9.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[9], R"(      <button name="mb1" x0="52" y0="100" x1="120" y1="104" />)");
    EXPECT_EQ(lines[10], R"(      <button name="mb2" x0="0" y0="478" x1="720" y1="480" />)");
    // The layout keeps what the renderer drew.
    EXPECT_EQ(layout.items[2].y1, 482);
    // The PAL picture is taller, so 482 now passes unchanged while the width is still cut to 720.
    layout.isPal = true;
    EXPECT_EQ(ButtonsXmlLines("/out/", layout, false, 2)[10],
              R"(      <button name="mb2" x0="0" y0="478" x1="720" y1="482" />)");
}

// The file with the _SUBS ending is used when a movie has subtitles and they are not permanent.
// The last case shows that a leading space in the interval is accepted.
TEST_F(AuthoringFiles, SubtitleStreamsAndChapters) {
    struct Case {
        bool hasSubs;
        bool permanent;
        const char* chapters;
        const char* vob;
    };
    const Case cases[] = {
        {true, false, "5", R"(          <vob file="/out/alpha_SUBS.MPG" chapters="00:00:00.00,00:05:00.00" />)"},
        {true, true, "5", R"(          <vob file="/out/alpha.MPG" chapters="00:00:00.00,00:05:00.00" />)"},
        {false, false, "5", R"(          <vob file="/out/alpha.MPG" chapters="00:00:00.00,00:05:00.00" />)"},
        {false, false, "0", R"(          <vob file="/out/alpha.MPG" chapters="00:00:00.00" />)"},
        {false, false, " 3", R"(          <vob file="/out/alpha.MPG" chapters="00:00:00.00,00:03:00.00,00:06:00.00" />)"},
    };
    for (const Case& c : cases) {
        // Add continues from the current count, so without a fresh list the movie would move to
        // position 2 in the second case.
        movies = MovieList{};
        Add(1, "/films/alpha.avi", 7).hasSubs = c.hasSubs;
        choices.permanentSubs = c.permanent;
        options.chapters = c.chapters;
        const auto lines = DvdAuthorXmlLines(movies, video, options, choices);
        // With one movie and no menu, the movie's file line is at index 28. A second movie would
        // add a jump line near the top and shift it.
        EXPECT_EQ(lines.at(28), c.vob) << c.hasSubs << c.permanent << c.chapters;
    }
}

// Language texts are passed on as typed and not turned into codes. The five characters special to
// XML are replaced in languages, folders and file names alike.
TEST_F(AuthoringFiles, TypedTextsStandAsTheyAreButEscaped) {
    options.audioLanguage = "Deutsch";
    options.subtitleLanguage = "x\"<y>&'z";
    choices.outDir = "/home/me/Tom & Jerry's/";
    Add(1, "/films/a<b>.avi", 1);
    const std::string xml = Xml();
    EXPECT_NE(xml.find(R"(<audio lang="Deutsch" />)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<subpicture lang="x&quot;&lt;y&gt;&amp;&apos;z" />)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<dvdauthor dest="/home/me/Tom &amp; Jerry&apos;s/AUTHOR">)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<vob file="/home/me/Tom &amp; Jerry&apos;s/a&lt;b&gt;.MPG")"), std::string::npos);
    // UTF-8 names pass as their bytes.
    EXPECT_EQ(XmlAttributeText("Fr\xC3\xA8re"), "Fr\xC3\xA8re");
}

// The whole text must be a number that fits: a trailing space, a fraction, a double sign and a
// value beyond 32 bits are rejected, as is an empty text.
TEST_F(AuthoringFiles, ChapterIntervalThatIsNoNumber) {
    Add(1, "/films/alpha.avi", 7);
    for (const char* bad : {"", "abc", "5 ", "1.5", "+-3", "99999999999"}) {
        options.chapters = bad;
        try {
            DvdAuthorXmlLines(movies, video, options, choices);
            // Reached when nothing was thrown, which would otherwise let the case pass unnoticed.
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const ConversionError& e) {
            // The message quotes the text exactly, so the trailing space of "5 " must still be
            // inside the quotes.
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
        }
    }
}

// The lines depend on each other's files: the picture becomes kivo_menu.mpv, then kivo_menu.mpg,
// and spumux adds the buttons to that. The other tools are looked up in the folder of the
// dvdauthor path.
TEST(MenuBatch, ThreeLinesFromTheDvdauthorFolder) {
    EXPECT_EQ(Join(MenuBatchLines("/out/", "/usr/bin/dvdauthor", true)),
              R"("/usr/bin/jpeg2yuv" -n 1 -I p -f 25 -j "/out/kivo_menu.jpg" | "/usr/bin/mpeg2enc" -f 8 -a 2 -o "/out/kivo_menu.mpv"
"/usr/bin/mplex" -f 8 -o "/out/kivo_menu.mpg" "/out/kivo_menu.mpv"
"/usr/bin/spumux" "/out/buttons.xml" < "/out/kivo_menu.mpg" > "/out/kivo_menu_buttons.mpg" 
)");
    // A folder with a space checks that the tool paths are quoted, and NTSC changes the frame rate
    // from 25 to 29.97.
    EXPECT_EQ(MenuBatchLines("/out/", "/opt/dvd tools/dvdauthor", false)[0],
              R"("/opt/dvd tools/jpeg2yuv" -n 1 -I p -f 29.97 -j "/out/kivo_menu.jpg" | "/opt/dvd tools/mpeg2enc" -f 8 -a 2 -o "/out/kivo_menu.mpv")");
}

// The writers on the program's state.
class AuthoringWriters : public ::testing::Test {
protected:
    // The defaults go in first so that the paths set after them stand. The folder ends with a
    // slash because file names are appended to it directly.
    void SetUp() override {
        SetStartupDefaults();
        out = dir.path().string() + "/";
        PathSettings().outputFolder = out;
        PathSettings().dvdAuthorExe = "/usr/bin/dvdauthor";
    }

    test::RecordingWindow window;
    test::TempDir dir;
    std::string out;
};

TEST_F(AuthoringWriters, FilesEndEveryLineWithCrLf) {
    aviData& movie = Movies().slots[1];
    // The second assignment below makes this movie the first and the sole entry of the list.
    movie.videoPath = movie.audioPath = "/films/alpha.avi";
    movie.listPos = Movies().count = 1;
    std::string xmlPath;
    WriteDvdAuthorXml(out, false, false, false, xmlPath);
    EXPECT_EQ(xmlPath, out + "DVD.XML");
    const std::string text = test::ReadFile(xmlPath);
    EXPECT_EQ(text.rfind("<dvdauthor dest=\"" + out + "AUTHOR\">\r\n", 0), 0u);
    // 14 characters are the closing tag's 12 and its CR LF, so nothing may follow the last line.
    EXPECT_EQ(text.substr(text.size() - 14), "</dvdauthor>\r\n");
    // A line ended by a bare LF would make the two counts differ.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
    // With the menu off, the title menus play the placeholder clip that belongs to the output
    // standard.
    EXPECT_NE(text.find("<vob file=\"" + PlaceholderMenuPath(VideoSettings().palOutput) + "\"/>\r\n"), std::string::npos);

    WriteButtonsXml(out, MenuLayout(), false, xmlPath);
    EXPECT_EQ(xmlPath, out + "buttons.xml");
    EXPECT_EQ(test::ReadFile(xmlPath).substr(0, 16), "<subpictures>\r\n ");

    // The menu batch also logs each line before it is written.
    ASSERT_TRUE(WriteMenuBatch(out + "tmpbatch.bat"));
    const std::string batch = test::ReadFile(out + "tmpbatch.bat");
    const auto lines = MenuBatchLines(out, "/usr/bin/dvdauthor", VideoSettings().palOutput);
    EXPECT_EQ(batch, lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
    // The logged lines carry no line ends. The full comparison also shows that the two XML writers
    // logged nothing before.
    EXPECT_EQ(window.logTexts, lines);
}

// An output folder that does not exist is reported through the path or the return value and not by
// an exception.
TEST_F(AuthoringWriters, FolderThatCannotBeWrittenGivesAnEmptyPath) {
    const std::string gone = out + "gone/";
    // Starts with a text so that the empty result shows the writer cleared it. It is set again
    // before the second writer for the same reason.
    std::string xmlPath = "x";
    EXPECT_NO_THROW(WriteDvdAuthorXml(gone, false, false, true, xmlPath));
    EXPECT_EQ(xmlPath, "");
    xmlPath = "x";
    EXPECT_NO_THROW(WriteButtonsXml(gone, MenuLayout(), false, xmlPath));
    EXPECT_EQ(xmlPath, "");
    EXPECT_FALSE(WriteMenuBatch(gone + "tmpbatch.bat"));
    // The batch writer logs its lines when it can write them, so a file that cannot be opened
    // leaves the log empty.
    EXPECT_TRUE(window.log.empty());
    // The writers do not create the folder themselves.
    EXPECT_FALSE(std::filesystem::exists(gone));
}

}  // namespace
}  // namespace kivo
