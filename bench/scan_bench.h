#pragma once
// Field-scan benchmarks: their folder, where their movies are kept, and one
// scan as the analysis thread runs it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "analysis/analysis_thread.h"
#include "analysis/field_database.h"
#include "analysis/field_scan.h"
#include "bench_support.h"

namespace kivo::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The seconds of one scan; `verdict` is its field code, or "failed: " and
// the failure text.
inline double ScanSeconds(const std::string& movie, uint32_t frames, const std::string& work, std::string& verdict) {
    TThreadParams job;
    job.analyzerSlot = 1;
    job.movieSlot = 1;
    job.moviePath = movie;
    job.frameCount = frames;
    job.workFolder = work;
    const auto start = Clock::now();
    const bool ok = ScanMovie(job);
    const double s = Seconds(Clock::now() - start);
    verdict = ok ? FieldCode(job.telecined, job.interlaced, job.topFieldFirst) : "failed: " + job.failureText;
    return s;
}

}  // namespace kivo::bench
