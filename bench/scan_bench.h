#pragma once
// Field-scan benchmarks: their folder, where their movies are kept, and one
// scan as the analysis thread runs it.
#include <chrono>
#include <ctime>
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

// CPU seconds (user and system, all threads) the process has used so far.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The seconds of one scan; `verdict` is its field code, or "failed: " and
// the failure text. `cpu`, when given, receives the CPU seconds it took.
inline double ScanSeconds(const std::string& movie, uint32_t frames, const std::string& work, std::string& verdict,
                          double* cpu = nullptr) {
    TThreadParams job;
    job.analyzerSlot = 1;
    job.movieSlot = 1;
    job.moviePath = movie;
    job.frameCount = frames;
    job.workFolder = work;
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    const bool ok = ScanMovie(job);
    const double s = Seconds(Clock::now() - start);
    if (cpu) *cpu = CpuSeconds() - cpuStart;
    verdict = ok ? FieldCode(job.telecined, job.interlaced, job.topFieldFirst) : "failed: " + job.failureText;
    return s;
}

}  // namespace kivo::bench
