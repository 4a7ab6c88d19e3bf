#pragma once
// Lip-sync measurement: movies whose picture flashes white and whose sound
// beeps at the same moments, every 2 s, and the offset of each beep to its
// flash read back from a file (a source movie, a disc's VOB, or what a script
// serves) on the file's own clock, the container timestamps a player goes
// by. What an encoder reads of a script counts from its first frame or
// sample instead: subtract pictureStart and soundStart.
#include <optional>
#include <string>
#include <vector>

namespace kivo::test {

// A flash and a beep start at 1 s, 3 s, 5 s, ... of the movie's time.
inline constexpr double FlashBeepFirst = 1.0;
inline constexpr double FlashBeepEvery = 2.0;

// lavfi source of the picture: a dim, grainy scene with a moving shape,
// flashing white for 0.12 s at each mark. `delay` is the time the picture
// starts after the sound (so that its flashes still fall on the marks when
// the stream is placed `delay` late, by -itsoffset).
std::string FlashPicture(const std::string& size, const std::string& rate, double seconds, double delay = 0);
// lavfi source of the sound: a faint hiss with a 1 kHz beep of 0.1 s at each
// mark; `delay` as for the picture.
std::string BeepSound(int sampleRate, double seconds, double delay = 0);

struct SyncMarks {
    std::vector<double> flashes;  // the first bright frame of each flash, s
    // the first loud sample of each beep, s, timed from the decoded frame
    // that holds it (where joined streams start their clock again, so does this)
    std::vector<double> beeps;
    std::optional<double> pictureStart, soundStart;  // the first frame's and the first sample's time, s
    // (Marks before the other stream starts are left out.)
    // Beep minus flash for each pair, in order (positive: the sound is late);
    // empty when the counts differ.
    std::vector<double> Offsets() const;
    std::string Text() const;
};

// Movies of the kinds that go out of step, made once per build tree like
// MakeClip's (SyncClipSeconds long, marks at 1, 3 and 5 s):
inline constexpr double SyncClipSeconds = 7;
// the usual NTSC film DVD: 23.976 film frames coded with 3:2 pulldown flags
// by mpeg2enc, multiplexed by mplex with MP2 sound;
std::string PulldownFilmPs();
// the same picture alone as an elementary stream, PulldownFilmEsSeconds of
// film frames: long enough that the movie-information library guesses its
// length rather than counting it;
inline constexpr double PulldownFilmEsSeconds = 10;
std::string PulldownFilmEs();
// an AVI (MPEG-4 and MP3) in step from its start;
std::string PlainAvi();
// an AVI (MP3, or 48 kHz AC3) and a WMV whose sound ends at
// ShortSoundSeconds, after the second beep, where their picture goes on to the end;
inline constexpr double ShortSoundSeconds = 4;
std::string ShortSoundAvi();
std::string ShortSoundAc3Avi();
std::string ShortSoundWmv();
// a WMV as ffmpeg makes it (its sound starts a little after its picture),
// one whose picture starts 0.5 s after its sound, and one whose sound
// starts 0.5 s after its picture;
std::string PlainWmv();
std::string LatePictureWmv();
std::string LateSoundWmv();
// the plain AVI with an MP3 frame before each of its last two marks damaged
// (its first bytes overwritten), which the decoder skips: the frames after it
// keep their times, so the movie plays in step after it; and the same
// movie's sound as variable-rate MP3 behind a constant-rate header, as old
// muxers wrote it, which times the sound by its byte count, falsely;
std::string DamagedMp3Avi();
std::string VbrMp3CbrHeaderAvi();
// the plain WMV with the file packets that carry its sound at 2 and 4 s
// damaged at their start: the reader loses them, and the sound after them
// keeps its times;
std::string DamagedPacketWmv();
// an AVI whose picture's stream header says it starts at frame 12 (0.48 s),
// and one made by ffmpeg from a picture 0.5 s late, which holds its first
// frame over empty chunks instead (in step as it is);
std::string HeldFirstFrameAvi();
std::string LatePictureAvi();
// the same with AC3 sound (which the run copies out of the movie), the same
// whose picture starts at frame 50 (2 s; marks at 3 and 5 s), and a 23.976
// one whose AC3 sound starts 2.048 s after its picture (its stream header
// says so; marks at 3 and 5 s);
std::string LatePictureAc3Avi();
std::string LatePicture2sAc3Avi();
std::string LateSoundFilmAc3Avi();
// an AVI with AC3 sound at 44.1 kHz, which DVD-Video cannot carry;
std::string Ac3At44kAvi();
// an AVI whose pictures are stored out of the order they are shown in
// (B-frames, two in a row), as x264 ("libx264") or a DivX-like MPEG-4
// encoder ("mpeg4") writes them at `rate` ("24000/1001", "25", "30000/1001"),
// with `sound` ("ac3", "libmp3lame"): the decoder hands out its first picture
// a frame or two late and stamps it with the time of the packet it was given then.
std::string ReorderedAvi(const std::string& codec, const std::string& rate, const std::string& sound);

// Decodes the first picture and sound streams of `file` and finds the marks.
// With `frameClock`, picture n is timed n / rate from 0, as an AVI frame
// clock places it (for a movie whose picture starts at 0), not by the
// times the decoder gives its pictures.
SyncMarks FindSyncMarks(const std::string& file, bool frameClock = false);

// The largest difference between the disc's offsets and the source's, s;
// a huge value when either lacks marks or their counts differ.
double WorstSyncDrift(const SyncMarks& source, const SyncMarks& disc);

}  // namespace kivo::test
