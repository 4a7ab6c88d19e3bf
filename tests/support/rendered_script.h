#pragma once
// Running a script through the frame server into a file, and reading back
// what came out: the stream's properties by ffprobe, pictures by the movie
// reader, sound as float samples from a WAV file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "framesrv/ffmpeg_runner.h"
#include "framesrv/movie_reader.h"
#include "framesrv/served_script.h"
#include "support/fixtures.h"

namespace kivo::test {

// Serves the script and lets the real ffmpeg write its output: the picture
// as lossless FFV1 in Matroska (which keeps the field order), the sound as
// float WAV. Returns ffmpeg's exit status.
inline int RenderScript(const std::string& script, const std::string& output,
                        framesrv::ServedScript* servedOut = nullptr) {
    const framesrv::ServedScript served = framesrv::ServeScript(script);
    std::vector<std::string> args = {"-y", "-v", "error"};
    const std::vector<std::string> in = served.InputArguments();
    args.insert(args.end(), in.begin(), in.end());
    const std::vector<std::string> map = served.MapArguments();
    args.insert(args.end(), map.begin(), map.end());
    if (served.video) args.insert(args.end(), {"-c:v", "ffv1"});
    if (served.audio) args.insert(args.end(), {"-c:a", "pcm_f32le"});
    args.push_back(output);
    std::string errors;
    const int rc = framesrv::RunFfmpeg(args, nullptr, &errors);
    EXPECT_EQ(rc, 0) << errors;
    if (servedOut) *servedOut = served;
    return rc;
}

// ffprobe's key=value lines for the first stream of the kind ("v" or "a"),
// packets counted (one a frame for the lossless codecs).
inline std::map<std::string, std::string> ProbeStream(const std::string& file, const std::string& kind = "v") {
    std::string out;
    RunProgram({"ffprobe", "-v", "error", "-count_packets", "-select_streams", kind + ":0", "-show_entries",
                "stream=codec_name,width,height,r_frame_rate,field_order,nb_read_packets,sample_rate,channels,"
                "channel_layout,display_aspect_ratio:format=duration",
                "-of", "default=noprint_wrappers=1", file},
               &out);
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && !values.count(line.substr(0, eq)))
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

inline long long FrameCount(const std::string& file) {
    const auto v = ProbeStream(file);
    return v.count("nb_read_packets") ? std::stoll(v.at("nb_read_packets")) : -1;
}

// The pictures of a rendered file.
class Pictures {
public:
    explicit Pictures(const std::string& file) {
        std::string error;
        reader_ = framesrv::MovieReader::Open(file, error);
        EXPECT_TRUE(reader_) << error;
    }
    framesrv::Picture At(uint32_t index) {
        framesrv::Picture p;
        std::string error;
        if (reader_) {
            EXPECT_TRUE(reader_->ReadFrame(index, p, error)) << error;
        }
        return p;
    }

private:
    std::unique_ptr<framesrv::MovieReader> reader_;
};

// Mean luma of rows [top, bottom) over the whole width.
inline double MeanLuma(const framesrv::Picture& p, int top, int bottom) {
    double sum = 0;
    long count = 0;
    for (int y = std::max(0, top); y < std::min(bottom, p.height()); ++y)
        for (int x = 0; x < p.width(); ++x, ++count) sum += p.y.row(y)[x];
    return count ? sum / static_cast<double>(count) : 0;
}

// Samples of a float WAV (as the renderer writes it), by channel.
struct Sound {
    int sampleRate = 0;
    std::vector<std::string> channels;  // ffmpeg's names from the channel mask
    std::vector<std::vector<float>> samples;
    double Seconds() const { return samples.empty() || sampleRate == 0 ? 0 : double(samples[0].size()) / sampleRate; }
    double Peak() const {
        double peak = 0;
        for (const auto& ch : samples)
            for (float s : ch) peak = std::max(peak, double(std::fabs(s)));
        return peak;
    }
    // Strength of one frequency in a channel (Goertzel), over `from` to `to` seconds.
    double Tone(size_t channel, double hz, double from = 0, double to = 1e9) const {
        const auto& x = samples[channel];
        const size_t a = std::min(x.size(), size_t(from * sampleRate));
        const size_t b = std::min(x.size(), size_t(to * sampleRate));
        const double w = 2 * std::numbers::pi * hz / sampleRate;
        double s1 = 0, s2 = 0;
        for (size_t i = a; i < b; ++i) {
            const double s = x[i] + 2 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
        return b > a ? std::sqrt(std::max(0.0, power)) / double(b - a) : 0;
    }
    double Rms(size_t channel, double from, double to) const {
        const auto& x = samples[channel];
        const size_t a = std::min(x.size(), size_t(from * sampleRate));
        const size_t b = std::min(x.size(), size_t(to * sampleRate));
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(x[i]) * x[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }
    int Index(const std::string& name) const {
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i] == name) return int(i);
        return -1;
    }
};

// Reads a WAV file of 32-bit float or 16-bit samples; the channel names come
// from the extensible header's mask (FL, FR, FC, LFE, BL, BR, FLC, FRC, BC,
// SL, SR), else the usual stereo or mono names.
inline Sound ReadWav(const std::string& file) {
    const std::string bytes = ReadFile(file);
    Sound sound;
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) {
        ADD_FAILURE() << file << " is no WAV file";
        return sound;
    }
    int format = 0, channels = 0, bits = 0;
    uint32_t mask = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (id == "fmt ") {
            format = u16(body);
            channels = u16(body + 2);
            sound.sampleRate = int(u32(body + 4));
            bits = u16(body + 14);
            if (format == 0xFFFE && size >= 40) {
                mask = u32(body + 20);
                format = u16(body + 24);
            }
        } else if (id == "data") {
            const size_t bytesPer = size_t(bits / 8);
            const size_t frames = std::min<size_t>(size, bytes.size() - body) / (bytesPer * size_t(channels));
            sound.samples.assign(size_t(channels), std::vector<float>(frames));
            for (size_t f = 0; f < frames; ++f)
                for (size_t c = 0; c < size_t(channels); ++c) {
                    const size_t p = body + (f * size_t(channels) + c) * bytesPer;
                    float v = 0;
                    if (format == 3 && bits == 32) {
                        const uint32_t raw = u32(p);
                        std::memcpy(&v, &raw, 4);
                    } else if (bits == 16) {
                        v = float(int16_t(u16(p))) / 32768.0f;
                    }
                    sound.samples[c][f] = v;
                }
        }
        at = body + size + (size & 1);
    }
    static const char* names[] = {"FL", "FR", "FC", "LFE", "BL", "BR", "FLC", "FRC", "BC", "SL", "SR"};
    for (int bit = 0; bit < 11; ++bit)
        if (mask & (1u << bit)) sound.channels.push_back(names[bit]);
    if (mask == 0)
        sound.channels = channels == 1 ? std::vector<std::string>{"FC"} : std::vector<std::string>{"FL", "FR"};
    return sound;
}

// Decodes any sound file to a float WAV in `dir` and reads it.
inline Sound DecodeSound(const std::string& file, const std::string& wav) {
    std::string out;
    const int rc = RunProgram({"ffmpeg", "-y", "-v", "error", "-nostdin", "-i", file, "-c:a", "pcm_f32le", wav}, &out);
    EXPECT_EQ(rc, 0) << out;
    return ReadWav(wav);
}

}  // namespace kivo::test
