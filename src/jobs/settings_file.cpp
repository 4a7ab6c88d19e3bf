#include "jobs/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/movie_loading.h"
#include "jobs/option_rules.h"
#include "jobs/path_checks.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text_case.h"
#include "platform/text_files.h"

namespace kivo {

namespace {

// Which file holds a key.
enum class SettingsVariant : unsigned char {
    MainOnly,  // kivo.ini only; a batch list neither holds nor changes it
    Both,      // kivo.ini and the batch lists
};

// How a key's value stands in the file when that is not the field itself.
enum class StoredAs : unsigned char {
    Value,        // the field: a Boolean as "1" or "0", an integer in decimal, a text as it is
    Integer,      // a text field of digits whose integer value is stored (an empty text is 0)
    Digits,       // a text field of digits, stored as it is; an empty text stays empty
    ItemIndex,    // a text field that is one of `items`: its index is stored
    AspectRatio,  // the 16:9 choice: 3 when on, 2 when off
};

// The field a key stands for, reached through the program state.
using BoolField = bool& (*)();
using IntField = int& (*)();
using ColourField = Colour& (*)();
using TextField = std::string& (*)();
using SettingsField = std::variant<BoolField, IntField, ColourField, TextField>;

struct SettingsKey {
    const char* section;
    const char* key;
    SettingsVariant variant;
    SettingsField field;
    // The value of a missing key, spelled as the file would spell it;
    // nullptr when a missing key leaves the field as it is.
    const char* def = nullptr;
    // A default that depends on where the program or the user is; it
    // stands in for `def`.
    std::string (*placeDefault)() = nullptr;
    StoredAs stored = StoredAs::Value;
    // A stored integer outside low..high (an item index beyond its list, a
    // number too long for its field) gives the default.
    int low = INT_MIN;
    int high = INT_MAX;
    std::span<const char* const> items = {};
    // The start-up load sets this whatever kivo.ini says; a batch list is
    // read as it stands.
    const char* forcedAtStartup = nullptr;
};

// The keys of the movie sections "Movie1" .. "Movie10": the movie at that
// list position and the menu item of that position.
namespace movie_keys {
inline constexpr const char* Path = "path";
inline constexpr const char* AudioPath = "audio_path";
inline constexpr const char* Telecined = "telecined";
inline constexpr const char* Interlaced = "interlaced";
inline constexpr const char* TopField = "topfield";
inline constexpr const char* TitleCaption = "TitleCaption";
inline constexpr const char* TitlePosL = "TitlePosL";
inline constexpr const char* TitlePosT = "TitlePosT";
inline constexpr const char* TitlePosR = "TitlePosR";
inline constexpr const char* TitlePosB = "TitlePosB";
}  // namespace movie_keys

using enum SettingsVariant;

// The window's place while a load or a save walks the table.
WindowPlacement& KeptPlace() {
    static WindowPlacement place;
    return place;
}

// The fields the table stands for, each reached by a function of its own.
// clang-format off
template <auto M> auto& OptionOf() { return Options().*M; }
template <auto M> auto& VideoOf() { return VideoSettings().*M; }
template <auto M> auto& PathOf() { return PathSettings().*M; }
template <auto M> auto& HiddenOf() { return Hidden().*M; }
template <auto M> auto& FontOf() { return Options().subtitleFont.*M; }
template <auto M> auto& PlaceOf() { return KeptPlace().*M; }
template <std::size_t I> int& ColumnOf() { return KeptPlace().columnWidths[I]; }
template <auto M> auto& MenuOf() { return MenuLayout().*M; }
template <auto M> auto& TitleOf() { return MenuLayout().title.*M; }
template <auto M> auto& TitleFontOf() { return MenuLayout().titleFont.*M; }
template <auto M> auto& ItemFontOf() { return MenuLayout().itemFont.*M; }

// clang-format on

std::string HomeDefault() { return HomeFolder(); }
std::string DgIndexDefault() { return DefaultPathsRec().dgIndexExe; }
std::string VideoEncoderDefault() { return DefaultPathsRec().videoEncoderExe; }
std::string FfmpegDefault() { return DefaultPathsRec().ffmpegExe; }
std::string DvdAuthorDefault() { return DefaultPathsRec().dvdAuthorExe; }

// Item indexes: a stored index beyond its list gives the key's default.
constexpr int LastEncoder = encQUENC;
constexpr int LastResolution = 3;
constexpr int LastResize = 1;
constexpr int LastAudioMode = 1;
constexpr int LastSubtitleMode = 1;

// The sections General, Video, Audio, Author and Subtitle, in the order the
// save writes them: the keys of kivo.ini alone first.
// clang-format off
const SettingsKey Keys[] = {
    // kivo.ini alone.
    {.section = "General", .key = "Left", .variant = MainOnly, .field = &PlaceOf<&WindowPlacement::left>,
     .def = "10"},
    {.section = "General", .key = "Top", .variant = MainOnly, .field = &PlaceOf<&WindowPlacement::top>,
     .def = "10"},
    {.section = "General", .key = "Auto_Save_List", .variant = MainOnly,
     .field = &OptionOf<&RunOptions::autoSaveList>, .def = "1"},
    {.section = "General", .key = "DelTmp", .variant = MainOnly, .field = &OptionOf<&RunOptions::deleteTempFiles>,
     .def = "1"},
    {.section = "General", .key = "Shutdown", .variant = MainOnly, .field = &OptionOf<&RunOptions::shutdown>,
     .def = "0"},
    {.section = "General", .key = "DisplayCodecErrors", .variant = MainOnly,
     .field = &HiddenOf<&HiddenSettings::DisplayCodecErrors>, .def = "0"},
    {.section = "General", .key = "ErrorLog", .variant = MainOnly, .field = &HiddenOf<&HiddenSettings::ErrorLog>,
     .def = "1"},
    // A missing width keeps the column as the window made it.
    {.section = "General", .key = "Cols0", .variant = MainOnly, .field = &ColumnOf<0>},
    {.section = "General", .key = "Cols1", .variant = MainOnly, .field = &ColumnOf<1>},
    {.section = "General", .key = "Cols2", .variant = MainOnly, .field = &ColumnOf<2>},
    {.section = "General", .key = "Cols3", .variant = MainOnly, .field = &ColumnOf<3>},
    {.section = "General", .key = "Cols4", .variant = MainOnly, .field = &ColumnOf<4>},
    {.section = "General", .key = "Cols5", .variant = MainOnly, .field = &ColumnOf<5>},
    {.section = "General", .key = "Cols6", .variant = MainOnly, .field = &ColumnOf<6>},
    {.section = "General", .key = "Cols7", .variant = MainOnly, .field = &ColumnOf<7>},
    {.section = "General", .key = "Cols8", .variant = MainOnly, .field = &ColumnOf<8>},
    {.section = "Video", .key = "advanced", .variant = MainOnly, .field = &OptionOf<&RunOptions::advancedOptions>,
     .def = "0"},
    {.section = "Video", .key = "auto_field", .variant = MainOnly, .field = &OptionOf<&RunOptions::autoScanFields>,
     .def = "1"},
    {.section = "Video", .key = "review_avs", .variant = MainOnly, .field = &OptionOf<&RunOptions::reviewScripts>,
     .def = "0"},
    {.section = "Video", .key = "DGPath", .variant = MainOnly, .field = &PathOf<&pathsRec::dgIndexExe>,
     .placeDefault = DgIndexDefault},
    {.section = "Video", .key = "Encoder", .variant = MainOnly, .field = &VideoOf<&videoRec::encoder>, .def = "3",
     .low = 0, .high = LastEncoder},
    {.section = "Video", .key = "Path", .variant = MainOnly, .field = &PathOf<&pathsRec::videoEncoderExe>,
     .placeDefault = VideoEncoderDefault},
    {.section = "Video", .key = "resize", .variant = MainOnly, .field = &VideoOf<&videoRec::resizeMethod>,
     .def = "0", .low = 0, .high = LastResize},
    {.section = "Video", .key = "MinBitrate", .variant = MainOnly, .field = &VideoOf<&videoRec::minKbps>,
     .def = "0", .low = 0, .high = DvdMaxVideoKbps},
    // A maximum below the least bitrate the window plans would starve every movie.
    {.section = "Video", .key = "MaxBitrate", .variant = MainOnly, .field = &VideoOf<&videoRec::maxKbps>,
     .def = "8000", .low = MinTypedKbps, .high = DvdMaxVideoKbps},
    {.section = "Video", .key = "movie_path", .variant = MainOnly, .field = &VideoOf<&videoRec::moviePath>,
     .placeDefault = HomeDefault},
    {.section = "Audio", .key = "PathFFmpeg", .variant = MainOnly, .field = &PathOf<&pathsRec::ffmpegExe>,
     .placeDefault = FfmpegDefault},
    {.section = "Author", .key = "Path", .variant = MainOnly, .field = &PathOf<&pathsRec::dvdAuthorExe>,
     .placeDefault = DvdAuthorDefault},

    // Both files.
    {.section = "General", .key = "Output_Path", .variant = Both, .field = &PathOf<&pathsRec::outputFolder>,
     .placeDefault = HomeDefault},
    {.section = "Video", .key = "quenc_hack", .variant = Both, .field = &HiddenOf<&HiddenSettings::quenc_hack>,
     .def = DefaultQuencHack},
    {.section = "Video", .key = "PalOutput", .variant = Both, .field = &VideoOf<&videoRec::palOutput>,
     .def = "1"},
    {.section = "Author", .key = "Audio", .variant = Both, .field = &OptionOf<&RunOptions::audioLanguage>,
     .def = "EN"},
    {.section = "Author", .key = "Subs", .variant = Both, .field = &OptionOf<&RunOptions::subtitleLanguage>,
     .def = "EN"},
    {.section = "Video", .key = "Enabled", .variant = Both, .field = &OptionOf<&RunOptions::encodeVideo>,
     .def = "1"},
    {.section = "Audio", .key = "Enabled", .variant = Both, .field = &OptionOf<&RunOptions::encodeAudio>,
     .def = "1"},
    {.section = "Author", .key = "Mux", .variant = Both, .field = &OptionOf<&RunOptions::multiplex>, .def = "1"},
    {.section = "Author", .key = "Enabled", .variant = Both, .field = &OptionOf<&RunOptions::authorDvd>,
     .def = "1"},
    {.section = "Author", .key = "Iso", .variant = Both, .field = &OptionOf<&RunOptions::createIso>, .def = "0"},
    {.section = "Author", .key = "Chapters", .variant = Both, .field = &OptionOf<&RunOptions::chapters>,
     .def = "5", .stored = StoredAs::Digits, .low = 0, .high = 99},
    {.section = "Author", .key = "Join", .variant = Both, .field = &OptionOf<&RunOptions::joinMode>, .def = "0"},
    {.section = "Author", .key = "Fade", .variant = Both, .field = &OptionOf<&RunOptions::fadedJoin>, .def = "0"},
    {.section = "Author", .key = "Menu", .variant = Both, .field = &OptionOf<&RunOptions::useMenu>, .def = "0"},
    {.section = "Subtitle", .key = "Type", .variant = Both, .field = &OptionOf<&RunOptions::subtitleMode>,
     .def = "0", .low = 0, .high = LastSubtitleMode},
    {.section = "Subtitle", .key = "Margin", .variant = Both, .field = &OptionOf<&RunOptions::subtitleMargin>,
     .def = "35", .stored = StoredAs::Digits, .low = 0, .high = 999, .forcedAtStartup = "35"},
    {.section = "Subtitle", .key = "font", .variant = Both, .field = &FontOf<&SubtitleFont::name>, .def = "Arial"},
    {.section = "Subtitle", .key = "size", .variant = Both, .field = &FontOf<&SubtitleFont::size>, .def = "32"},
    {.section = "Subtitle", .key = "color", .variant = Both, .field = &FontOf<&SubtitleFont::color>,
     .def = "16777215"},
    {.section = "Subtitle", .key = "bold", .variant = Both, .field = &FontOf<&SubtitleFont::bold>, .def = "0"},
    {.section = "Subtitle", .key = "italic", .variant = Both, .field = &FontOf<&SubtitleFont::italic>, .def = "0"},
    {.section = "Subtitle", .key = "underline", .variant = Both, .field = &FontOf<&SubtitleFont::underline>,
     .def = "0"},
    {.section = "Subtitle", .key = "Charset", .variant = Both, .field = &FontOf<&SubtitleFont::charset>,
     .def = "0"},
    {.section = "Subtitle", .key = "HQ", .variant = Both, .field = &OptionOf<&RunOptions::hqSubtitles>, .def = "1",
     .forcedAtStartup = "1"},
    {.section = "Subtitle", .key = "HQ_Outlines", .variant = Both, .field = &HiddenOf<&HiddenSettings::HQ_Outlines>,
     .def = "3", .low = 0, .high = MaxHqOutlines},
    {.section = "Subtitle", .key = "HQ_charSpacing", .variant = Both,
     .field = &HiddenOf<&HiddenSettings::HQ_charSpacing>, .def = "2", .low = -MaxHqCharSpacing,
     .high = MaxHqCharSpacing},
    {.section = "General", .key = "Media_Size", .variant = Both, .field = &OptionOf<&RunOptions::targetSize>,
     .def = DefaultTargetSize, .stored = StoredAs::Integer, .low = 1, .high = 99999},
    {.section = "Video", .key = "size", .variant = Both, .field = &OptionOf<&RunOptions::resolution>, .def = "1",
     .low = 0, .high = LastResolution},
    {.section = "Video", .key = "vbr_pass", .variant = Both, .field = &VideoOf<&videoRec::passes>, .def = "2"},
    {.section = "Video", .key = "Monitor", .variant = Both, .field = &VideoOf<&videoRec::monitor>, .def = "0"},
    {.section = "Video", .key = "NR", .variant = Both, .field = &VideoOf<&videoRec::noiseReduction>, .def = "1"},
    {.section = "Video", .key = "Aspect_Ratio", .variant = Both, .field = &VideoOf<&videoRec::wideOutput>,
     .def = "3", .stored = StoredAs::AspectRatio},
    {.section = "Video", .key = "Force_Wide", .variant = Both, .field = &VideoOf<&videoRec::forceWide>, .def = "0",
     .forcedAtStartup = "0"},
    {.section = "Audio", .key = "Audio_Bitrate", .variant = Both, .field = &OptionOf<&RunOptions::audioBitrate>,
     .def = "1", .stored = StoredAs::ItemIndex, .items = AudioBitrates},
    {.section = "Audio", .key = "ac3mode", .variant = Both, .field = &OptionOf<&RunOptions::audioMode>, .def = "0",
     .low = 0, .high = LastAudioMode, .forcedAtStartup = "1"},
    {.section = "Audio", .key = "autogain", .variant = Both, .field = &OptionOf<&RunOptions::autoGain>, .def = "0"},
    // Any number of digits: the load takes a gain above 100 as 100.
    {.section = "Audio", .key = "gain", .variant = Both, .field = &OptionOf<&RunOptions::audioGain>, .def = "90",
     .stored = StoredAs::Digits},
};

// The section "Menu": written in both files, read only when the list reload
// added a movie. Every default is the layout's current value.
const SettingsKey MenuSectionKeys[] = {
    {.section = "Menu", .key = "TitleCaption", .variant = Both, .field = &TitleOf<&TKvMenuItem::caption>},
    {.section = "Menu", .key = "TitlePosL", .variant = Both, .field = &TitleOf<&TKvMenuItem::left>,
     .low = -MenuPositionLimit, .high = MenuPositionLimit},
    {.section = "Menu", .key = "TitlePosT", .variant = Both, .field = &TitleOf<&TKvMenuItem::top>,
     .low = -MenuPositionLimit, .high = MenuPositionLimit},
    {.section = "Menu", .key = "TitlePosR", .variant = Both, .field = &TitleOf<&TKvMenuItem::right>,
     .low = -MenuPositionLimit, .high = MenuPositionLimit},
    {.section = "Menu", .key = "TitlePosB", .variant = Both, .field = &TitleOf<&TKvMenuItem::bottom>,
     .low = -MenuPositionLimit, .high = MenuPositionLimit},
    {.section = "Menu", .key = "TitleFontName", .variant = Both, .field = &TitleFontOf<&TKvFont::name>},
    {.section = "Menu", .key = "TitleFontSize", .variant = Both, .field = &TitleFontOf<&TKvFont::size>},
    {.section = "Menu", .key = "TitleFontColor", .variant = Both, .field = &TitleFontOf<&TKvFont::color>},
    {.section = "Menu", .key = "ItemFontName", .variant = Both, .field = &ItemFontOf<&TKvFont::name>},
    {.section = "Menu", .key = "ItemFontSize", .variant = Both, .field = &ItemFontOf<&TKvFont::size>},
    {.section = "Menu", .key = "ItemFontColor", .variant = Both, .field = &ItemFontOf<&TKvFont::color>},
    {.section = "Menu", .key = "HighlightColor", .variant = Both, .field = &MenuOf<&TKvMenu::highlightColor>},
    {.section = "Menu", .key = "SelectColor", .variant = Both, .field = &MenuOf<&TKvMenu::selectColor>},
    {.section = "Menu", .key = "Background", .variant = Both, .field = &MenuOf<&TKvMenu::background>},
    {.section = "Menu", .key = "Pal", .variant = Both, .field = &MenuOf<&TKvMenu::isPal>},
};
// clang-format on

// Keys of earlier versions that every load removes from the file it reads.
constexpr const char* ObsoleteVideoKeys[] = {"progressive", "IVTC", "top_field_first"};
// Font substitutions an earlier version wrote; the save of kivo.ini removes them.
constexpr const char* FontSubstitutes[] = {"CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1257"};

int DefaultNumber(const char* text, int current) { return text ? std::atoi(text) : current; }

bool IsDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A stored value the load does not take is said in the log, with what
// stands in for it.
void LogValueNotTaken(const IniFile& ini, const std::string& section, const std::string& key, const std::string& stored,
                      const std::string& why, const std::string& used) {
    LogLine(ini.FileName() + ": [" + section + "] " + key + "=" + stored + " " + why + "; " + used + " is used");
}

std::string RangeText(int low, int high) { return "is outside " + std::to_string(low) + " .. " + std::to_string(high); }

// A key that holds a number: `fallback` when it is missing, is no integer
// or lies outside low..high.
int ReadNumber(const IniFile& ini, const std::string& section, const std::string& key, int fallback, int low = INT_MIN,
               int high = INT_MAX) {
    if (!ini.ValueExists(section, key)) return fallback;
    const std::string stored = ini.ReadString(section, key, "");
    int n = 0;
    const char* why = nullptr;
    std::string range;
    if (!ParseProfileInteger(stored, n)) {
        why = "is not a number";
    } else if (n < low || n > high) {
        range = RangeText(low, high);
        why = range.c_str();
    }
    if (!why) return n;
    LogValueNotTaken(ini, section, key, stored, why, std::to_string(fallback));
    return fallback;
}

// A text field of digits: what else a file holds there (a hand-edited or
// shared file) would reach the tools' scripts as it stands.
std::string ReadDigits(const IniFile& ini, const SettingsKey& k, const std::string& fallback) {
    const std::string stored = ini.ReadString(k.section, k.key, fallback);
    if (stored.empty()) return stored;
    if (!IsDigits(stored)) {
        LogValueNotTaken(ini, k.section, k.key, stored, "is not a number", fallback);
        return fallback;
    }
    if (LeadingNumber(stored) > k.high) {
        LogValueNotTaken(ini, k.section, k.key, stored, RangeText(k.low, k.high), fallback);
        return fallback;
    }
    return stored;
}

void WriteKey(IniFile& ini, const SettingsKey& k) {
    std::visit(
        [&](auto field) {
            using T = std::remove_reference_t<decltype(field())>;
            if constexpr (std::is_same_v<T, bool>) {
                if (k.stored == StoredAs::AspectRatio) ini.WriteInteger(k.section, k.key, field() ? 3 : 2);
                else ini.WriteBool(k.section, k.key, field());
            } else if constexpr (std::is_same_v<T, int>) {
                ini.WriteInteger(k.section, k.key, field());
            } else if constexpr (std::is_same_v<T, Colour>) {
                ini.WriteInteger(k.section, k.key, static_cast<int>(field()));
            } else if (k.stored == StoredAs::Integer) {
                ini.WriteInteger(k.section, k.key, LeadingNumber(field()));
            } else if (k.stored == StoredAs::ItemIndex) {
                const auto at = std::find(k.items.begin(), k.items.end(), field());
                ini.WriteInteger(k.section, k.key, at == k.items.end() ? -1 : static_cast<int>(at - k.items.begin()));
            } else {
                ini.WriteString(k.section, k.key, field());
            }
        },
        k.field);
}

// Reads the key into its field; `forced` stands in for the file's value.
void ReadKey(const IniFile& ini, const SettingsKey& k, const char* forced) {
    const char* def = forced ? forced : k.def;
    std::visit(
        [&](auto field) {
            using T = std::remove_reference_t<decltype(field())>;
            auto number = [&](int fallback) {
                return forced ? fallback : ReadNumber(ini, k.section, k.key, fallback, k.low, k.high);
            };
            if constexpr (std::is_same_v<T, bool>) {
                if (k.stored == StoredAs::AspectRatio) field() = number(DefaultNumber(def, field() ? 3 : 2)) != 2;
                else field() = number(DefaultNumber(def, field() ? 1 : 0)) != 0;
            } else if constexpr (std::is_same_v<T, int>) {
                field() = number(DefaultNumber(def, field()));
            } else if constexpr (std::is_same_v<T, Colour>) {
                field() = static_cast<Colour>(number(DefaultNumber(def, static_cast<int>(field()))));
            } else if (k.stored == StoredAs::Integer) {
                field() = std::to_string(number(DefaultNumber(def, LeadingNumber(field()))));
            } else if (k.stored == StoredAs::ItemIndex) {
                int index = number(DefaultNumber(def, 0));
                if (index < 0 || index >= static_cast<int>(k.items.size())) index = DefaultNumber(def, 0);
                field() = k.items[static_cast<std::size_t>(index)];
            } else if (k.stored == StoredAs::Digits) {
                const std::string fallback = def ? std::string(def) : field();
                field() = forced ? fallback : ReadDigits(ini, k, fallback);
            } else {
                const std::string fallback = k.placeDefault ? k.placeDefault() : def ? std::string(def) : field();
                field() = forced ? fallback : ini.ReadString(k.section, k.key, fallback);
            }
        },
        k.field);
}

// Tidies what earlier versions left; a file the user may only read is
// still loaded.
void RemoveObsoleteKeys(IniFile& ini) {
    try {
        for (const char* key : ObsoleteVideoKeys) ini.DeleteKey("Video", key);
        for (int k = 1; k <= MaxMovies; ++k) ini.DeleteKey("Movies", "Movie" + std::to_string(k));
    } catch (const IniWriteError&) {
    }
}

void LogStatusBlock() {
    const HiddenSettings& h = Hidden();
    LogLine("HACKS STATUS:");
    LogLine("");
    LogLine("QUENC base: " + h.quenc_hack);
    LogLine(h.DisplayCodecErrors ? "CODECS Errors WILL BE displayed" : "CODECS Errors WILL NOT be displayed");
    LogLine(h.ErrorLog ? "DETAILED ERROR Reporting enabled" : "DETAILED ERROR Reporting disabled");
    LogLine("HQ Subtitles OUTLINE level =" + std::to_string(h.HQ_Outlines));
    LogLine("HQ Character Spacing =" + std::to_string(h.HQ_charSpacing));
    LogLine("");
    LogLine("");
}

// A file written by hand, or before the paths dialog refused them, may
// name an output folder that no command line can carry.
void CheckOutputFolder(const std::string& fileName, const std::string& previous) {
    std::string& folder = PathSettings().outputFolder;
    const std::string refusal = PathRefusal(folder, true);
    if (refusal.empty()) {
        // Work files are named as the folder followed by their name.
        if (!folder.empty() && folder.back() != PathDelim) folder += PathDelim;
        return;
    }
    const std::string kept = previous.empty() ? HomeFolder() : previous;
    Window().ShowMessage(MsgType::Warning, fileName + ":\r\n" + refusal + "\r\nThe output folder stays " + kept + ".",
                         MsgButtons::Ok);
    folder = kept;
}

// The options of the encoder's command line that take no file: alone, or
// with a number or an aspect ratio after them. The program gives the
// encoder its script, its output and its control file itself; QUENC takes
// the last of each, so the stored options must name none of them.
constexpr const char* QuencFlagOptions[] = {
    "-1",         "-2",       "-interlaced", "-nointerlaced", "-tff",   "-bff",     "-vbr",  "-cbr",
    "-scene",     "-noscene", "-hq",         "-nohq",         "-trell", "-notrell", "-cgop", "-nocgop",
    "-nocmatrix", "-mpeg2",   "-silent",     "-auto",         "-close", "-batch"};
constexpr const char* QuencNumberOptions[] = {"-b",       "-maxbitrate", "-minbitrate", "-dc",
                                              "-gopsize", "-maxbframes", "-priority"};

bool AnyNoCase(std::span<const char* const> names, const std::string& word) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return SameTextNoCase(word, n); });
}

// What in the stored options the encoder must not be given, or "" when
// they are options without a file alone.
std::string QuencHackRefusal(const std::string& hack) {
    if (hack.find('"') != std::string::npos) return "a double quote";
    std::vector<std::string> words;
    std::string word;
    for (const char c : hack + ' ') {
        if (c != ' ' && c != '\t') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (AnyNoCase(QuencFlagOptions, w)) continue;
        const bool number = AnyNoCase(QuencNumberOptions, w);
        if (number || SameTextNoCase(w, "-aspectratio")) {
            const std::string value = i + 1 < words.size() ? words[++i] : "";
            if (number ? IsDigits(value) : value == "4:3" || value == "16:9") continue;
            return "\"" + w + (value.empty() ? "\" without its value" : " " + value + "\"");
        }
        return "\"" + w + "\"";
    }
    return "";
}

void CheckQuencHack(const std::string& fileName) {
    std::string& hack = Hidden().quenc_hack;
    const std::string refusal = QuencHackRefusal(hack);
    if (refusal.empty()) return;
    hack = DefaultQuencHack;
    Window().ShowMessage(MsgType::Warning,
                         fileName + ":\r\n[Video] quenc_hack holds " + refusal +
                             ", but it may hold only video encoder options that name no file.\r\n"
                             "The default options are used:" +
                             hack,
                         MsgButtons::Ok);
}

// The movie list and its menu items as the file holds them. Entries keep
// their order but not their numbers: an entry that cannot be added again is
// skipped with AddMovie's message, and the next takes its position.
void ReloadList(const IniFile& ini) {
    using namespace movie_keys;
    Window().ResetMenuLayout(VideoSettings().palOutput);
    Movies().count = 0;
    ClearMovieList();
    const std::string caption = "KIVO";
    const std::string text = "Loading Movies\r\n\r\n\r\nPlease wait.";
    Window().ShowWaitMessage(caption, text, 0, false);
    int entries = 0;
    for (int k = 1; k <= MaxMovies; ++k)
        if (!ini.ReadString(MovieSection(k), Path, "").empty()) ++entries;
    for (int k = 1; entries > 0 && k <= MaxMovies; ++k) {
        Window().ShowWaitMessage(caption, text, k * 10 / entries, false);
        const std::string section = MovieSection(k);
        const std::string path = ini.ReadString(section, Path, "");
        if (path.empty()) continue;
        if (!AddMovie(path, ini.ReadString(section, AudioPath, path), false)) continue;
        const int position = Movies().count;
        const int slot = SlotAtPosition(position);
        aviRec& info = Movies().slots[static_cast<std::size_t>(slot)].info;
        info.telecined = ReadNumber(ini, section, Telecined, 0) != 0;
        info.interlaced = ReadNumber(ini, section, Interlaced, 0) != 0;
        info.topFieldFirst = ReadNumber(ini, section, TopField, 1) != 0;
        Window().ShowFieldStatus(slot);
        TKvMenuItem& item = MenuLayout().items[static_cast<std::size_t>(position)];
        item.caption = ini.ReadString(section, TitleCaption, item.caption);
        item.left = ReadNumber(ini, section, TitlePosL, item.left, -MenuPositionLimit, MenuPositionLimit);
        item.top = ReadNumber(ini, section, TitlePosT, item.top, -MenuPositionLimit, MenuPositionLimit);
        item.right = ReadNumber(ini, section, TitlePosR, item.right, -MenuPositionLimit, MenuPositionLimit);
        item.bottom = ReadNumber(ini, section, TitlePosB, item.bottom, -MenuPositionLimit, MenuPositionLimit);
        item.visible = true;
    }
    if (Movies().count >= 1) {
        for (const SettingsKey& k : MenuSectionKeys) ReadKey(ini, k, nullptr);
        std::string& background = MenuLayout().background;
        if (background.size() > MaxBackgroundLength) background.resize(MaxBackgroundLength);
    }
    Window().CloseWaitMessage();
}

// The options whose value the load reads into videoRec show it too.
void ShowVideoRecInOptions() {
    const videoRec& v = VideoSettings();
    RunOptions& o = Options();
    o.outputFormat = v.palOutput ? 0 : 1;
    o.videoEncoder = v.encoder;
    o.resizeMethod = v.resizeMethod;
    o.passes = v.passes;
    o.avisynthMonitor = v.monitor;
    o.noiseReduction = v.noiseReduction;
    o.wideOutput = v.wideOutput;
    o.forceWide = v.forceWide;
}

// The save's copy of the file, renamed over it at the end. When the folder
// takes no new file, the keys are written into the file itself.
class SaveTarget {
public:
    explicit SaveTarget(const std::string& fileName) : fileName_(fileName) {
        // A linked settings file is written where the link points, and stays linked.
        if (char* real = ::realpath(fileName.c_str(), nullptr)) {
            realName_ = real;
            std::free(real);
        } else {
            realName_ = fileName;
        }
        struct stat st;
        const bool existed = ::stat(realName_.c_str(), &st) == 0;
        // A file the user may not write stays as it is.
        if (existed && ::access(realName_.c_str(), W_OK) != 0) Fail();
        std::string text;
        if (existed && !ReadTextFile(realName_, text)) Fail();
        temp_ = realName_ + ".save" + std::to_string(::getpid());
        FILE* f = std::fopen(temp_.c_str(), "wb");
        if (!f) {
            temp_.clear();
            return;
        }
        if (existed) ::fchmod(::fileno(f), st.st_mode & 07777);
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) != 0 || !ok) {
            Discard();
            Fail();
        }
    }
    ~SaveTarget() { Discard(); }
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    const std::string& WorkName() const { return temp_.empty() ? realName_ : temp_; }

    void Commit() {
        if (temp_.empty()) return;
        if (std::rename(temp_.c_str(), realName_.c_str()) != 0) Fail();
        temp_.clear();
    }

    [[noreturn]] void Fail() const { throw IniWriteError("Unable to write to " + fileName_); }

private:
    void Discard() {
        if (!temp_.empty()) std::remove(temp_.c_str());
        temp_.clear();
    }

    std::string fileName_;
    std::string realName_;
    std::string temp_;
};

void SaveMovieSection(IniFile& ini, int k, bool withMovie) {
    using namespace movie_keys;
    const std::string section = MovieSection(k);
    if (withMovie) {
        const aviData& movie = Movies().slots[static_cast<std::size_t>(SlotAtPosition(k))];
        const TKvMenuItem& item = MenuLayout().items[static_cast<std::size_t>(k)];
        ini.WriteString(section, Path, movie.videoPath);
        ini.WriteString(section, AudioPath, movie.audioPath);
        ini.WriteBool(section, Telecined, movie.info.telecined);
        ini.WriteBool(section, Interlaced, movie.info.interlaced);
        ini.WriteBool(section, TopField, movie.info.topFieldFirst);
        ini.WriteString(section, TitleCaption, item.caption);
        ini.WriteInteger(section, TitlePosL, item.left);
        ini.WriteInteger(section, TitlePosT, item.top);
        ini.WriteInteger(section, TitlePosR, item.right);
        ini.WriteInteger(section, TitlePosB, item.bottom);
    } else {
        ini.WriteString(section, Path, "");
        ini.WriteString(section, AudioPath, "");
        ini.WriteBool(section, Telecined, false);
        ini.WriteBool(section, Interlaced, false);
        ini.WriteBool(section, TopField, false);
        ini.WriteString(section, TitleCaption, "");
        for (const char* key : {TitlePosL, TitlePosT, TitlePosR, TitlePosB}) ini.WriteInteger(section, key, 0);
    }
}

}  // namespace

std::string MovieSection(int position) { return "Movie" + std::to_string(position); }

void SaveSettings(const std::string& fileName, bool isMain) {
    if (isMain) KeptPlace() = Window().MainWindowPlacement();
    SaveTarget target(fileName);
    try {
        IniFile ini(target.WorkName());
        ini.WriteInteger("General", "INI_Version", 2);
        if (isMain) {
            for (const SettingsKey& k : Keys)
                if (k.variant == MainOnly) WriteKey(ini, k);
            for (const char* key : FontSubstitutes) ini.DeleteKey("Font_Substitutes", key);
        }
        for (const SettingsKey& k : Keys)
            if (k.variant == Both) WriteKey(ini, k);
        const bool withList = Options().autoSaveList || !isMain;
        for (int k = 1; k <= MaxMovies; ++k) SaveMovieSection(ini, k, withList && k <= Movies().count);
        for (const SettingsKey& k : MenuSectionKeys) WriteKey(ini, k);
    } catch (const IniWriteError&) {
        target.Fail();
    }
    target.Commit();
}

void LoadSettings(const std::string& fileName, bool isMain) {
    IniFile ini(fileName);
    RemoveObsoleteKeys(ini);

    if (isMain) KeptPlace() = Window().MainWindowPlacement();
    const std::string previousOutput = PathSettings().outputFolder;
    for (const SettingsKey& k : Keys) {
        if (k.variant == MainOnly && !isMain) continue;
        ReadKey(ini, k, isMain ? k.forcedAtStartup : nullptr);
    }
    if (isMain) Window().PlaceMainWindow(KeptPlace());
    CheckOutputFolder(fileName, previousOutput);
    if (Hidden().quenc_hack.empty()) Hidden().quenc_hack = DefaultQuencHack;
    CheckQuencHack(fileName);
    Options().audioGain = GainText(Options().audioGain);
    // The 16:9 choice of the file; the resolution rule below turns it on at
    // full width, so it is applied once more after that.
    const bool storedWide = VideoSettings().wideOutput;
    const int storedPasses = VideoSettings().passes;
    ShowVideoRecInOptions();

    if (isMain) LogStatusBlock();
    if (Options().autoSaveList || !isMain) ReloadList(ini);

    ApplyAdvancedOptions();
    ComboFormatChange();
    videoRec& v = VideoSettings();
    v.wideOutput = storedWide && v.outWidth != 352;
    Options().wideOutput = v.wideOutput;
    Options().passes = storedPasses;
    ApplyEncoderChoice();
    if (!isMain) updateTimeBitrate();

    Window().SettingsChanged();
    Window().EnableControls(true);
}

int ClampWindowPosition(int position, int size, int screen) {
    if (position < 0) position = 10;
    if (position > screen - size) position = screen - size;
    return position;
}

std::string BatchListFilter() { return FileFilter("KIVO List Files", {"lst"}); }

void BtnSaveClick() {
    // The save dialog's file name: the name chosen last.
    static std::string lastName = HomeFolder() + "KIVO.lst";
    if (Movies().count == 0) return;
    const std::string chosen = Window().SaveFileDialog("Save File List", lastName, {BatchListFilter()});
    if (chosen.empty()) return;
    lastName = chosen;
    try {
        SaveSettings(ChangeFileExt(chosen, BatchListExt), false);
    } catch (const IniWriteError& e) {
        Window().ShowMessage(MsgType::Error, e.what(), MsgButtons::Ok);
    }
}

void BtnLoadClick() {
    const std::vector<std::string> chosen =
        Window().OpenFileDialog("Open File List", PathSettings().outputFolder, {BatchListFilter()}, false);
    if (chosen.empty()) return;
    const std::string name = ResolveNoCase(ChangeFileExt(chosen.front(), BatchListExt));
    // An analysis that ended after the load would give its verdict to a slot
    // that may hold another movie by then.
    Window().StopFieldAnalyses();
    LoadSettings(name, false);
}

}  // namespace kivo
