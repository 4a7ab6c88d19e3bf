/*
 * Runs ffmpeg as a child process and turns what it prints into numbers. RunFfmpeg starts it,
 * drains its standard output and standard error over two pipes until both end, and hands back the
 * exit status. The measurements append a null output to the caller's filter graph, so nothing is
 * encoded to a file, and take their result from the progress reports or from the text a filter
 * logs at the end. A failed run or a missing figure becomes a ScriptError that carries the last
 * messages.
 */
#include "framesrv/ffmpeg_runner.h"

#include "platform/child_process.h"
#include "platform/text_files.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kivo::framesrv {

namespace {

// Owns both ends of a pipe. An end that is closed is set to -1, so closing twice is harmless and
// the poll loop can tell a finished pipe by its descriptor. Copying is barred because two owners
// would close the same descriptor.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps these descriptors out of programs that are not handed them on
        // purpose; a stray write end held elsewhere would keep the reader from seeing the end.
        if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() {
        if (fds_[0] >= 0) ::close(fds_[0]);
        fds_[0] = -1;
    }
    void CloseWrite() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

// Reads a number at the start of the text and ignores what follows it. On failure the value stays
// as it was, which callers rely on: a field such as "N/A" leaves the last good figure in place.
template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    return res.ec == std::errc();
}

// One "key=value" line of ffmpeg's progress report.
void ProgressLine(const std::string& line, FfmpegProgress& p,
                  const std::function<void(const FfmpegProgress&)>& onProgress) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "frame") {
        ParseNumber(value, p.frame);
    } else if (key == "out_time_us") {
        long long us = 0;
        if (ParseNumber(value, us) && us >= 0) p.seconds = static_cast<double>(us) / 1e6;
    } else if (key == "progress") {
        // This key closes each block of the report, so the callback runs once a block, with the
        // fields before it already filled in.
        p.end = value == "end";
        onProgress(p);
    }
}

// A value of astats' overall report ("[Parsed_astats_3 @ 0x..] Max level: 0.5").
bool StatValue(const std::string& messages, const std::string& key, double& value) {
    // The search starts at the last "Overall" heading, so figures printed before it are not taken
    // for the total.
    const size_t overall = messages.rfind("] Overall");
    if (overall == std::string::npos) return false;
    const size_t at = messages.find("] " + key + ": ", overall);
    if (at == std::string::npos) return false;
    // The 4 counts the "] " before the key and the ": " after it: for "Max level" the value starts
    // 13 characters past the match.
    const size_t start = at + key.size() + 4;
    const size_t end = messages.find_first_of("\r\n", start);
    return ParseNumber(messages.substr(start, end == std::string::npos ? std::string::npos : end - start), value);
}

}  // namespace

std::string RealFfmpegPath() { return "/usr/bin/ffmpeg"; }

// The caller's arguments follow the fixed ones. Reports are delivered on the calling thread,
// between reads.
int RunFfmpeg(const std::vector<std::string>& args, const std::function<void(const FfmpegProgress&)>& onProgress,
              std::string* errors) {
    SpawnOptions options;
    options.program = RealFfmpegPath();
    options.argv = {options.program, "-hide_banner", "-nostdin"};
    if (onProgress) options.argv.insert(options.argv.end(), {"-progress", "pipe:1"});
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    Pipe out, err;
    if (onProgress) options.stdoutFd = out.Write();
    if (errors) options.stderrFd = err.Write();
    ChildProcess child = ChildProcess::Spawn(options);
    // Our copies of the write ends must go once the child has its own; otherwise the reads below
    // would never meet the end of the pipe and the loop would not finish.
    out.CloseWrite();
    err.CloseWrite();
    // A pipe nobody asked for is dropped here, so the loop polls only those in use.
    if (!onProgress) out.CloseRead();
    if (!errors) err.CloseRead();

    FfmpegProgress progress;
    std::string pending;
    char buf[4096];
    // Both pipes are served together: reading one to its end first could leave ffmpeg blocked on
    // the other once that is full.
    for (;;) {
        pollfd fds[2];
        nfds_t n = 0;
        if (out.Read() >= 0) fds[n++] = {out.Read(), POLLIN, 0};
        if (err.Read() >= 0) fds[n++] = {err.Read(), POLLIN, 0};
        if (n == 0) break;
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            // A hang-up must lead to a read as well, since only the read returning 0 closes the
            // pipe and lets the loop end.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            const bool isOut = fds[i].fd == out.Read();
            if (got <= 0) {
                if (isOut) out.CloseRead();
                else err.CloseRead();
                continue;
            }
            if (!isOut) {
                // The error pipe is open at this point only when `errors` was given, so the
                // pointer is not null.
                errors->append(buf, static_cast<size_t>(got));
                continue;
            }
            // A read can stop inside a line, say "fra" and then "me=12"; the rest waits here until
            // its line feed arrives.
            pending.append(buf, static_cast<size_t>(got));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pending.erase(0, nl + 1);
                ProgressLine(line, progress, onProgress);
            }
        }
    }
    // The wait comes after the draining, as a child still writing to a full pipe would never end.
    child.WaitForEnd(-1);
    return child.Release();
}

// Joins the last three non-empty lines with " / ", or all of them when there are fewer.
std::string FfmpegErrorSummary(const std::string& messages) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(messages))
        if (!line.empty()) lines.push_back(line);
    std::string summary;
    const size_t from = lines.size() > 3 ? lines.size() - 3 : 0;
    for (size_t i = from; i < lines.size(); ++i) summary += (summary.empty() ? "" : " / ") + lines[i];
    return summary.empty() ? "ffmpeg ended without a message" : summary;
}

// Expects the graph to label its video output [v]. The null output makes ffmpeg run every frame
// through the graph, and the last report holds the total.
long long FfmpegMeasurer::CountFrames(const std::vector<ServedInput>& inputs, const std::string& graph) {
    std::vector<std::string> args = {"-v", "error", "-nostats"};
    const std::vector<std::string> in = InputFileArguments(inputs);
    args.insert(args.end(), in.begin(), in.end());
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[v]", "-f", "null", "-"});
    // Stays -1 when no report arrives, which tells that failure from a clip of 0 frames.
    long long frames = -1;
    std::string errors;
    const int rc = RunFfmpeg(
        args, [&](const FfmpegProgress& p) { frames = p.frame; }, &errors);
    if (rc != 0 || frames < 0) throw ScriptError("the clip cannot be counted: " + FfmpegErrorSummary(errors));
    return frames;
}

// Expects the graph to label its sound output [a]. The level "info" is needed because astats logs
// its figures there; "error" would hide them.
GraphMeasurer::Sound FfmpegMeasurer::MeasureSound(const std::vector<ServedInput>& inputs, const std::string& graph) {
    std::vector<std::string> args = {"-v", "info", "-nostats"};
    const std::vector<std::string> in = InputFileArguments(inputs);
    args.insert(args.end(), in.begin(), in.end());
    // Float samples, so that the levels read 1.0 at full scale.
    args.insert(args.end(),
                {"-filter_complex", graph + ";[a]aformat=sample_fmts=flt,astats=measure_perchannel=none[measured]",
                 "-map", "[measured]", "-f", "null", "-"});
    std::string messages;
    const int rc = RunFfmpeg(args, nullptr, &messages);
    double low = 0, high = 0, samples = 0;
    if (rc != 0 || !StatValue(messages, "Min level", low) || !StatValue(messages, "Max level", high) ||
        !StatValue(messages, "Number of samples", samples))
        throw ScriptError("the sound cannot be measured: " + FfmpegErrorSummary(messages));
    Sound s;
    // The larger swing of either sign counts: levels of -0.8 and 0.5 give a peak of 0.8.
    s.peak = std::max(std::fabs(low), std::fabs(high));
    s.samples = std::llround(samples);
    return s;
}

// Expects a [v] output and reads the summary idet logs at "info" when it ends.
FieldOrder FfmpegMeasurer::MeasureFieldOrder(const std::vector<ServedInput>& inputs, const std::string& graph) {
    std::vector<std::string> args = {"-v", "info", "-nostats"};
    const std::vector<std::string> in = InputFileArguments(inputs);
    args.insert(args.end(), in.begin(), in.end());
    // The first 1200 frames (48 s at 25) are enough to show a telecine
    // pattern and take about a second to read.
    args.insert(args.end(), {"-filter_complex", graph + ";[v]idet[measured]", "-map", "[measured]", "-frames:v",
                             "1200", "-f", "null", "-"});
    std::string messages;
    const int rc = RunFfmpeg(args, nullptr, &messages);
    const size_t at = messages.rfind("Multi frame detection:");
    if (rc != 0 || at == std::string::npos)
        throw ScriptError("the field order cannot be measured: " + FfmpegErrorSummary(messages));
    long long top = 0, bottom = 0;
    const std::string line = messages.substr(at, messages.find_first_of("\r\n", at) - at);
    auto count = [&](const std::string& key, long long& value) {
        const size_t k = line.find(key);
        if (k == std::string::npos) return false;
        // The counts are padded with blanks after the key, and the number parser does not skip
        // blanks itself.
        size_t start = line.find_first_not_of(' ', k + key.size());
        if (start == std::string::npos) return false;
        const size_t end = line.find(' ', start);
        return ParseNumber(line.substr(start, end == std::string::npos ? std::string::npos : end - start), value);
    };
    if (!count("TFF:", top) || !count("BFF:", bottom))
        throw ScriptError("the field order cannot be measured: " + line);
    // A clear majority only: a few frames of noise decide nothing.
    if (top > 2 * bottom) return FieldOrder::TopFirst;
    // Counts of 300 and 100 decide, 200 and 100 do not; with none on either side the order is
    // Unknown too.
    if (bottom > 2 * top) return FieldOrder::BottomFirst;
    return FieldOrder::Unknown;
}

}  // namespace kivo::framesrv
