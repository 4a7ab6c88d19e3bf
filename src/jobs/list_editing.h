#pragma once
// KIVOUnit1 (TForm1): list editing. Removing the movie of the selected grid
// row, moving it up, down, to the top or the bottom, giving it an external
// elementary audio file, and its properties box. Every handler takes the
// selected row (the list position acted on) and does nothing when it lies
// outside 1..count; grid rows, slots and menu items are kept in step.
#include <string>

namespace kivo {

// The filter of the audio dialog, both letter cases of each extension.
std::string AudioFilter();

// "x": the positions, grid rows and menu captions below the movie close up;
// a running field analysis of it is told to stop. Replans; an emptied list
// returns the menu layout to its defaults.
void btnRemoveClick(int row);
// One position up or down; the selection follows the movie. Each returns the
// movie's row afterwards (`row` when nothing moved).
int btnUpClick(int row);
int btnDownClick(int row);
// To position 1, or to the last position, by repeated moves.
void popUpTopClick(int row);
void popUpBottomClick(int row);
// The audio dialog for the movie, and the chosen file probed as its audio;
// the movie file itself probes the movie again in full.
void btnAudioClick(int row);
// The detailed properties text of the movie in an information box.
void popUpPropertiesClick(int row);

}  // namespace kivo
