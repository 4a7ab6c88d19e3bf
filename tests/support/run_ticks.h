#pragma once
// Stage tests: the run ticked as the window's timer would tick it, until it
// reaches a stage, and the texts it logged.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_tick.h"
#include "jobs/run_record.h"
#include "support/recording_window.h"

namespace kivo::test {

// Ticks every 10 ms (at most `limit` times) until the run reaches `stage` or
// ends; 0xFF, a stage no run reaches, ticks it to its end.
inline void TickUntil(std::uint8_t stage, int limit = 2000) {
    for (int i = 0; i < limit && RunActive() && Encoding().stage != stage; ++i) {
        Timer1Timer();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The log texts from the first `from` on (none when it was not logged).
inline std::vector<std::string> LogFrom(const RecordingWindow& window, const std::string& from) {
    const auto at = std::find(window.logTexts.begin(), window.logTexts.end(), from);
    return std::vector<std::string>(at, window.logTexts.end());
}

inline bool Logged(const RecordingWindow& window, const std::string& text) {
    return std::find(window.logTexts.begin(), window.logTexts.end(), text) != window.logTexts.end();
}

}  // namespace kivo::test
