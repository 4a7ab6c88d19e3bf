#pragma once
// SettingsFile: the settings file kivo.ini and the batch lists.
// Both are INI files of one layout. kivo.ini in the program folder is read
// once at start-up and written once at exit and holds everything: the
// window's place, the tool paths, the settings without controls, and the
// movie list while "&Auto Save List" is ticked. A batch list (".LST") holds
// the movie list and the options of one run, not the program-wide keys.
//
// One table of keys (settings_file.cpp) says where each setting is kept:
// its section and key, which of the two files holds it, the field it stands
// for, its default and its limits. The load and the save walk that same
// table, so a key is never read under one name and written under another.
// Only the user-interface thread calls any of this.
#include <string>

namespace kivo {

// The section of the movie at list position 1..10 and of its menu item:
// "Movie" and the position.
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
// The filter entry of both batch dialogs: lists named ".lst" or ".LST"
// (the window's dialog matches it in any letter case).
std::string BatchListFilter();

}  // namespace kivo
