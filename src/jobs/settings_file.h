#pragma once
// SettingsFile: the settings file kivo.ini and the batch lists.
// Both are INI files of one layout. kivo.ini in the program folder is read
// once at start-up and written once at exit and holds everything: the
// window's place, the tool paths, the settings without controls, and the
// movie list while "&Auto Save List" is ticked. A batch list (".LST") holds
// the movie list and the options of one run, not the program-wide keys.
//
// One table of keys (SettingsKeys) says where each setting is kept: its
// section and key, which of the two files holds it, the field it stands
// for, its default and its limits. The load and the save walk that same
// table, so a key is never read under one name and written under another.
// Only the user-interface thread calls any of this.
#include <climits>
#include <span>
#include <string>
#include <variant>

#include "foundation/window_bridge.h"
#include "jobs/settings_records.h"

namespace kivo {

// Which file holds a key.
enum class SettingsVariant : unsigned char {
    MainOnly,  // kivo.ini only; a batch list neither holds nor changes it
    Both,      // kivo.ini and the batch lists
};

// How a key's value stands in the file when that is not the field itself.
enum class StoredAs : unsigned char {
    Value,        // the field: a Boolean as "1" or "0", an integer in decimal, a text as it is
    Integer,      // a text field of digits whose integer value is stored (an empty text is 0)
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
    // A stored integer outside low..high (an item index beyond its list)
    // gives the default.
    int low = INT_MIN;
    int high = INT_MAX;
    std::span<const char* const> items = {};
    // The start-up load sets this whatever kivo.ini says; a batch list is
    // read as it stands.
    const char* forcedAtStartup = nullptr;
};

// The keys of the sections General, Video, Audio, Author and Subtitle, in
// the order the save writes them: the keys of kivo.ini alone first.
std::span<const SettingsKey> SettingsKeys();
// The keys of the section "Menu": the menu layout, written in both files
// and read only when the list reload added a movie; a missing key leaves
// the layout's current value.
std::span<const SettingsKey> MenuKeys();
// The row of section/key (letter case aside); nullptr when the table has none.
const SettingsKey* FindSettingsKey(const std::string& section, const std::string& key);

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
std::string MovieSection(int position);

inline constexpr const char* MainSettingsName = "kivo.ini";
inline constexpr const char* BatchListExt = ".LST";

// Writes the settings (and the movie list and menu layout) into the file,
// creating it when missing. Every key and section the save does not write
// is kept. The whole file is written beside it and renamed over it, so a
// failed or interrupted save leaves the file as it was. Throws IniWriteError
// "Unable to write to " + fileName.
void SaveSettings(const std::string& fileName, bool isMain);

// Reads the file into the records, the options, the movie list and the
// menu layout, as if the user had set each option: the rules between the
// options are applied to what was read (jobs/option_rules.h), then the
// window shows it all and its controls are enabled. A missing file reads
// as empty: every key takes its default. An output folder that holds a
// character no command line can carry keeps its previous value, with a
// message that names the file and the character.
void LoadSettings(const std::string& fileName, bool isMain);

// The left (or top) edge that keeps a window of `size` on a screen of
// `screen` pixels: negative gives 10, past the far edge gives the edge.
int ClampWindowPosition(int position, int size, int screen);

// "&Save Batch": with movies in the list, the save dialog (opened on the
// name chosen last, first the home folder's "KIVO.lst"), then the batch
// list under the chosen name with the extension ".LST". A list that cannot
// be written is reported.
void BtnSaveClick();
// "&Load Batch": the open dialog in the output folder, then the running
// field analyses stopped and the batch list loaded under the chosen name
// with the extension ".LST", found in any letter case.
void BtnLoadClick();
// The filter entry of both batch dialogs.
std::string BatchListFilter();

}  // namespace kivo
