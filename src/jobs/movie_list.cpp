/*
 * Keeps the batch's movies in storage slots, translates between slots and list positions, and
 * builds the texts of the movie grid. A slot's index says nothing about order; its listPos does,
 * so code that walks the batch goes through the position lookups. Functions that write the grid
 * change the shared list first and then notify the window.
 */
#include "jobs/movie_list.h"

#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "platform/file_names.h"

namespace kivo {

namespace {

bool ValidSlot(int slot) { return slot >= 1 && slot <= MaxMovies; }

GridRow HeaderRow() {
    GridRow row;
    const std::string text = GridHeaderText;
    std::size_t start = 0;
    for (int c = 0; c < GridColumns; ++c) {
        const auto comma = text.find(',', start);
        row[c] = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The last column takes the rest of the text; with fewer names than columns the cells left
        // over stay empty.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return row;
}

}  // namespace

void ClearMovieList() {
    MovieList& list = Movies();
    for (int s = 1; s <= MaxMovies; ++s) {
        list.slots[s].videoPath.clear();
        list.slots[s].audioPath.clear();
        list.slots[s].listPos = 0;
    }
    list.grid[0] = HeaderRow();
    for (int r = 1; r < GridRows; ++r) {
        list.grid[r] = GridRow{};
        list.grid[r][gcNumber] = std::to_string(r);
    }
    Window().MovieGridChanged(-1);
}

int FirstFreeSlot() {
    const MovieList& list = Movies();
    for (int s = 1; s <= MaxMovies; ++s)
        if (list.slots[s].videoPath.empty()) return s;
    return 0;
}

// A slot outside 1..10 gives 0, which is why NextSlot(0) looks for position 1.
int PositionOfSlot(int slot) { return ValidSlot(slot) ? Movies().slots[slot].listPos : 0; }

int SlotAtPosition(int position) { return SlotAtPosition(Movies(), position); }

// Free slots carry position 0, so asking for position 0 finds a free slot while one exists.
int SlotAtPosition(const MovieList& list, int position) {
    for (int s = 1; s <= MaxMovies; ++s)
        if (list.slots[s].listPos == position) return s;
    return 0;
}

int NextSlot(int slot) { return SlotAtPosition(PositionOfSlot(slot) + 1); }

bool IsInList(const std::string& path) {
    const MovieList& list = Movies();
    for (int s = 1; s <= MaxMovies; ++s)
        if (!list.slots[s].videoPath.empty() && list.slots[s].videoPath == path) return true;
    return false;
}

std::string AspectCodeText(int aspect) {
    switch (aspect) {
        case 43: return "4:3";
        case 169: return "16:9";
        case 235: return "2.35:1";
        default: return "";
    }
}

std::string FrameRateText(int frameTimeUs) {
    switch (frameTimeUs) {
        case PalFrameTime: return "25";
        case NtscFrameTime: return "29.97";
        case FilmFrameTime: return "23.976";
        default: return "";
    }
}

GridRow MovieGridRow(int row, const aviData& movie) {
    const aviRec& info = movie.info;
    GridRow r;
    r[gcNumber] = std::to_string(row);
    r[gcFilename] = ExtractFileName(movie.videoPath);
    r[gcCodec] = info.videoCodec;
    r[gcFields] = "---";
    r[gcWidth] = std::to_string(info.width);
    r[gcHeight] = std::to_string(info.height);
    r[gcAspect] = AspectCodeText(info.aspect);
    r[gcFps] = FrameRateText(info.frameTimeUs);
    // The time comes from the frame count and frame period, not from durationSec, so both must be
    // final before the row is built.
    r[gcTime] = SecondsToHMS(FramesToSeconds(info.frameCount, static_cast<std::uint32_t>(info.frameTimeUs)));
    return r;
}

void SetGridRow(int row, const aviData& movie) {
    // Row 0 is the header and must not be overwritten.
    if (row < 1 || row >= GridRows) return;
    Movies().grid[row] = MovieGridRow(row, movie);
    Window().MovieGridChanged(row);
}

}  // namespace kivo
