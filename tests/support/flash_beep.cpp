#include "support/flash_beep.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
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
// A file without such a stream gives none.
std::vector<std::string> ShownFrames(const std::vector<std::string>& argv) {
    std::string out;
    RunProgram(argv, &out);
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

std::string BeepSound(int sampleRate, double seconds, double delay) {
    const std::string phase = Number(FlashBeepEvery - FlashBeepFirst + delay);
    return "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t+" + phase + "\\," + Number(FlashBeepEvery) +
           ")\\,0.1)+0.004*(random(0)-0.5)':s=" + std::to_string(sampleRate) + ":d=" + Number(seconds);
}

SyncMarks FindSyncMarks(const std::string& file, bool frameClock) {
    SyncMarks marks;
    TempDir work;

    // The picture: the mean grey of each frame, with its time.
    bool bright = false;
    // setpts truncates to whole ticks: rounded here.
    const std::string gray =
        std::string(frameClock ? "setpts=N/FRAME_RATE/TB+0.5," : "") + "scale=32:24,format=gray,showinfo";
    for (const std::string& line : ShownFrames({"ffmpeg", "-hide_banner", "-nostats", "-v", "info", "-nostdin",
                                                "-copyts", "-i", file, "-map", "0:v:0", "-fps_mode", "passthrough",
                                                "-vf", gray, "-f", "null", "-"})) {
        double time = 0, mean = 0;
        if (!ShownNumber(line, " pts_time:", time) || !ShownNumber(line, " mean:[", mean)) continue;
        if (!marks.pictureStart) marks.pictureStart = time;
        const bool now = mean > 128;
        if (now && !bright) marks.flashes.push_back(time);
        bright = now;
    }

    // The sound, from its first frame's time on: a beep starts where a
    // sample is loud after half a second without one.
    const std::string raw = work.file("sound.raw");
    const std::vector<std::string> sound =
        ShownFrames({"ffmpeg",    "-hide_banner", "-nostats", "-v",    "info",
                     "-nostdin",  "-copyts",

                     "-i",        file,           "-map",     "0:a:0", "-af",
                     "ashowinfo", "-ac",          "1",        "-ar",   std::to_string(MarkSampleRate),
                     "-c:a",      "pcm_s16le",    "-f",       "s16le", raw});
    double start = 0;
    if (sound.empty() || !ShownNumber(sound.front(), " pts_time:", start)) return marks;
    marks.soundStart = start;
    // Each decoded frame's own time and its first sample's place in the raw
    // output: a sample is timed by its frame, as a player times it, so a
    // gap or an overlap where two streams were joined moves nothing after it.
    std::vector<std::pair<long long, double>> frames;
    long long samples = 0;
    for (const std::string& line : sound) {
        double time = 0, count = 0, rate = 0;
        if (!ShownNumber(line, " pts_time:", time) || !ShownNumber(line, " nb_samples:", count) ||
            !ShownNumber(line, " rate:", rate) || rate <= 0)
            continue;
        frames.push_back({samples, time});
        samples += std::llround(count * MarkSampleRate / rate);
    }
    const std::string bytes = ReadFile(raw);
    long long lastLoud = std::numeric_limits<int>::min();
    std::size_t frame = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, bytes.data() + i, 2);
        if (std::abs(static_cast<int>(sample)) < 3277) continue;
        const long long n = static_cast<long long>(i / 2);
        if (n - lastLoud > MarkSampleRate / 2) {
            while (frame + 1 < frames.size() && frames[frame + 1].first <= n) ++frame;
            const double t = frames.empty()
                                 ? start + static_cast<double>(n) / MarkSampleRate
                                 : frames[frame].second + static_cast<double>(n - frames[frame].first) / MarkSampleRate;
            marks.beeps.push_back(t);
        }
        lastLoud = n;
    }
    // A mark before the other stream starts has nothing to pair with.
    std::erase_if(marks.beeps, [&](double t) { return marks.pictureStart && t < *marks.pictureStart; });
    std::erase_if(marks.flashes, [&](double t) { return t < start; });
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

namespace {

// Sound and picture as inputs 0 and 1, each placed `delay` s late by
// -itsoffset; the sound ends at `soundEnd` (the picture's end when 0); the
// picture at `rate` frames per second.
std::vector<std::string> SyncSources(int sampleRate, double pictureDelay, double soundDelay,
                                     std::initializer_list<std::string> codecs, double soundEnd = 0,
                                     const std::string& rate = "25") {
    std::vector<std::string> args;
    if (soundDelay > 0) args.insert(args.end(), {"-itsoffset", Number(soundDelay)});
    args.insert(args.end(),
                {"-f", "lavfi", "-i", BeepSound(sampleRate, (soundEnd > 0 ? soundEnd : SyncClipSeconds) - soundDelay)});
    if (pictureDelay > 0) args.insert(args.end(), {"-itsoffset", Number(pictureDelay)});
    args.insert(args.end(), {"-f", "lavfi", "-i", FlashPicture("320x240", rate, SyncClipSeconds, pictureDelay), "-map",
                             "1:v", "-map", "0:a", "-fps_mode", "passthrough"});
    args.insert(args.end(), codecs);
    return args;
}

// WMV2 picture and WMA sound, as ffmpeg writes them.
std::string SyncWmv(const std::string& name, double pictureDelay, double soundDelay) {
    return MakeClip(name, SyncSources(44100, pictureDelay, soundDelay,
                                      {"-c:v", "wmv2", "-b:v", "1500k", "-c:a", "wmav2", "-b:a", "128k"}));
}

}  // namespace

namespace {

// Film frames of the flashing picture coded by mpeg2enc with 3:2 pulldown flags.
void MakePulldownFilm(TempDir& work, double seconds, const std::string& m2v) {
    const std::string y4m = work.file("film.y4m");
    std::string out;
    EXPECT_EQ(RunProgram({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                          FlashPicture("352x480", "24000/1001", seconds), "-pix_fmt", "yuv420p", "-f",
                          "yuv4mpegpipe", y4m},
                         &out),
              0)
        << out;
    // mpeg2enc reads its pictures from standard input only.
    const std::string bat = work.file("make.bat");
    WriteFile(bat, "\"/usr/bin/mpeg2enc\" -v 0 -f 8 -F 1 -p -a 2 -o \"" + m2v + "\" < \"" + y4m + "\"\r\n");
    EXPECT_EQ(RunProgram({BinDir() + "/kivobatch", bat}, &out), 0) << out;
}

// The clip `name` of the fixture folder, made by `make` in a work folder the
// first time. Renamed into place from the same disk: another test program
// may be making the same clip.
template <typename Make>
std::string CachedPulldownClip(const char* name, Make make) {
    namespace fs = std::filesystem;
    const fs::path target = fs::path(KIVO_FIXTURE_DIR) / name;
    if (fs::exists(target)) return target.string();
    fs::create_directories(target.parent_path());
    TempDir work;
    const std::string made = make(work);
    const std::string part = target.string() + ".part-" + std::to_string(::getpid());
    fs::copy_file(made, part);
    fs::rename(part, target);
    return target.string();
}

}  // namespace

std::string PulldownFilmPs() {
    return CachedPulldownClip("sync_pulldown_film.mpg", [](TempDir& work) {
        const std::string m2v = work.file("film.m2v"), mp2 = work.file("sound.mp2"), ps = work.file("film.mpg");
        std::string out;
        MakePulldownFilm(work, SyncClipSeconds, m2v);
        EXPECT_EQ(RunProgram({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                              BeepSound(48000, SyncClipSeconds), "-c:a", "mp2", "-b:a", "192k", mp2},
                             &out),
                  0)
            << out;
        EXPECT_EQ(RunProgram({"mplex", "-v", "0", "-f", "8", "-o", ps, m2v, mp2}, &out), 0) << out;
        return ps;
    });
}

std::string PulldownFilmEs() {
    return CachedPulldownClip("pulldown_film_10s.m2v", [](TempDir& work) {
        const std::string m2v = work.file("film.m2v");
        MakePulldownFilm(work, PulldownFilmEsSeconds, m2v);
        return m2v;
    });
}

std::string PlainWmv() { return SyncWmv("sync_plain.wmv", 0, 0); }
std::string LatePictureWmv() { return SyncWmv("sync_late_picture.wmv", 0.5, 0); }
std::string LateSoundWmv() { return SyncWmv("sync_late_sound.wmv", 0, 0.5); }

std::string PlainAvi() {
    return MakeClip("sync_plain.avi",
                    SyncSources(44100, 0, 0, {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame", "-b:a", "128k"}));
}

namespace {

// Writes `value` as `count` little-endian bytes at `offset` into the data of
// the sound's stream header ("strh") or of the format ("strf") after it.
void PatchSoundHeader(std::string& avi, const char* chunk, std::size_t offset, std::uint32_t value, int count) {
    std::size_t at = avi.find("strh");
    while (at != std::string::npos && avi.compare(at + 8, 4, "auds") != 0) at = avi.find("strh", at + 4);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return;
    at = avi.find(chunk, at);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return;
    for (int i = 0; i < count; ++i) avi[at + 8 + offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::string DamagedMp3Avi() {
    return MakeDerivedClip("sync_mp3_damaged_at_2_4s.avi", {PlainAvi()}, [](const std::vector<std::string>& b) {
        std::string avi = b[0];
        // The sound's chunks in the movie list, not the index's entries for them.
        const std::size_t index = avi.rfind("idx1");
        std::vector<std::size_t> chunks;
        for (std::size_t at = avi.find("01wb"); at != std::string::npos && at < index; at = avi.find("01wb", at + 4))
            chunks.push_back(at);
        // The frames at 2 and 4 s (1152 samples each at 44.1 kHz).
        for (const std::size_t frame : {2 * 44100 / 1152, 4 * 44100 / 1152}) {
            EXPECT_GT(chunks.size(), frame);
            if (chunks.size() > frame) avi.replace(chunks[frame] + 8, 40, std::string(40, '\x5a'));
        }
        return avi;
    });
}

std::string DamagedPacketWmv() {
    const std::string wmv = PlainWmv();
    // The file's packets that start the sound after 2 and 4 s.
    std::string out;
    RunProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pts_time,pos", "-of",
                "csv=p=0", wmv},
               &out);
    std::vector<std::size_t> damaged;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const double t = std::stod(line.substr(0, comma));
        if ((damaged.empty() && t >= 2.0) || (damaged.size() == 1 && t >= 4.0))
            damaged.push_back(std::stoul(line.substr(comma + 1)));
    }
    EXPECT_EQ(damaged.size(), 2u) << out;
    return MakeDerivedClip("sync_wmv_damaged_at_2_4s.wmv", {wmv}, [damaged](const std::vector<std::string>& b) {
        std::string bytes = b[0];
        for (const std::size_t at : damaged)
            if (at + 30 < bytes.size()) bytes.replace(at, 30, std::string(30, '\x5a'));
        return bytes;
    });
}

std::string VbrMp3CbrHeaderAvi() {
    const std::string vbr = MakeClip(
        "sync_vbr_mp3.avi", SyncSources(44100, 0, 0, {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame", "-q:a", "4"}));
    return MakeDerivedClip("sync_vbr_mp3_cbr_header.avi", {vbr}, [](const std::vector<std::string>& b) {
        std::string avi = b[0];
        // 128 kbit/s counted in bytes: scale 1, rate 16000 bytes a second,
        // sample size 1 in the stream header; the same rate and a block of
        // one byte in the format.
        PatchSoundHeader(avi, "strh", 20, 1, 4);
        PatchSoundHeader(avi, "strh", 24, 16000, 4);
        PatchSoundHeader(avi, "strh", 44, 1, 4);
        PatchSoundHeader(avi, "strf", 8, 16000, 4);
        PatchSoundHeader(avi, "strf", 12, 1, 2);
        return avi;
    });
}

std::string ShortSoundAvi() {
    return MakeClip("sync_short_sound.avi",
                    SyncSources(44100, 0, 0, {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame", "-b:a", "128k"},
                                ShortSoundSeconds));
}

std::string ShortSoundAc3Avi() {
    return MakeClip(
        "sync_short_sound_ac3.avi",
        SyncSources(48000, 0, 0, {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "ac3", "-b:a", "192k"}, ShortSoundSeconds));
}

std::string ShortSoundWmv() {
    return MakeClip("sync_short_sound.wmv",
                    SyncSources(44100, 0, 0, {"-c:v", "wmv2", "-b:v", "1500k", "-c:a", "wmav2", "-b:a", "128k"},
                                ShortSoundSeconds));
}

std::string HeldFirstFrameAvi() {
    return MakeClip("sync_held_first_frame.avi",
                    SyncSources(44100, 0.5, 0, {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame", "-b:a", "128k"}));
}

namespace {

// An AVI made without a gap, then the stream of `type` ("vids" or "auds")
// moved `count` of its units on (frames, or the blocks of its sound) by its
// stream header's dwStart (little-endian, after type, handler, flags,
// priority, language, initial frames, scale and rate).
std::string StartedLater(const std::string& name, const std::vector<std::string>& args, const char* type,
                         unsigned char count) {
    const std::string base = MakeClip(name + "_base.avi", args);
    return MakeDerivedClip(name + ".avi", {base}, [type, count](const std::vector<std::string>& bytes) {
        std::string avi = bytes[0];
        std::size_t at = avi.find("strh");
        while (at != std::string::npos && avi.compare(at + 8, 4, type) != 0) at = avi.find("strh", at + 4);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) avi.replace(at + 8 + 28, 4, std::string(1, static_cast<char>(count)) + std::string(3, '\0'));
        return avi;
    });
}

// The picture from frame `first` of 25 a second (12: 0.48 s).
std::string PictureFromFrame(const std::string& name, unsigned char first, int sampleRate,
                             std::initializer_list<std::string> sound) {
    std::vector<std::string> args = {"-f",   "lavfi", "-i",   BeepSound(sampleRate, SyncClipSeconds),
                                     "-f",   "lavfi", "-i",   FlashPicture("320x240", "25", SyncClipSeconds, first / 25.0),
                                     "-map", "1:v",   "-map", "0:a",
                                     "-c:v", "mpeg4", "-q:v", "4"};
    args.insert(args.end(), sound);
    return StartedLater(name, args, "vids", first);
}

}  // namespace

std::string LatePictureAvi() {
    return PictureFromFrame("sync_picture_frame12", 12, 44100, {"-c:a", "libmp3lame", "-b:a", "128k"});
}

std::string LatePictureAc3Avi() {
    return PictureFromFrame("sync_ac3_picture_frame12", 12, 48000, {"-c:a", "ac3", "-b:a", "192k"});
}

std::string LatePicture2sAc3Avi() {
    return PictureFromFrame("sync_ac3_picture_frame50", 50, 48000, {"-c:a", "ac3", "-b:a", "192k"});
}

std::string LateSoundFilmAc3Avi() {
    // The AVI counts AC3 in blocks of 1536 samples: 64 of them at 48 kHz.
    constexpr unsigned char Blocks = 64;
    const double delay = Blocks * 1536.0 / 48000;
    return StartedLater("sync_ac3_film_sound_block64",
                        {"-f", "lavfi", "-i", BeepSound(48000, SyncClipSeconds - delay, delay), "-f", "lavfi", "-i",
                         FlashPicture("320x240", "24000/1001", SyncClipSeconds), "-map", "1:v", "-map", "0:a", "-c:v",
                         "mpeg4", "-q:v", "4", "-c:a", "ac3", "-b:a", "192k"},
                        "auds", Blocks);
}

std::string Ac3At44kAvi() {
    return MakeClip(
        "sync_ac3_44k.avi",
        SyncSources(44100, 0, 0, {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "ac3", "-b:a", "192k", "-ar", "44100"}));
}

std::string ReorderedAvi(const std::string& codec, const std::string& rate, const std::string& sound) {
    std::string name = "sync_" + codec + "_bf2_" + rate + "_" + sound + ".avi";
    for (char& c : name)
        if (c == '/') c = '-';
    std::vector<std::string> args =
        SyncSources(48000, 0, 0, {"-c:v", codec, "-bf", "2", "-g", "48", "-c:a", sound, "-b:a", "192k"}, 0, rate);
    if (codec == "libx264") args.insert(args.end(), {"-preset", "veryfast", "-crf", "20"});
    else args.insert(args.end(), {"-q:v", "4", "-vtag", "DX50"});
    return MakeClip(name, args);
}

double WorstSyncDrift(const SyncMarks& source, const SyncMarks& disc) {
    const std::vector<double> a = source.Offsets(), b = disc.Offsets();
    if (a.empty() || a.size() != b.size()) return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(b[i] - a[i]));
    return worst;
}

}  // namespace kivo::test
