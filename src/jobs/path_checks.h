#pragma once
// KIVOUnit1: the paths the system's command, script and batch lines can carry.
// Every tool is started from one command-line text whose double quotes group
// a path, every script line and batch line is one line of text, and DGIndex
// reads "!" as its delimiter: a path that holds one of these characters would
// be split or cut wherever it is written. Such paths are refused where they
// are chosen, with a message that names the character.
#include <string>

namespace kivo {

// The message refusing `path`, or "" when it can be carried. A double quote,
// a line break and bytes that are not UTF-8 are refused always; "!" too when
// `refuseBang` (an MPEG movie, which DGIndex indexes, and the output folder,
// where its index goes).
std::string PathRefusal(const std::string& path, bool refuseBang);

// The message refusing a movie whose file name without extension is "", "."
// or "..": its picture folder and work files, named from that stem in the
// output folder, would name the output folder itself or its parent; or is so
// long that a work file's name would pass the file system's limit (the run
// would fail at its first tool, for a reason only the console showed). ""
// when the name is usable.
std::string MovieNameRefusal(const std::string& path);

}  // namespace kivo
