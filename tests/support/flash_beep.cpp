#include "support/flash_beep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

#include "support/fixtures.h"

namespace kivo::test {

namespace {

std::string Number(double value) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

// A number after `key` in a line of ffmpeg's showinfo filters.
bool ShownNumber(const std::string& line, const std::string& key, double& value) {
    const auto at = line.find(key);
    if (at == std::string::npos) return false;
    std::istringstream in(line.substr(at + key.size()));
    in.imbue(std::locale::classic());
    return static_cast<bool>(in >> value);
}

// Decodes one stream of the file through a filter chain ending in showinfo,
// on the file's own timestamps; ffmpeg's log lines.
std::vector<std::string> ShownFrames(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_EQ(RunProgram(argv, &out), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find("showinfo") != std::string::npos && line.find(" pts_time:") != std::string::npos)
            lines.push_back(line);
    return lines;
}

constexpr int MarkSampleRate = 48000;

}  // namespace

std::string FlashPicture(const std::string& size, const std::string& rate, double seconds, double delay) {
    // mod() of the picture's own time, shifted so that its flashes fall on
    // the marks of the movie's time.
    const std::string phase = Number(FlashBeepEvery - FlashBeepFirst + delay);
    return "color=c=0x282828:size=" + size + ":rate=" + rate + ":duration=" + Number(seconds - delay) +
           ",noise=alls=14:allf=t,drawbox=x='mod(t*90\\,iw-60)':y=ih/3:w=60:h=60:color=0x707070:t=fill"
           ",drawbox=enable='lt(mod(t+" +
           phase + "\\," + Number(FlashBeepEvery) + ")\\,0.12)':color=white:t=fill";
}

std::string BeepSound(int sampleRate, double seconds) {
    const std::string phase = Number(FlashBeepEvery - FlashBeepFirst);
    return "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t+" + phase + "\\," + Number(FlashBeepEvery) +
           ")\\,0.1)+0.004*(random(0)-0.5)':s=" + std::to_string(sampleRate) + ":d=" + Number(seconds);
}

SyncMarks FindSyncMarks(const std::string& file) {
    SyncMarks marks;
    TempDir work;

    // The picture: the mean grey of each frame, with its time.
    bool bright = false;
    for (const std::string& line : ShownFrames({"ffmpeg", "-hide_banner", "-nostats", "-v", "info", "-nostdin",
                                                "-copyts", "-i", file, "-map", "0:v:0", "-fps_mode", "passthrough",
                                                "-vf", "scale=32:24,format=gray,showinfo", "-f", "null", "-"})) {
        double time = 0, mean = 0;
        if (!ShownNumber(line, " pts_time:", time) || !ShownNumber(line, " mean:[", mean)) continue;
        const bool now = mean > 128;
        if (now && !bright) marks.flashes.push_back(time);
        bright = now;
    }

    // The sound, from its first frame's time on: a beep starts where a
    // sample is loud after half a second without one.
    const std::string raw = work.file("sound.raw");
    const std::vector<std::string> sound = ShownFrames({"ffmpeg",
                                                        "-hide_banner",
                                                        "-nostats",
                                                        "-v",
                                                        "info",
                                                        "-nostdin",
                                                        "-copyts",
                                                        "-i",
                                                        file,
                                                        "-map",
                                                        "0:a:0",
                                                        "-af",
                                                        "ashowinfo",
                                                        "-ac",
                                                        "1",
                                                        "-ar",
                                                        std::to_string(MarkSampleRate),
                                                        "-c:a",
                                                        "pcm_s16le",
                                                        "-f",
                                                        "s16le",
                                                        raw});
    double start = 0;
    if (sound.empty() || !ShownNumber(sound.front(), " pts_time:", start)) return marks;
    const std::string bytes = ReadFile(raw);
    long long lastLoud = std::numeric_limits<int>::min();
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, bytes.data() + i, 2);
        if (std::abs(static_cast<int>(sample)) < 3277) continue;
        const long long n = static_cast<long long>(i / 2);
        if (n - lastLoud > MarkSampleRate / 2) marks.beeps.push_back(start + static_cast<double>(n) / MarkSampleRate);
        lastLoud = n;
    }
    return marks;
}

std::vector<double> SyncMarks::Offsets() const {
    if (flashes.size() != beeps.size()) return {};
    std::vector<double> offsets;
    for (std::size_t i = 0; i < flashes.size(); ++i) offsets.push_back(beeps[i] - flashes[i]);
    return offsets;
}

std::string SyncMarks::Text() const {
    std::string text = "flashes";
    for (double t : flashes) text += " " + Number(t);
    text += ", beeps";
    for (double t : beeps) text += " " + Number(t);
    text += ", offsets (ms)";
    for (double o : Offsets()) text += " " + std::to_string(std::lround(o * 1000));
    return text;
}

double WorstSyncDrift(const SyncMarks& source, const SyncMarks& disc) {
    const std::vector<double> a = source.Offsets(), b = disc.Offsets();
    if (a.empty() || a.size() != b.size()) return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(b[i] - a[i]));
    return worst;
}

}  // namespace kivo::test
