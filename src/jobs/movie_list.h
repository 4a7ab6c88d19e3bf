#pragma once
// Job model: the movie list (MovieList).
// The batch: ten storage slots and a count. The order in which movies are
// shown, encoded and authored is each slot's list position, not the slot
// index; grid row n and menu item n belong to list position n.
#include <array>
#include <string>

#include "jobs/movie_probe.h"

namespace kivo {

struct aviData {
    aviRec info;
    bool hasSubs = false;      // the movie's SRT yielded entries in the current run
    std::string videoPath;     // empty in a free slot
    std::string audioPath;     // videoPath unless an external audio file was chosen
    int listPos = 0;           // 1..count; 0 in a free slot
};

inline constexpr int MaxMovies = 10;
inline constexpr int GridColumns = 9;
inline constexpr int GridRows = MaxMovies + 1;  // row 0 is the header
inline constexpr const char* GridHeaderText = "#,Filename,Cod,Frm,Hres,Vres,Aspect,Fps,Time";

// Grid columns.
enum GridColumn : int {
    gcNumber = 0, gcFilename, gcCodec, gcFields, gcWidth, gcHeight, gcAspect, gcFps, gcTime
};

using GridRow = std::array<std::string, GridColumns>;

struct MovieList {
    // Storage slots 1..10; slot 0 stands for "no slot" and is never used.
    std::array<aviData, MaxMovies + 1> slots;
    int count = 0;
    // The texts of the movie grid (rows 0..10, columns 0..8); the window shows them.
    std::array<GridRow, GridRows> grid;
};

// The list the main window owns for the program's lifetime (a view of the
// program state, jobs/program_state.h).
MovieList& Movies();

// Frees every slot (paths emptied, position 0) and resets the grid to its
// header and row numbers. `count` is left to the caller.
void ClearMovieList();
// Lowest free slot, 0 when all ten are used.
int FirstFreeSlot();
// List position of the slot; 0 for slot 0.
int PositionOfSlot(int slot);
// Lowest slot at the position; 0 when none.
int SlotAtPosition(int position);
int SlotAtPosition(const MovieList& list, int position);
// Slot of the next position, 0 after the last; slot 0 gives the first.
int NextSlot(int slot);
// A movie of the list has exactly this path (case-sensitive).
bool IsInList(const std::string& path);

// Grid texts of one movie (column 0 is the row number).
std::string AspectCodeText(int aspect);      // "4:3", "16:9", "2.35:1", "" otherwise
std::string FrameRateText(int frameTimeUs);  // "25", "29.97", "23.976", "" otherwise
GridRow MovieGridRow(int row, const aviData& movie);
// Writes MovieGridRow into grid row `row` (1..10) and tells the window.
void SetGridRow(int row, const aviData& movie);

}  // namespace kivo
