#pragma once
// Puts movies into the list the way adding does: the lowest free slot and
// the next list position.
#include <string>

#include "jobs/movie_list.h"

namespace kivo::test {

inline void EmptyList() {
    ClearMovieList();
    Movies().count = 0;
}

inline int PutMovie(const std::string& path, const aviRec& info = {}) {
    const int slot = FirstFreeSlot();
    if (slot == 0) return 0;
    aviData& movie = Movies().slots[slot];
    movie = aviData{};
    movie.info = info;
    movie.videoPath = path;
    movie.audioPath = path;
    movie.listPos = ++Movies().count;
    return slot;
}

// Frees a slot and closes the gap in the positions, as removal does.
inline void TakeOut(int slot) {
    const int pos = Movies().slots[slot].listPos;
    Movies().slots[slot].videoPath.clear();
    Movies().slots[slot].audioPath.clear();
    Movies().slots[slot].listPos = 0;
    for (auto& s : Movies().slots)
        if (s.listPos > pos) --s.listPos;
    --Movies().count;
}

}  // namespace kivo::test
