#pragma once
// KIVOsubs: the subtitle job record and the SRT entries it reads and writes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jobs/settings_records.h"

namespace kivo {

// A time of an SRT entry. Compared and computed as milliseconds held in a
// single-precision float (TimeToMs, MsToTime).
struct srtTime {
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t milliseconds = 0;
};

// One SRT entry as the job holds it between reading and writing.
struct srtRecord {
    int32_t number = 0;   // after renumbering: 1 for the first entry read, then consecutive
    srtTime startTime;
    srtTime endTime;
    std::string text;     // the entry's lines joined by "|", bytes as in the SRT; "" when it has none
};

// The rendering job's progress on its way to the progress bar: the worker
// leaves each position here, the user-interface thread takes the latest one
// on its tick and shows it. The worker never waits for that thread.
class SubsProgressBox {
public:
    void Report(int position) { position_.store(position); }
    // The latest position not taken yet, or -1.
    int Take() { return position_.exchange(-1); }

private:
    std::atomic<int> position_{-1};
};

class SubsThread;

// One subtitle job. The stage machine fills it before each call; mode 2 runs
// on the rendering thread, during which the user-interface thread touches
// only `threadHandle` (and the progress box).
struct TSubDef {
    uint8_t mode = 0;            // 0 cleaned SRT, 1 STL, 2 rendered pictures with their spumux file
    std::string moviePath;       // the SRT read lies beside it, under its name with ".srt"
    std::string outputFolder;    // ends with PathDelim
    int32_t fps = 25;            // 25 PAL output, 30 NTSC output; 25 also enables the speed-up
    bool speedUp = false;        // the movie's 23.976 frames are played at 25 fps
    // Added to every time, before the speed-up: the SRT runs on the movie's
    // clock, the disc's from the movie's first picture. An entry that then
    // starts before 0 starts at 0; one that ends by 0 is left out.
    int32_t shiftMs = 0;
    int32_t width = 720;         // size of each rendered picture
    int32_t height = 576;
    int32_t bottomMargin = 35;   // pixels between the lowest line and the bottom edge
    // The job's own copy of the subtitle font: the rendering thread scales
    // the point size on a copy of it, so the window's font is never written
    // from that thread.
    SubtitleFont font;
    int32_t count = 0;           // in: mode 2's progress total; out: the entries read to the SRT's end
    Colour outlineColor = 0;     // mode 2
    Colour backColor = 0x0000FF; // mode 2: made transparent by spumux
    bool antialias = false;      // mode 2
    int32_t outlineWidth = 0;    // mode 2: outline passes, 0 none
    int32_t charSpacing = 0;     // mode 2: extra pixels after each character
    SubsProgressBox* progressBar = nullptr;  // mode 2: null reports no progress
    uint32_t threadId = 0;       // the rendering thread's id, set when it starts
    std::shared_ptr<SubsThread> threadHandle;  // the rendering thread; null when the job is called directly
    // out: what the job left out or changed on its way (an entry it could
    // not read, a margin that did not fit), each a line for the log
    std::vector<std::string> warnings;
};

// Removes every "<I>" and "</I>" in any letter case (one pass from the
// left); true when it removed at least one.
bool StripItalicTags(std::string& text);

// The one way of it for the bytes of an entry and for the characters the
// renderer draws.
template <class Text>
bool StripItalicTagsFrom(Text& text) {
    using Index = decltype(text.size());
    auto isI = [&](Index i) { return text[i] == 'i' || text[i] == 'I'; };
    Text kept;
    kept.reserve(text.size());
    bool removed = false;
    for (Index i = 0; i < text.size();) {
        Index tag = 0;
        if (text[i] == '<') {
            if (i + 2 < text.size() && isI(i + 1) && text[i + 2] == '>') tag = 3;
            else if (i + 3 < text.size() && text[i + 1] == '/' && isI(i + 2) && text[i + 3] == '>') tag = 4;
        }
        if (tag) {
            removed = true;
            i += tag;
        } else {
            kept += text[i++];
        }
    }
    if (removed) text = std::move(kept);
    return removed;
}

}  // namespace kivo
