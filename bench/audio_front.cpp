// Audio script through the ffmpeg front: the script the audio stage writes
// for a 6-channel AC3 movie, encoded to AC3 through the front, against the
// equivalent plain ffmpeg command line on the same file.
//
// Goal: the front takes at most 1.05 times ffmpeg's time.
//
// The 10-minute sound is made once with ffmpeg and kept beside this program.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using kivo::bench::BenchFolder;
using kivo::bench::Run;

// Returns true at once when the file is already there, without looking at its contents, so a
// change to the tones or filters below takes effect only after the old file is deleted.
bool MakeSound(const std::string& path) {
    if (fs::exists(path)) return true;
    std::printf("making %s (10 minutes, 6 channels)...\n", path.c_str());
    // Without the flush, output sent to a pipe or file would hold this notice back until after the
    // long encode.
    std::fflush(stdout);
    // Encoding goes to a side name and is renamed at the end, so an interrupted run can't leave a
    // half-made sound that the next run would accept. The name still ends in .ac3 because ffmpeg
    // picks the container from it.
    const std::string part = path + ".part.ac3";
    std::vector<std::string> args = {"ffmpeg", "-y", "-v", "error", "-nostdin"};
    const char* tones[] = {"440", "550", "660", "60", "880", "990"};
    // Input order matters: the six tones become inputs 0 to 5, and the noise added after them is
    // input 6, which the filter graph splits and mixes into each tone.
    for (const char* hz : tones)
        args.insert(args.end(), {"-f", "lavfi", "-i", std::string("sine=frequency=") + hz + ":duration=600"});
    args.insert(args.end(), {"-f", "lavfi", "-i", "anoisesrc=duration=600:amplitude=0.05:sample_rate=48000"});
    args.insert(args.end(), {"-filter_complex",
                             "[6]asplit=6[n0][n1][n2][n3][n4][n5];[0][n0]amix[c0];[1][n1]amix[c1];[2][n2]amix[c2];"
                             "[3][n3]amix[c3];[4][n4]amix[c4];[5][n5]amix[c5];"
                             "[c0][c1][c2][c3][c4][c5]join=inputs=6:channel_layout=5.1(side)[a]",
                             "-map", "[a]", "-c:a", "ac3", "-b:a", "448k", part});
    if (!Run(args)) return false;
    fs::rename(part, path);
    return true;
}

// Wall time of one command, process start included. A failure gives -1, which a steady clock can't
// produce as a real duration.
double SecondsOf(const std::vector<std::string>& argv) {
    const auto start = Clock::now();
    if (!Run(argv)) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const std::string folder = BenchFolder();
    const std::string sound = folder + "audio_6ch_10min.ac3";
    if (!MakeSound(sound)) return 1;
    const std::string script = folder + "audio_6ch_10min_AUDIO.AVS";
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the front opens it.
    std::ofstream(script, std::ios::binary) << "###############################################\r\n"
                                               "###### KIVO script for AUDIO transcoding ######\r\n"
                                               "## All the correct codecs must be installed ###\r\n"
                                               "###############################################\r\n"
                                               "loadplugin(\"/opt/kivo/avisynth plugins/nicaudio.dll\")\r\n"
                                               "nicac3source(\""
                                            << sound
                                            << "\", channels=6, drc=0 )\r\n"
                                               "getchannel(1, 3, 2, 5, 6, 4)\r\n"
                                               "ssrc(48000)\r\n";
    // What the script asks for, said to ffmpeg directly.
    const std::vector<std::string> plain = {
        "ffmpeg", "-y",  "-v",  "error",           "-nostdin", "-drc_scale", "0",
        "-i",     sound, "-af", "aresample=48000", "-ab",      "384k",       folder + "bench_plain.ac3"};
    // Only the bit rate is repeated here; drc=0 and the 48000 Hz resampling come from the script.
    const std::vector<std::string> front = {
        kivo::test::BinDir() + "/ffmpeg", "-y", "-v", "error", "-nostdin", "-i", script, "-ab", "384k",
        folder + "bench_front.ac3"};
    // Larger than any real run, so the first round replaces both.
    double plainTime = 1e9, frontTime = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double p = SecondsOf(plain);
        const double f = SecondsOf(front);
        // Checked before the minimum is taken, or a failed run's -1 would become the best time.
        if (p < 0 || f < 0) return 1;
        plainTime = std::min(plainTime, p);
        frontTime = std::min(frontTime, f);
    }
    std::printf("10-minute 6-channel AC3 to AC3 384 kbps\n");
    std::printf("plain ffmpeg   : %6.2f s\n", plainTime);
    std::printf("through front  : %6.2f s  %.3fx (goal <= 1.05)\n", frontTime, frontTime / plainTime);
    // With plain at 10.00 s the limit is 10.50 s, so 10.40 s prints 1.040x and meets the goal. A
    // missed goal still exits with 0; 1 means a command failed.
    std::printf("%s\n", frontTime <= plainTime * 1.05 ? "goal met" : "goal NOT met");
    return 0;
}
