#pragma once
// What the benchmarks share: the folder they keep their made-once movies in
// (beside the benchmark programs) and running a program to its end.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kivo::bench {

// The benchmarks' own folder, with a trailing "/".
inline std::string BenchFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::current_path() : self.parent_path()).string() + "/";
}

// Runs the program to its end; false (its output on stderr) when it fails.
inline bool Run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    std::string out;
    const int rc = kivo::test::RunProgram(argv, &out);
    if (output) *output = out;
    if (rc != 0) std::fprintf(stderr, "%s failed:\n%s\n", argv[0].c_str(), out.c_str());
    return rc == 0;
}

// Processor time (user + system) of the programs this one started and
// waited for so far, which a shared machine disturbs less than the wall clock.
inline double ChildCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace kivo::bench
