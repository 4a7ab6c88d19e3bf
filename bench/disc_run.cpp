// A whole run of the program against the same conversion done by hand, side
// by side in one run: two 5-minute movies (25 fps, 720x576, MPEG-4 and MP3
// in AVI, each with an SRT beside it) become a DVD folder with selectable
// subtitles, no menu and no image.
//
// The program: the movies added as "+" adds them (their field analyses are
// left to end first, as they do while the user sets the options), then
// "Encode", the window's 500 ms timer driving the stages, until "ALL DONE!".
// By hand: for each movie ffmpeg -target pal-dvd at the program's planned
// bitrate with the same two passes, the sound as the same AC3, mplex, spumux
// with the SRT, then dvdauthor; run at the program's tools' idle priority.
//
// Goal: the program takes at most 1.10 times as long, beyond the fixed
// latency of its tick (half a second for every stage the run passes). Each
// side runs twice (or as often as the first argument asks), interleaved,
// and its faster run counts.
//
// The movies are made once with ffmpeg and kept beside this program.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/analyzer_slots.h"
#include "bench_support.h"
#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "engine/start_and_cancel.h"
#include "foundation/window_bridge.h"
#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/movie_loading.h"
#include "jobs/program_state.h"
#include "jobs/settings_records.h"
#include "menu/menu_layout.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "ui/main_window.h"
#include "ui/wait_box.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using kivo::bench::BenchFolder;
using kivo::bench::Run;

constexpr int MovieSeconds = 300;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool MakeMovie(const std::string& path, int variant) {
    if (fs::exists(path)) return true;
    std::printf("making %s (5 minutes)...\n", path.c_str());
    std::fflush(stdout);
    const std::string part = path + ".part.avi";
    const std::string seconds = std::to_string(MovieSeconds);
    if (!Run({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
              "testsrc2=size=720x576:rate=25:duration=" + seconds, "-f", "lavfi", "-i",
              "sine=frequency=" + std::to_string(440 + 110 * variant) + ":duration=" + seconds, "-vf",
              "gblur=sigma=1,noise=alls=4:allf=t", "-c:v", "mpeg4", "-q:v", "3", "-g", "25", "-c:a", "libmp3lame",
              "-b:a", "128k", "-ac", "2", part}))
        return false;
    fs::rename(part, path);
    return true;
}

// A subtitle every 10 seconds, shown for 4.
void WriteSrt(const std::string& path) {
    std::string text;
    for (int i = 0; i * 10 + 5 < MovieSeconds; ++i) {
        auto at = [](int s) {
            char t[40];
            std::snprintf(t, sizeof t, "%02d:%02d:%02d,000", s / 3600, s / 60 % 60, s % 60);
            return std::string(t);
        };
        text += std::to_string(i + 1) + "\r\n" + at(i * 10 + 1) + " --> " + at(i * 10 + 5) + "\r\nLine number " +
                std::to_string(i + 1) + "\r\n\r\n";
    }
    kivo::test::WriteFile(path, text);
}

const char* const StageNames[] = {"esStart", "esSubs", "esWaitSubs", "esDispatch", "esIndex", "esWaitIndex",
                                   "esVideo", "esWaitVideo", "esDemux", "esWaitDemux", "esAudio", "esWaitAudio",
                                   "esMux", "esWaitMux", "esSubMux", "esWaitSubMux", "esNextMovie", "esMenu",
                                   "esAuthor", "esWaitAuthor", "esIso", "esWaitIso", "esFinish"};

// The program's run; returns its seconds, the stages it passed and the
// seconds it spent in each.
double ProgramRun(const std::vector<std::string>& movies, const std::string& program, const std::string& out,
                  int& stages, int& kbps, std::vector<double>& inStage) {
    using namespace kivo;
    ResetProgramState();
    SetProgramFolderForTesting(program);
    SetStartupDefaults();
    // What the hand conversion does too: no noise reduction.
    VideoSettings().noiseReduction = false;
    Options().noiseReduction = false;
    PathSettings().outputFolder = out;
    InitMenuLayout(MenuLayout(), true);
    InstallStageBodies();
    TfrmMessageNoButton waitBox;
    TForm1 form;
    SetWindow(&form);
    for (const std::string& m : movies) AddMovie(m, m, true);
    while (RunningAnalyzers > 0) QApplication::processEvents(QEventLoop::AllEvents, 50);
    kbps = VideoSettings().videoKbps;

    stages = 0;
    inStage.assign(std::size(StageNames), 0.0);
    std::uint8_t last = 0xFF;
    auto since = Clock::now();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (RunActive() && Encoding().stage != last) {
            if (last < inStage.size()) inStage[last] += Since(since);
            since = Clock::now();
            last = Encoding().stage;
            ++stages;
        }
    });
    watch.start(5);
    const auto start = Clock::now();
    btnEncodeClick();
    while (RunActive()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const double seconds = Since(start);
    watch.stop();
    if (last < inStage.size()) inStage[last] += Since(since);
    const std::string log = form.logPage.Memo1->toPlainText().toStdString();
    SetWindow(nullptr);
    SetProgramFolderForTesting("");
    if (log.find("ALL DONE!") == std::string::npos) {
        std::fprintf(stderr, "the program's run failed:\n%s\n", log.c_str());
        return -1;
    }
    return seconds;
}

std::vector<std::string> Idle(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"nice", "-n", "19"});
    return argv;
}

// The same conversion by hand.
double HandRun(const std::vector<std::string>& movies, const std::string& out, int kbps) {
    const auto start = Clock::now();
    std::vector<std::string> streams;
    for (const std::string& movie : movies) {
        const std::string base = out + fs::path(movie).stem().string();
        for (int pass = 1; pass <= 2; ++pass) {
            std::vector<std::string> args = {"ffmpeg", "-y", "-v", "error", "-nostdin", "-i", movie, "-an", "-target",
                                             "pal-dvd", "-s", "704x576", "-aspect", "4:3", "-b:v",
                                             std::to_string(kbps) + "k", "-maxrate", "8000k", "-pass",
                                             std::to_string(pass), "-passlogfile", base};
            // The first pass through the same muxer: the null one times the
            // frames its own way and can leave the log a frame short.
            args.insert(args.end(), {"-f", "mpeg2video", pass == 1 ? "/dev/null" : base + ".m2v"});
            if (!Run(Idle(args))) return -1;
        }
        if (!Run(Idle({"ffmpeg", "-y", "-v", "error", "-nostdin", "-i", movie, "-vn", "-c:a", "ac3", "-b:a", "160k",
                       "-ar", "48000", base + ".ac3"})))
            return -1;
        if (!Run(Idle({"mplex", "-v", "0", "-f", "8", "-o", base + ".mpg", base + ".m2v", base + ".ac3"}))) return -1;
        kivo::test::WriteFile(base + ".xml", "<subpictures>\r\n  <stream>\r\n    <textsub filename=\"" +
                                                 fs::path(movie).replace_extension(".srt").string() +
                                                 "\" fontsize=\"28\" />\r\n  </stream>\r\n</subpictures>\r\n");
        // spumux reads the stream on its standard input and writes the new one to its output.
        if (!Run(Idle({"sh", "-c", "VIDEO_FORMAT=PAL spumux -s 0 \"$1\" < \"$2\" > \"$3\"", "spumux", base + ".xml",
                       base + ".mpg", base + "_subs.mpg"})))
            return -1;
        streams.push_back(base + "_subs.mpg");
    }
    for (const std::string& s : streams)
        if (!Run(Idle({"env", "VIDEO_FORMAT=PAL", "dvdauthor", "-o", out + "DVD", "-t", s}))) return -1;
    if (!Run(Idle({"env", "VIDEO_FORMAT=PAL", "dvdauthor", "-o", out + "DVD", "-T"}))) return -1;
    return Since(start);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::string folder = BenchFolder();
    std::vector<std::string> movies;
    for (int i = 0; i < 2; ++i) {
        const std::string movie = folder + "disc_run_movie" + std::to_string(i + 1) + ".avi";
        if (!MakeMovie(movie, i)) return 1;
        WriteSrt(fs::path(movie).replace_extension(".srt").string());
        movies.push_back(movie);
    }

    // The program folder of the run: the stand-ins of the build, its own
    // field database and settings.
    const std::string program = folder + "disc_run_program/";
    const std::string programOut = folder + "disc_run_out/";
    const std::string handOut = folder + "disc_run_hand/";
    fs::remove_all(program);
    fs::create_directories(program);
    for (const char* f : {"dgindex", "quenc", "ffmpeg", "notepad", "kivobatch", "kivo_pal.mpg", "kivo_ntsc.mpg",
                          "TemplateECL.ECL", "Template270.ECL"})
        fs::create_symlink(kivo::test::BinDir() + "/" + f, program + f);

    // Each side twice (or as often as the first argument says), interleaved,
    // the faster run counting: the machine is shared.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    int stages = 0, kbps = 0;
    std::vector<double> inStage;
    double programSeconds = 1e9, handSeconds = 1e9;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& f : {programOut, handOut}) {
            fs::remove_all(f);
            fs::create_directories(f);
        }
        int roundStages = 0;
        std::vector<double> roundInStage;
        const double p = ProgramRun(movies, program, programOut, roundStages, kbps, roundInStage);
        if (p < 0) return 1;
        const double h = HandRun(movies, handOut, kbps);
        if (h < 0) return 1;
        std::printf("round %d: the program %.1f s, by hand %.1f s; the program by stage:", round + 1, p, h);
        for (std::size_t i = 0; i < roundInStage.size(); ++i)
            if (roundInStage[i] >= 1) std::printf(" %s %.1f", StageNames[i], roundInStage[i]);
        std::printf("\n");
        std::fflush(stdout);
        if (p < programSeconds) {
            programSeconds = p;
            stages = roundStages;
            inStage = roundInStage;
        }
        handSeconds = std::min(handSeconds, h);
    }

    const double latency = 0.5 * stages;
    const double ratio = (programSeconds - latency) / handSeconds;
    std::printf("two 5-minute movies, %d kbps, 2 passes, AC3 160 kbps, selectable subtitles, no menu\n", kbps);
    std::printf("by hand (ffmpeg -target pal-dvd, mplex, spumux, dvdauthor) : %7.1f s\n", handSeconds);
    std::printf("the program                                                : %7.1f s\n", programSeconds);
    std::printf("  of which the tick's latency (%d stages x 0.5 s)          : %7.1f s\n", stages, latency);
    std::printf("ratio beyond the tick's latency: %.3fx (goal <= 1.10): %s\n", ratio,
                ratio <= 1.10 ? "goal met" : "goal NOT met");
    return 0;
}
