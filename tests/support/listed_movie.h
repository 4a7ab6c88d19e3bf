#pragma once
// Puts a movie straight into the movie list, as adding it would leave it,
// without probing the file: for tests of what acts on listed movies.
#include <cstdint>
#include <string>

#include "jobs/movie_list.h"

namespace kivo::test {

// Fills storage `slot` with the movie at the next list position, its field
// status cell showing "---"; returns that position.
inline int ListMovie(int slot, const std::string& path, std::uint32_t frames, std::int32_t frameTimeUs) {
    aviData& movie = Movies().slots[slot];
    movie.videoPath = path;
    movie.audioPath = path;
    movie.info = aviRec{};
    movie.info.frameCount = frames;
    movie.info.frameTimeUs = frameTimeUs;
    movie.listPos = ++Movies().count;
    Movies().grid[movie.listPos][gcFields] = "---";
    return movie.listPos;
}

}  // namespace kivo::test
