#pragma once
// Job model: the movie properties text.
// The properties text of one movie: a detailed form for the information box
// and a short form for the grid's hint.
#include <string>

namespace kivo {

// `slot` is the storage slot (1..10) of a movie in the list. Lines end in
// CR LF; the last line has no line end.
std::string MovieInfoText(int slot, bool detailed);

}  // namespace kivo
