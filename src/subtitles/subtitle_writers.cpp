// KIVOsubs: the subtitle files.
#include "subtitles/subtitle_writers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "foundation/text_helpers.h"
#include "platform/file_names.h"
#include "subtitles/subtitle_encoding.h"
#include "subtitles/subtitle_markup.h"

namespace kivo {

// Closes a file left open, as when a write has thrown further up. The result of fclose is dropped
// here, so a writer that must know its last bytes arrived calls Close first.
SubsTextFile::~SubsTextFile() {
    if (file_) std::fclose(file_);
}

// An object can be reused: a file still open is closed before the new one is opened. Binary mode
// keeps the "\r\n" that Line writes the same on every platform.
bool SubsTextFile::Create(const std::string& path) {
    if (file_) std::fclose(file_);
    path_ = path;
    file_ = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    // An empty path never reaches fopen, so errno is set by hand and the caller finds a reason
    // there as after a failed fopen.
    if (path.empty()) errno = ENOENT;
    return file_ != nullptr;
}

// The error number comes in as a value because fclose may overwrite errno. file_ is nulled before
// the throw so that the destructor does not close the stream a second time.
void SubsTextFile::Fail(int error) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    throw std::runtime_error("Error writing subtitles file " + path_ + ": " + std::strerror(error));
}

// An empty text writes only the line ending. A write without an open file throws with EBADF, and
// EIO stands in when a short write left errno at 0.
void SubsTextFile::Line(const std::string& text) {
    if (!file_) Fail(EBADF);
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fwrite("\r\n", 1, 2, file_) != 2)
        Fail(errno ? errno : EIO);
}

void SubsTextFile::Close() {
    if (!file_) return;
    std::FILE* file = file_;
    // Cleared before fclose, since the stream is gone even when fclose fails. Buffered bytes may
    // reach the disk only at that call, so a full disk can show up here first.
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        const int error = errno ? errno : EIO;
        throw std::runtime_error("Error writing subtitles file " + path_ + ": " + std::strerror(error));
    }
}

std::string SrtTimeText(const srtTime& time, char separator) {
    return TwoDigits(time.hours) + ":" + TwoDigits(time.minutes) + ":" + TwoDigits(time.seconds) + separator +
           ThreeDigits(time.milliseconds);
}

// Works in one pass over the source, so the "&" of an inserted entity is not escaped again: "a&<"
// becomes "a&amp;&lt;". Other bytes, those of UTF-8 letters included, pass unchanged.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A reader turns a plain tab or line break in an attribute into a
            // blank: a path holding one would name another file.
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

const char* TrueFalse(bool on) { return on ? "TRUE" : "FALSE"; }

// The last field is a frame number by now: WriteStlEntry has already replaced the milliseconds.
std::string StlTime(const srtTime& time) {
    return TwoDigits(time.hours) + ":" + TwoDigits(time.minutes) + ":" + TwoDigits(time.seconds) + ":" +
           TwoDigits(time.milliseconds);
}

std::string Quoted(const std::string& text) { return "\"" + XmlEscaped(text) + "\""; }

}  // namespace

void WriteSrtEntry(SubsTextFile& file, const srtRecord& entry, bool utf8, int charset) {
    if (entry.number > 1) file.Line("");
    file.Line(std::to_string(entry.number));
    file.Line(SrtTimeText(entry.startTime) + " --> " + SrtTimeText(entry.endTime));
    for (const std::string& line : SubtitleTextLines(entry.text, utf8, charset)) file.Line(line);
}

void WriteStlHeader(SubsTextFile& file, const SubtitleFont& font) {
    const std::string lines[] = {
        "//Font select and font size",
        "$FontName       = " + font.name,
        "$FontSize       = " + std::to_string(font.size),
        "",
        "//Character attributes (global)",
        std::string("$Bold           = ") + TrueFalse(font.bold),
        std::string("$UnderLined     = ") + TrueFalse(font.underline),
        std::string("$Italic         = ") + TrueFalse(font.italic),
        "",
        "//Position Control",
        "$HorzAlign      = Center",
        "$VertAlign      = Bottom",
        "$XOffset        = 0",
        "$YOffset        = 15",
        "",
        "//Contrast Control",
        "$TextContrast           = 15",
        "$Outline1Contrast       = 8",
        "$Outline2Contrast       = 15",
        "$BackgroundContrast     = 0",
        "",
        "//Effects Control",
        "$ForceDisplay   = FALSE",
        "$FadeIn         = 0",
        "$FadeOut        = 0",
        "",
        "//Other Controls",
        "$TapeOffset          = FALSE",
        "//$SetFilePathToken  = <<:>>",
        "",
        "//Colors",
        "$ColorIndex1    = 0",
        "$ColorIndex2    = 0",
        "$ColorIndex3    = 2",
        "$ColorIndex4    = 0",
        "",
        "//Subtitles",
    };
    for (const std::string& line : lines) file.Line(line);
}

// Changes the entry itself: the italic tags go and the milliseconds become frames. Call it once
// per entry, since a second call would convert the frames again.
void WriteStlEntry(SubsTextFile& file, srtRecord& entry, int32_t fps) {
    const bool italic = StripItalicTags(entry.text);
    if (italic) file.Line("$Italic = TRUE");
    // Integer division drops the fraction: 500 ms at 25 fps gives 12500 / 1000 = 12. Milliseconds
    // from 0 to 999 therefore stay below fps.
    entry.startTime.milliseconds = entry.startTime.milliseconds * fps / 1000;
    entry.endTime.milliseconds = entry.endTime.milliseconds * fps / 1000;
    file.Line(StlTime(entry.startTime) + "," + StlTime(entry.endTime) + "," + entry.text);
    if (italic) file.Line("$Italic = FALSE");
}

// Opens the two elements that SpuXmlTail closes; the lines from SpuXmlEntryLine belong between
// them.
void SpuXmlHead(SubsTextFile& file) {
    file.Line("<subpictures>");
    file.Line("   <stream>");
}

void SpuXmlTail(SubsTextFile& file) {
    file.Line("   </stream>");
    file.Line("</subpictures>");
}

std::string SpuXmlEntryLine(const srtRecord& entry, const std::string& picturePath, Colour backColor) {
    char colour[8];
    // A Colour holds red in its low byte, so the bytes are written from the low end up: 0x0000FF
    // becomes "FF0000". The masks keep each part to two digits, and six digits with the end mark
    // fit the buffer.
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", backColor & 0xFFu, (backColor >> 8) & 0xFFu,
                  (backColor >> 16) & 0xFFu);
    return "\t<spu start=\"" + SrtTimeText(entry.startTime, '.') + "\" end=\"" + SrtTimeText(entry.endTime, '.') +
           "\" image=" + Quoted(picturePath) + " transparent=\"" + colour + "\" > </spu>";
}

void WriteSpumuxTextsubXml(const std::string& moviePath, const std::string& outputFolder, const TSubDef& job,
                           std::string& xmlPath) {
    const std::string path = WorkFileName(outputFolder, moviePath, ".XML");
    // The cleaned SRT under the spelling its writer gives it.
    const std::string srt = ChangeFileExt(path, ".srt");
    SubsTextFile file;
    if (!file.Create(path)) {
        // An empty xmlPath tells the caller that the file could not be created; later write errors
        // are thrown instead.
        xmlPath.clear();
        return;
    }
    // The cleaned SRT decides the encoding named here; the font's character set counts only when
    // that file is not UTF-8.
    const std::string charset = SubtitleFileIsUtf8(srt) ? "UTF-8" : CharsetName(job.font.charset);
    file.Line("<subpictures>");
    file.Line("   <stream>");
    file.Line("     <textsub filename=" + Quoted(srt));
    file.Line("        characterset=" + Quoted(charset));
    file.Line("        fontsize=" + Quoted(std::to_string(job.font.size) + ".0"));
    // spumux looks the font up through fontconfig by this name: the face's
    // name finds it ("Arial" gives the face fontconfig answers for it), a
    // Windows font file name ("Arial.ttf") only the default face.
    file.Line("        font=" + Quoted(job.font.name));
    file.Line("        horizontal-alignment=\"center\"");
    file.Line("        vertical-alignment=\"bottom\"");
    file.Line("        left-margin=\"25\"");
    file.Line("        right-margin=\"25\"");
    file.Line("        top-margin=\"50\"");
    file.Line("        bottom-margin=" + Quoted(std::to_string(job.bottomMargin)));
    file.Line("        movie-width=" + Quoted(std::to_string(job.width)));
    file.Line("        movie-height=" + Quoted(std::to_string(job.height)));
    file.Line("     />");
    file.Line("   </stream>");
    file.Line("</subpictures>");
    // Closed explicitly so that a failed last write throws before xmlPath is set.
    file.Close();
    xmlPath = path;
}

int32_t FittingTextBottomMargin(int32_t margin, int32_t height, const SubtitleFont& font) {
    constexpr int32_t topMargin = 50;
    // spumux's line of a font of n points is about 5/4 n pixels high (34
    // for 28 points), libass's about as high; half a line more leaves room
    // for the line spumux breaks a long one into.
    const int32_t lineHeight = (std::max(font.size, 1) * 3 + 1) / 2;
    return std::clamp(margin, 0, std::max(0, height - topMargin - 2 * lineHeight));
}

std::string BottomMarginWarning(int32_t margin) {
    return "Bottom margin " + std::to_string(margin) + " puts subtitles off the picture: they are kept inside it.";
}

// Returns false only when the file cannot be created; a failed write or close throws.
bool WriteSrtStyle(const std::string& path, int32_t width, int32_t height, int32_t marginV,
                   const SubtitleFont& font) {
    SubsTextFile file;
    if (!file.Create(ChangeFileExt(path, ".srt.style"))) return false;
    file.Line("[Script Info]");
    file.Line("Collisions: Normal");
    file.Line("PlayResX: " + std::to_string(width));
    file.Line("PlayResY: " + std::to_string(height));
    file.Line("Timer: 100.0000");
    file.Line("[V4 Styles]");
    file.Line("Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, "
              "Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding");
    // The values follow the order of the Format line above, eighteen in both, so a field added or
    // moved in one must change in the other.
    file.Line("Style: Default, " + font.name + ", " + std::to_string(font.size) +
              " ,&Hffffff,&H00ffff,&H000000,&H000000," + (font.bold ? "1" : "0") + "," + (font.italic ? "1" : "0") +
              ",1,2,1,2,20,20," + std::to_string(marginV) + ",0," + std::to_string(font.charset));
    file.Close();
    return true;
}

}  // namespace kivo
