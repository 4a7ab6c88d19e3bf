/*
 * Edits the movie list behind the grid: removal, moves, external audio and the properties box. A
 * movie's data stays in its slot while listPos, the grid row and the menu caption carry its
 * position, so moving a movie never copies its slot. The moves to either end repeat the one-step
 * moves, which share SwapRows. The audio handler works on the slot in place and can put its
 * earlier state back.
 */
#include "jobs/list_editing.h"

#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/window_bridge.h"
#include "jobs/movie_list.h"
#include "jobs/movie_loading.h"
#include "jobs/movie_properties.h"
#include "jobs/path_checks.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"

namespace kivo {

namespace {

bool ListedRow(int row) { return row >= 1 && row <= Movies().count; }

// Rows a and b exchange their movies: grid texts (the row numbers stay),
// menu captions and list positions.
void SwapRows(int a, int b) {
    MovieList& list = Movies();
    const int slotA = SlotAtPosition(a);
    const int slotB = SlotAtPosition(b);
    std::swap(list.grid[a], list.grid[b]);
    Window().SwapMenuCaptions(a, b);
    std::swap(list.slots[slotA].listPos, list.slots[slotB].listPos);
    // The swap carried the number cells along, so both are written again; otherwise moving row 3
    // up would leave the grid reading 1, 3, 2.
    list.grid[a][gcNumber] = std::to_string(a);
    list.grid[b][gcNumber] = std::to_string(b);
    Window().MovieGridChanged(a);
    Window().MovieGridChanged(b);
}

}  // namespace

std::string AudioFilter() { return FileFilter("elementary audio streams", {"wav", "ac3", "mpa", "mp2", "m2a", "mp3"}); }

void btnRemoveClick(int row) {
    MovieList& list = Movies();
    const int n = list.count;
    if (row >= 1 && row <= n) {
        Window().CloseUpMenuItems(row, n);
        // Looked up before any position changes: once the loop over the slots has run, the next
        // movie holds this position.
        const int s = SlotAtPosition(row);
        Window().AbortFieldAnalysis(s);
        // Runs to the old count, so the vacated last row is overwritten too: removing 3 of 5
        // copies row 4 to 3, 5 to 4 and 6 to 5, with a blank row standing in past the grid's end.
        for (int k = row; k <= n; ++k) {
            list.grid[k] = k + 1 < GridRows ? list.grid[k + 1] : GridRow{};
            list.grid[k][gcNumber] = std::to_string(k);
        }
        // The removed slot still holds row itself and emptied slots hold 0, so neither is lowered.
        for (int slot = 1; slot <= MaxMovies; ++slot)
            if (list.slots[slot].listPos > row) --list.slots[slot].listPos;
        list.slots[s].videoPath.clear();
        list.slots[s].listPos = 0;
        list.count = n - 1;
        Window().MovieGridChanged(-1);
        if (row > list.count && list.count > 0) Window().SelectGridRow(list.count);
    }
    // Reached for a row outside the list as well.
    updateTimeBitrate();
    if (list.count == 0) Window().ResetMenuLayout(VideoSettings().palOutput);
}

int btnUpClick(int row) {
    if (row < 2 || row > Movies().count) return row;
    SwapRows(row, row - 1);
    Window().SelectGridRow(row - 1);
    return row - 1;
}

int btnDownClick(int row) {
    if (row < 1 || row > Movies().count - 1) return row;
    SwapRows(row, row + 1);
    Window().SelectGridRow(row + 1);
    return row + 1;
}

void popUpTopClick(int row) {
    // Each step feeds the returned row to the next: 4 goes to 3, 2, 1, and the movies passed keep
    // their order, which a single swap of 4 and 1 would not.
    for (int times = row - 1, r = row; times > 0; --times) r = btnUpClick(r);
}

void popUpBottomClick(int row) {
    if (row > Movies().count - 1) return;
    for (int times = Movies().count - row, r = row; times > 0; --times) r = btnDownClick(r);
}

void btnAudioClick(int row) {
    if (!ListedRow(row)) return;
    MovieList& list = Movies();
    const int s = SlotAtPosition(row);
    aviData& movie = list.slots[s];
    const std::vector<std::string> chosen =
        Window().OpenFileDialog("Select Elementary Audio File for:  " + ExtractFileName(movie.videoPath),
                                VideoSettings().moviePath, {AudioFilter()}, false);
    if (chosen.empty()) return;
    const std::string& file = chosen.front();
    if (std::string why = PathRefusal(file, false); !why.empty()) {
        Window().ShowMessage(MsgType::Error, why, MsgButtons::Ok);
        return;
    }

    // Kept for the rollback below; the time cell lies in the grid, outside the slot, and needs its
    // own copy.
    const aviData before = movie;
    const std::string timeBefore = list.grid[row][gcTime];
    if (!LoadAudioInfo(file, movie, row)) return;
    movie.audioPath = file;
    const bool pal = VideoSettings().palOutput;
    if (movie.audioPath == movie.videoPath) {
        // The movie's own file: probed again in full, and held to the frame
        // periods LoadMovie accepts, since the file may have changed since.
        aviRec full = movie.info;
        // Probes into a copy, so movie.info is replaced only after the frame period is accepted.
        if (!ProbeMovie(movie.videoPath, full, ProbeVideo | ProbeAudio)) return;
        if (full.isWmv) SetFrameRate(full, pal);
        full.frameTimeUs = SnapFrameTime(full.frameTimeUs);
        if (!AcceptedFrameTime(full.frameTimeUs)) {
            // This also takes back the audioPath set above.
            movie = before;
            if (list.grid[row][gcTime] != timeBefore) {
                list.grid[row][gcTime] = timeBefore;
                Window().MovieGridChanged(row);
                updateTimeBitrate();
            }
            RefuseFrameRate(movie.videoPath, full.frameTimeUs);
            return;
        }
        movie.info = full;
        // The probe reset the field flags.
        Window().ShowFieldStatus(s);
    } else if (movie.info.isWmv) {
        SetFrameRate(movie.info, pal);
    }
    LogLine("Movie #" + std::to_string(row));
    LogLine("Loaded new audo file: " + movie.audioPath);
}

void popUpPropertiesClick(int row) {
    if (!ListedRow(row)) return;
    Window().ShowMessage(MsgType::Information, MovieInfoText(SlotAtPosition(row), true), MsgButtons::Ok);
}

}  // namespace kivo
