/*
 * Builds the dvdauthor project, the spumux button file and the menu batch as lists of text lines,
 * then writes each list to disk as a whole file. The text builders work from their arguments
 * alone; the Write functions at the end fetch the movies, settings and options from the program's
 * state, call a builder and pass its lines to WriteLines. The results are tied together by name:
 * the batch reads buttons.xml and leaves kivo_menu_buttons.mpg, which DVD.XML shows as its menu,
 * and the button names mb1, mb2 and so on must agree in both XML files.
 */
#include "engine/authoring_files.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <stdexcept>

#include "engine/tool_commands.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "jobs/planner.h"
#include "menu/menu_labels.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "subtitles/subtitle_writers.h"

namespace kivo {

namespace {

// disc_stages.cpp keeps its own constant with the same value to delete and check these files, so
// the two must change together.
constexpr const char* MenuBase = "kivo_menu";

std::string Q(const std::string& text) { return "\"" + XmlAttributeText(text) + "\""; }
std::string N(long long n) { return std::to_string(n); }

// The chapter interval as the platform's integer conversion reads it: blanks
// before an optional sign, then decimal digits to the end.
int ChapterMinutes(const std::string& text) {
    // Only the space character is skipped. "  +15" gives 15, but "15 " is refused because the
    // parse then stops before the end of the text.
    std::size_t b = 0;
    while (b < text.size() && text[b] == ' ') ++b;
    // The sign is taken by hand because std::from_chars does not accept a plus.
    const bool negative = b < text.size() && text[b] == '-';
    if (b < text.size() && (text[b] == '-' || text[b] == '+')) ++b;
    const char* first = text.data() + b;
    const char* last = text.data() + text.size();
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (negative) value = -value;
    // The digit test refuses a second sign such as "--5", which from_chars would otherwise read as
    // a negative number. The empty case comes first so that *first is never read past the text.
    // The range is checked after the sign is applied, so -2147483648 passes and 2147483648 does
    // not.
    if (first == last || *first < '0' || *first > '9' || ec != std::errc() || ptr != last || value < INT_MIN ||
        value > INT_MAX)
        throw ConversionError("'" + text + "' is not a valid integer value");
    return static_cast<int>(value);
}

// Both ends are inclusive: with high 480, -3 becomes 0, 500 becomes 480 and 480 stays.
int Clamp(std::int32_t value, int high) { return std::clamp<std::int32_t>(value, 0, high); }

// Creates the file ("" when it cannot be), writes every line with CR LF;
// a failed write after that raises the input/output error.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines, bool logEach) {
    // Binary mode keeps the CR LF pairs exactly as they are put together below.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (const std::string& line : lines) {
        if (logEach) LogLine(line);
        const std::string text = line + "\r\n";
        // After the first short write nothing more is written, though the loop still logs the
        // remaining lines.
        ok = ok && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    }
    // The flush stands before "&& ok" so that it runs even after a failed write. Output is
    // buffered, so a full disk may show only here or at the close, and the file is closed before
    // the throw.
    ok = std::fflush(f) == 0 && ok;
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) throw std::runtime_error("I/O error writing " + path);
    return true;
}

}  // namespace

// The apostrophe is replaced after XmlEscaped has run; the other way round, the ampersand of
// "&apos;" would be escaped again.
std::string XmlAttributeText(const std::string& text) {
    std::string out;
    for (const char c : XmlEscaped(text)) {
        if (c == '\'') out += "&apos;";
        else out += c;
    }
    return out;
}

// The disc register g1 carries the number of the title to go to. Each titleset's post command
// stores the next number and calls the vmgm menu, whose pre block selects that button or, without
// a menu, jumps straight on.
std::vector<std::string> DvdAuthorXmlLines(const MovieList& movies, const videoRec& video, const RunOptions& options,
                                           const DvdAuthorChoices& choices) {
    const std::string& O = choices.outDir;
    const int count = movies.count;
    const int buttons = choices.join ? 1 : count;
    const std::string format = FormatWord(video.palOutput);
    // Parsed before any line exists, so a bad interval throws while the DVD.XML already on disk is
    // still untouched.
    const int minutes = ChapterMinutes(options.chapters);

    std::vector<std::string> x;
    x.push_back("<dvdauthor dest=" + Q(O + "AUTHOR") + ">");
    x.push_back("  <vmgm>");
    x.push_back("    <menus>");
    x.push_back("      <video format =" + Q(format) + " aspect=" + Q("4:3") + " />");
    x.push_back("      <pgc entry=" + Q("title") + ">");
    if (choices.useMenu) {
        x.push_back("        <pre>");
        // After the last of three titles g1 is 4, which is above the button count and returns the
        // highlight to button 1.
        x.push_back("          if (g1 == 0 || g1>" + N(buttons) + ") g1=1;");
        // DVD players hold the selected button as its number times 1024, so button 2 is 2048.
        x.push_back("          button = g1*1024;");
        x.push_back("        </pre>");
        x.push_back("        <vob file=" + Q(O + MenuBase + "_buttons.mpg") + "/>");
        for (int i = 1; i <= buttons; ++i)
            x.push_back("        <button name=" + Q("mb" + N(i)) + "> jump titleset " + N(i) + " menu;</button>");
    } else {
        // Without a menu this block is only a dispatcher. A fresh disc has g1 at 0 and starts
        // titleset 1; after the last of three titles g1 is 4, no jump matches and playback reaches
        // the exit.
        x.push_back("        <pre>");
        x.push_back("          if (g1 == 0) g1 = 1;");
        for (int i = 1; i <= buttons; ++i)
            x.push_back("          if (g1 == " + N(i) + ") jump titleset " + N(i) + " menu;");
        x.push_back("          exit;");
        x.push_back("        </pre>");
        x.push_back("        <vob file=" + Q(choices.menuClip) + "/>");
    }
    x.push_back("      </pgc>");
    x.push_back("    </menus>");
    x.push_back("  </vmgm>");

    for (int k = 1; k <= count; ++k) {
        const aviData& movie = movies.slots[static_cast<std::size_t>(SlotAtPosition(movies, k))];
        // In join mode the titleset opens at the first movie and closes at the last, so all the
        // vob lines fall into one pgc and the menu's aspect comes from the first movie.
        if (k == 1 || !choices.join) {
            x.push_back("  <titleset>");
            x.push_back("      <menus>");
            x.push_back("        <video format =" + Q(format) + " aspect=" + Q(AspectText(EncodeWide(movie, video))) +
                        " />");
            x.push_back("        <pgc>");
            x.push_back("          <pre> jump title 1; </pre>");
            x.push_back("          <vob file=" + Q(choices.menuClip) + "/>");
            x.push_back("        </pgc>");
            x.push_back("      </menus>");
            x.push_back("      <titles>");
            x.push_back("       <video format=" + Q(format) + " />");
            x.push_back("       <audio lang=" + Q(options.audioLanguage) + " />");
            x.push_back("       <subpicture lang=" + Q(options.subtitleLanguage) + " />");
            x.push_back("       <pgc>");
            x.push_back("          <pre> subtitle=64; </pre>");
        }
        // AuthoredStream in disc_stages.cpp makes the same choice to add up the expected size;
        // keep both in step.
        const bool subsStream = movie.hasSubs && !choices.permanentSubs;
        x.push_back("          <vob file=" + Q(WorkFileName(O, movie.videoPath, subsStream ? "_SUBS.MPG" : ".MPG")) +
                    " chapters=" + Q(ChapterList(movie, video.palOutput, minutes)) + " />");
        if (k == count || !choices.join) {
            // In join mode with three movies g1 becomes 4: the menu resets it to button 1, and
            // without a menu the disc exits.
            x.push_back("        <post>{g1 = " + N(k + 1) + "; call vmgm menu;}</post>");
            x.push_back("       </pgc>");
            x.push_back("      </titles>");
            x.push_back("  </titleset>");
        }
    }
    x.push_back("</dvdauthor>");
    return x;
}

std::vector<std::string> ButtonsXmlLines(const std::string& outDir, const TKvMenu& layout, bool join, int movieCount) {
    const int buttons = join ? 1 : movieCount;
    // spumux refuses a button that leaves the overlay picture; a label moved
    // below a 480-line picture must not cost the whole menu.
    const int width = PictureWidth, height = PictureHeight(layout.isPal);
    std::vector<std::string> x;
    x.push_back("<subpictures>");
    x.push_back("  <stream>");
    x.push_back("    <spu");
    x.push_back("      start=" + Q("00:00:00.0") + " end=" + Q("00:00:00.0") + " ");
    x.push_back("      highlight=" + Q(outDir + MenuBase + "_highlight.png"));
    x.push_back("      select=" + Q(outDir + MenuBase + "_select.png"));
    x.push_back("      force=" + Q("yes"));
    x.push_back("      transparent=" + Q("010101"));
    x.push_back("      autoorder=" + Q("rows") + " >");
    // Menu items are indexed from 1, and the second bound keeps the index within the layout when
    // the movie list is longer.
    for (int i = 1; i <= buttons && i <= MenuItemCount; ++i) {
        const TKvMenuItem& item = layout.items[static_cast<std::size_t>(i)];
        x.push_back("      <button name=" + Q("mb" + N(i)) + " x0=" + Q(N(Clamp(item.x0, width))) +
                    " y0=" + Q(N(Clamp(item.y0, height))) + " x1=" + Q(N(Clamp(item.x1, width))) +
                    " y1=" + Q(N(Clamp(item.y1, height))) + " />");
    }
    x.push_back("    </spu>");
    x.push_back("  </stream>");
    x.push_back("</subpictures>");
    return x;
}

std::vector<std::string> MenuBatchLines(const std::string& outDir, const std::string& dvdAuthorExe, bool palOutput) {
    const std::string D = ExtractFilePath(dvdAuthorExe);
    const std::string O = outDir + MenuBase;
    const std::string rate = palOutput ? "25" : "29.97";
    auto tool = [&D](const char* name) { return "\"" + D + name + ProgramSuffix + "\""; };
    auto file = [&O](const char* suffix) { return "\"" + O + suffix + "\""; };
    // jpeg2yuv's -j and mplex's -o read their value as a printf-style pattern, so those names go
    // through FormatPatternText; plain inputs and redirections use file instead.
    auto pattern = [&O](const char* suffix) { return "\"" + FormatPatternText(O + suffix) + "\""; };
    // "-a 2" declares 4:3, as DVD.XML does; without it mpeg2enc writes an
    // aspect code dvdauthor rejects as an error.
    return {
        tool("jpeg2yuv") + " -n 1 -I p -f " + rate + " -j " + pattern(".jpg") + " | " + tool("mpeg2enc") +
            " -f 8 -a 2 -o " + file(".mpv"),
        tool("mplex") + " -f 8 -o " + pattern(".mpg") + " " + file(".mpv"),
        tool("spumux") + " \"" + outDir + "buttons.xml\"" + " < " + file(".mpg") + " > " + file("_buttons.mpg") + " ",
    };
}

void WriteDvdAuthorXml(const std::string& outDir, bool join, bool permanentSubs, bool useMenu, std::string& xmlPath) {
    DvdAuthorChoices choices;
    choices.outDir = outDir;
    choices.menuClip = PlaceholderMenuPath(VideoSettings().palOutput);
    choices.join = join;
    choices.permanentSubs = permanentSubs;
    choices.useMenu = useMenu;
    const auto lines = DvdAuthorXmlLines(Movies(), VideoSettings(), Options(), choices);
    const std::string path = outDir + "DVD.XML";
    // xmlPath is assigned only once WriteLines has returned, so an exception leaves the caller's
    // string as it was.
    xmlPath = WriteLines(path, lines, false) ? path : std::string();
}

void WriteButtonsXml(const std::string& outDir, const TKvMenu& layout, bool join, std::string& xmlPath) {
    const std::string path = outDir + "buttons.xml";
    xmlPath = WriteLines(path, ButtonsXmlLines(outDir, layout, join, Movies().count), false) ? path : std::string();
}

// The commands name files in the configured output folder whatever batPath is, so the menu picture
// and buttons.xml must be there before the batch runs.
bool WriteMenuBatch(const std::string& batPath) {
    const auto lines = MenuBatchLines(PathSettings().outputFolder, PathSettings().dvdAuthorExe, VideoSettings().palOutput);
    return WriteLines(batPath, lines, true);
}

}  // namespace kivo
