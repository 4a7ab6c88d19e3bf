#pragma once
// KIVOUnit1: the authoring files of a run's disc stages: DVD.XML (the dvdauthor
// project), buttons.xml (the spumux file of the menu's overlays and buttons)
// and the menu batch that turns the rendered menu picture into the menu
// stream. Each text is a pure function of the records it is made from; the
// system's routines read the program's state and write the file.
//
// The files are single-byte lines ended by CR LF, without a signature or an
// XML declaration, rewritten whole each time. Attribute values are escaped
// (& < > " '), so a path or a typed language can never end an attribute.
#include <string>
#include <vector>

#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "menu/menu_layout.h"

namespace kivo {

// The run's choices DVD.XML is written from.
struct DvdAuthorChoices {
    std::string outDir;         // with its trailing PathDelim
    std::string menuClip;       // the placeholder menu clip of the output standard
    bool join = false;          // "Join Mode": one titleset holds every movie
    bool permanentSubs = false; // subtitles burnt in: no movie names its "_SUBS.MPG"
    bool useMenu = false;       // "Use KIVO Menu"
};

// The lines of DVD.XML. Throws ConversionError ("'<text>' is not a valid
// integer value") when the chapter interval is no whole number.
std::vector<std::string> DvdAuthorXmlLines(const MovieList& movies, const videoRec& video, const RunOptions& options,
                                           const DvdAuthorChoices& choices);
// The lines of buttons.xml: one button per title (one in join mode), the
// rectangles of the menu items clamped to the picture of the layout's standard.
std::vector<std::string> ButtonsXmlLines(const std::string& outDir, const TKvMenu& layout, bool join, int movieCount);
// The three lines of the menu batch; the tools are taken from the folder of
// the dvdauthor program.
std::vector<std::string> MenuBatchLines(const std::string& outDir, const std::string& dvdAuthorExe, bool palOutput);

// "<text>" as an XML attribute value.
std::string XmlAttributeText(const std::string& text);

// The system's routines on the program's state. The path is outDir +
// "DVD.XML" (+ "buttons.xml"), or "" when the file cannot be created.
void WriteDvdAuthorXml(const std::string& outDir, bool join, bool permanentSubs, bool useMenu, std::string& xmlPath);
void WriteButtonsXml(const std::string& outDir, const TKvMenu& layout, bool join, std::string& xmlPath);
// False when the file cannot be created; each line is logged before it is written.
bool WriteMenuBatch(const std::string& batPath);

}  // namespace kivo
