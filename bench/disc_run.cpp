// A whole run of the program against the same conversion done by hand, side
// by side in one run: three movies (25 fps, 720x576, MPEG-4 and MP3 in AVI,
// each with an SRT beside it, 20 minutes each unless the first argument
// gives other minutes) become a DVD folder with selectable subtitles, the
// program's one-page menu and an ISO image.
//
// The movies are hard enough to fill the rate the planner gives them (grain
// with scene cuts, a turning picture with grain, a dark grainy one), so both
// sides write a disc of about the same size: the program's encoder stuffs a
// stream that falls short of its planned rate, ffmpeg by hand does not, and
// on easy content the program's later tools would carry more bytes.
//
// The program: the movies added as "+" adds them (their field analyses are
// left to end first, as they do while the user sets the options), "HQ
// Subtitles" unticked so that it writes text subtitles as spumux by hand
// does (a third argument "hq" keeps the rendered ones of the start-up, and
// the subtitle stages then differ), then "Encode", the window's 500 ms timer
// driving the stages, until "ALL DONE!".
// By hand: for each movie ffmpeg -target pal-dvd at the program's planned
// bitrates and output size with the same passes and group of pictures (12
// frames, 2 B-frames), the sound as the same AC3, mplex, spumux with the
// SRT as text subtitles; a menu of the program's menu clip with three
// buttons (spumux), then dvdauthor and mkisofs; run at the program's tools'
// idle priority.
//
// Goal, for movies of 20 minutes or more: the program's wall time at most
// 1.15 times the hand conversion's. The time the run spends between a
// tool's end and the tick that goes on (no tool running, the user-interface
// thread idle) is printed beside it as a figure of its own, not taken off.
// The sides alternate (by hand, the program, the program, by hand, ... for
// the rounds the second argument asks, default 2), so that the load of a
// shared machine drifting during the runs weighs on both alike; each side's
// mean counts, and the load average is printed with every run.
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
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analyzer_slots.h"
#include "bench_support.h"
#include "engine/run_tick.h"
#include "foundation/process_runner.h"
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
using kivo::bench::ChildCpuSeconds;
using kivo::bench::Run;

int MovieSeconds = 20 * 60;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The three kinds of picture, each hard enough for the planned rate: grain
// with a scene cut every 4 seconds, a turning picture with grain, and a dark,
// flat, grainy one. The grain survives the source's own compression.
const char* const MovieKinds[] = {
    "gblur=sigma=1,hue=H=2*floor(t/4),noise=alls=11:allf=t",
    "rotate=a=t/4:fillcolor=gray,gblur=sigma=1,noise=alls=11:allf=t",
    "gblur=sigma=1.5,eq=brightness=-0.2:contrast=0.7,noise=alls=11:allf=t",
};
const char* const MovieKindNames[] = {"grain with scene cuts", "turning picture with grain", "dark and grainy"};

bool MakeMovie(const std::string& path, int variant) {
    if (fs::exists(path)) return true;
    std::printf("making %s (%d minutes, %s)...\n", path.c_str(), MovieSeconds / 60, MovieKindNames[variant]);
    std::fflush(stdout);
    const std::string part = path + ".part.avi";
    const std::string seconds = std::to_string(MovieSeconds);
    if (!Run({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
              "testsrc2=size=720x576:rate=25:duration=" + seconds, "-f", "lavfi", "-i",
              "sine=frequency=" + std::to_string(440 + 110 * variant) + ":duration=" + seconds, "-vf",
              MovieKinds[variant], "-c:v", "mpeg4", "-q:v", "6", "-g", "25", "-c:a", "libmp3lame", "-b:a", "128k",
              "-ac", "2", part}))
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

// The machine's load average over the last minute.
double LoadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

// What the program's run took, and what the hand conversion must match.
struct ProgramRunResult {
    double seconds = -1;
    double cpu = 0;       // of its tools, which are this program's children
    double tickWait = 0;  // no tool running, the user-interface thread idle
    std::vector<double> inStage, waitInStage;
    // The processor time of each stage's tools, charged to the stage that
    // waited for the tool (the runner reaps a tool only at the next start).
    std::vector<double> cpuInStage;
    int kbps = 0, maxKbps = 0, width = 0, height = 0, passes = 0;
    std::string audioKbps;
    double loadBefore = 0, loadAfter = 0;
    double imageGB = 0;
};

// The program's run; with `encode` false only its plan (the movies added,
// their analyses ended), which the hand conversion follows.
ProgramRunResult ProgramRun(const std::vector<std::string>& movies, const std::string& program,
                            const std::string& out, bool hqSubtitles, bool encode) {
    using namespace kivo;
    ProgramRunResult r;
    ResetProgramState();
    SetProgramFolderForTesting(program);
    SetStartupDefaults();
    // What the hand conversion does too: no noise reduction.
    VideoSettings().noiseReduction = false;
    Options().noiseReduction = false;
    Options().useMenu = true;
    Options().createIso = true;
    Options().subtitleMode = 0;
    Options().hqSubtitles = hqSubtitles;
    PathSettings().outputFolder = out;
    InitMenuLayout(MenuLayout(), true);
    InstallStageBodies();
    TfrmMessageNoButton waitBox;
    TForm1 form;
    SetWindow(&form);
    // The process runner, as the start-up leaves it.
    auto runner = std::make_unique<TExecute>();
    runner->SetProcessControlErrors(true);
    SetProcessRunner(std::move(runner));
    for (const std::string& m : movies) AddMovie(m, m, true);
    while (RunningAnalyzers > 0) QApplication::processEvents(QEventLoop::AllEvents, 50);
    r.kbps = VideoSettings().videoKbps;
    r.maxKbps = VideoSettings().maxKbps;
    r.width = VideoSettings().outWidth;
    r.height = VideoSettings().outHeight;
    r.passes = VideoSettings().passes;
    r.audioKbps = Options().audioBitrate;
    double cpuSeen = 0;
    std::uint8_t toolStage = esStart;
    auto chargeCpu = [&] {
        const double now = ChildCpuSeconds();
        if (toolStage < r.cpuInStage.size()) r.cpuInStage[toolStage] += now - cpuSeen;
        cpuSeen = now;
    };
    auto leave = [&] {
        // Frees the runner, which reaps the last tool.
        SetProcessRunner(nullptr);
        if (!r.cpuInStage.empty()) chargeCpu();
        SetWindow(nullptr);
        SetProgramFolderForTesting("");
    };
    if (!encode) {
        leave();
        r.seconds = 0;
        return r;
    }

    r.inStage.assign(std::size(StageNames), 0.0);
    r.waitInStage.assign(std::size(StageNames), 0.0);
    r.cpuInStage.assign(std::size(StageNames), 0.0);
    std::uint8_t last = 0xFF;
    auto since = Clock::now();
    auto lastLook = Clock::now();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double>(now - lastLook).count();
        lastLook = now;
        chargeCpu();
        // The menu stage holds the window while its batch runs: no look sees
        // the batch, which the next start reaps.
        if (last == esMenu && Encoding().stage != esMenu) toolStage = esMenu;
        if (!RunActive()) return;
        if (ProcessRunner()->IsActive()) toolStage = Encoding().stage;
        // A look that comes late followed work inside a tick; the subtitle
        // stage waits for a rendering thread, not for a tool.
        if (gap < 0.05 && !ProcessRunner()->IsActive() && Encoding().stage != esWaitSubs) {
            r.tickWait += gap;
            if (Encoding().stage < r.waitInStage.size()) r.waitInStage[Encoding().stage] += gap;
        }
        if (Encoding().stage != last) {
            if (last < r.inStage.size()) r.inStage[last] += Since(since);
            since = now;
            last = Encoding().stage;
        }
    });
    r.loadBefore = LoadAverage();
    watch.start(5);
    const auto start = Clock::now();
    const double cpuBefore = ChildCpuSeconds();
    cpuSeen = cpuBefore;
    btnEncodeClick();
    if (VideoSettings().videoKbps != r.kbps || VideoSettings().maxKbps != r.maxKbps)
        std::fprintf(stderr, "the plan changed at the start of the run\n");
    while (RunActive()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const double seconds = Since(start);
    watch.stop();
    r.loadAfter = LoadAverage();
    if (last < r.inStage.size()) r.inStage[last] += Since(since);
    const std::string log = form.logPage.Memo1->toPlainText().toStdString();
    leave();
    r.cpu = ChildCpuSeconds() - cpuBefore;
    if (log.find("ALL DONE!") == std::string::npos) {
        std::fprintf(stderr, "the program's run failed:\n%s\n", log.c_str());
        return r;
    }
    r.seconds = seconds;
    return r;
}

std::vector<std::string> Idle(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"nice", "-n", "19"});
    return argv;
}

// The menu by hand: the program's menu clip with a button for each movie.
bool HandMenu(const std::string& program, const std::string& out, int movies) {
    std::string boxes;
    std::string buttons;
    for (int i = 0; i < movies; ++i) {
        const int y = 100 + 100 * i;
        boxes += std::string(i ? "," : "") + "drawbox=x=100:y=" + std::to_string(y) + ":w=300:h=60:color=red@1.0:t=fill";
        buttons += "      <button name=\"b" + std::to_string(i + 1) + "\" x0=\"100\" y0=\"" + std::to_string(y) +
                   "\" x1=\"400\" y1=\"" + std::to_string(y + 60) + "\" />\r\n";
    }
    if (!Run(Idle({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                   "color=c=black@0.0:s=720x576,format=rgba," + boxes, "-frames:v", "1", "-pix_fmt", "rgba",
                   out + "menu_highlight.png"})))
        return false;
    kivo::test::WriteFile(out + "menu.xml", "<subpictures>\r\n  <stream>\r\n    <spu start=\"00:00:00.00\" force=\"yes\" "
                                            "highlight=\"" + out + "menu_highlight.png\" select=\"" + out +
                                            "menu_highlight.png\">\r\n" + buttons +
                                            "    </spu>\r\n  </stream>\r\n</subpictures>\r\n");
    return Run(Idle({"sh", "-c", "VIDEO_FORMAT=PAL spumux -s 0 \"$1\" < \"$2\" > \"$3\"", "spumux", out + "menu.xml",
                     program + "kivo_pal.mpg", out + "menu.mpg"}));
}

struct HandRunResult {
    double seconds = -1;
    double cpu = 0;
    // wall seconds of each kind of step
    double video = 0, audio = 0, mux = 0, subtitles = 0, menu = 0, author = 0, iso = 0;
    // and their processor seconds
    std::vector<std::pair<double HandRunResult::*, double>> cpu_;
    double CpuOf(double HandRunResult::*step) const {
        double t = 0;
        for (const auto& [of, processor] : cpu_)
            if (of == step) t += processor;
        return t;
    }
    double loadBefore = 0, loadAfter = 0;
    double imageGB = 0;
};

// The same conversion by hand.
HandRunResult HandRun(const std::vector<std::string>& movies, const std::string& program, const std::string& out,
                      const ProgramRunResult& plan) {
    HandRunResult r;
    r.loadBefore = LoadAverage();
    const auto start = Clock::now();
    const double cpuBefore = ChildCpuSeconds();
    auto step = Clock::now();
    double stepCpu = cpuBefore;
    auto took = [&](double HandRunResult::*into) {
        r.*into += Since(step);
        step = Clock::now();
        const double now = ChildCpuSeconds();
        r.cpu_.emplace_back(into, now - stepCpu);
        stepCpu = now;
    };
    const HandRunResult failed;
    std::string titlesets;
    std::string menuButtons;
    std::string chapters = "0";
    for (int m = 5; m * 60 < MovieSeconds; m += 5) chapters += "," + std::to_string(m) + ":00";
    for (size_t i = 0; i < movies.size(); ++i) {
        const std::string& movie = movies[i];
        const std::string base = out + fs::path(movie).stem().string();
        for (int pass = 1; pass <= plan.passes; ++pass) {
            std::vector<std::string> args = {"ffmpeg", "-y", "-v", "error", "-nostdin", "-i", movie, "-an", "-target",
                                             "pal-dvd", "-s",
                                             std::to_string(plan.width) + "x" + std::to_string(plan.height),
                                             "-aspect", "4:3", "-g", "12", "-bf", "2", "-b:v",
                                             std::to_string(plan.kbps) + "k", "-maxrate",
                                             std::to_string(plan.maxKbps) + "k"};
            if (plan.passes > 1)
                args.insert(args.end(), {"-pass", pass == 1 ? "1" : pass == plan.passes ? "2" : "3", "-passlogfile",
                                         base});
            // The first passes through the same muxer: the null one times the
            // frames its own way and can leave the log a frame short.
            args.insert(args.end(), {"-f", "mpeg2video", pass < plan.passes ? "/dev/null" : base + ".m2v"});
            if (!Run(Idle(args))) return failed;
        }
        took(&HandRunResult::video);
        if (!Run(Idle({"ffmpeg", "-y", "-v", "error", "-nostdin", "-i", movie, "-vn", "-c:a", "ac3", "-b:a",
                       plan.audioKbps + "k", "-ar", "48000", base + ".ac3"})))
            return failed;
        took(&HandRunResult::audio);
        if (!Run(Idle({"mplex", "-v", "0", "-f", "8", "-o", base + ".mpg", base + ".m2v", base + ".ac3"}))) return failed;
        took(&HandRunResult::mux);
        kivo::test::WriteFile(base + ".xml", "<subpictures>\r\n  <stream>\r\n    <textsub filename=\"" +
                                                 fs::path(movie).replace_extension(".srt").string() +
                                                 "\" fontsize=\"28\" />\r\n  </stream>\r\n</subpictures>\r\n");
        // spumux reads the stream on its standard input and writes the new one to its output.
        if (!Run(Idle({"sh", "-c", "VIDEO_FORMAT=PAL spumux -s 0 \"$1\" < \"$2\" > \"$3\"", "spumux", base + ".xml",
                       base + ".mpg", base + "_subs.mpg"})))
            return failed;
        took(&HandRunResult::subtitles);
        const std::string n = std::to_string(i + 1);
        titlesets += "  <titleset>\r\n    <titles>\r\n      <subpicture lang=\"en\" />\r\n      <pgc>\r\n"
                     "        <vob file=\"" + base + "_subs.mpg\" chapters=\"" + chapters +
                     "\" />\r\n        <post>call vmgm menu 1;</post>\r\n      </pgc>\r\n    </titles>\r\n"
                     "  </titleset>\r\n";
        menuButtons += "          <button name=\"b" + n + "\">jump title " + n + ";</button>\r\n";
    }
    if (!HandMenu(program, out, static_cast<int>(movies.size()))) return failed;
    took(&HandRunResult::menu);
    kivo::test::WriteFile(out + "dvd.xml", "<dvdauthor dest=\"" + out + "DVD\">\r\n  <vmgm>\r\n    <menus>\r\n"
                                           "      <pgc entry=\"title\">\r\n        <vob file=\"" + out +
                                           "menu.mpg\" pause=\"inf\" />\r\n" + menuButtons +
                                           "      </pgc>\r\n    </menus>\r\n  </vmgm>\r\n" + titlesets +
                                           "</dvdauthor>\r\n");
    if (!Run(Idle({"env", "VIDEO_FORMAT=PAL", "dvdauthor", "-x", out + "dvd.xml"}))) return failed;
    took(&HandRunResult::author);
    if (!Run(Idle({"mkisofs", "-quiet", "-dvd-video", "-o", out + "DVD.ISO", out + "DVD"}))) return failed;
    took(&HandRunResult::iso);
    r.seconds = Since(start);
    r.cpu = ChildCpuSeconds() - cpuBefore;
    r.loadAfter = LoadAverage();
    return r;
}

double Gigabytes(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0.0 : static_cast<double>(size) / 1e9;
}

double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// The program's stages in the groups the hand conversion has steps for.
struct StageGroup {
    const char* what;
    std::vector<kivo::EncodeStage> stages;
    double HandRunResult::*hand;  // null: the hand conversion has no such step
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc > 1) MovieSeconds = 60 * std::max(1, std::atoi(argv[1]));
    // 0 rounds: only make the movies.
    const int rounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 2;
    const bool hq = argc > 3 && std::string(argv[3]) == "hq";
    const std::string folder = BenchFolder();
    std::vector<std::string> movies;
    for (int i = 0; i < 3; ++i) {
        const std::string movie = folder + "disc_run_hard_" + std::to_string(MovieSeconds / 60) + "min_movie" +
                                  std::to_string(i + 1) + ".avi";
        if (!MakeMovie(movie, i)) return 1;
        WriteSrt(fs::path(movie).replace_extension(".srt").string());
        movies.push_back(movie);
    }
    if (rounds == 0) return 0;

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

    // The field analyses of the plan write their scan scripts into the output folder.
    fs::create_directories(programOut);
    const ProgramRunResult plan = ProgramRun(movies, program, programOut, hq, false);
    std::printf("three %d-minute movies (%s; %s; %s), %d kbps (at most %d), %dx%d, %d passes, GOP 12 with 2 "
                "B-frames, AC3 %s kbps, selectable subtitles, menu, ISO\n",
                MovieSeconds / 60, MovieKindNames[0], MovieKindNames[1], MovieKindNames[2], plan.kbps, plan.maxKbps,
                plan.width, plan.height, plan.passes, plan.audioKbps.c_str());
    std::printf("the program: its whole run, \"HQ Subtitles\" %s; by hand: ffmpeg -target pal-dvd (same rates, "
                "passes, size, GOP), ffmpeg AC3, mplex, spumux text subtitles, a menu clip with spumux buttons, "
                "dvdauthor, mkisofs\n",
                hq ? "ticked (rendered subtitles; by hand: text subtitles, so the subtitle stages differ)"
                   : "unticked (text subtitles, as by hand)");
    std::fflush(stdout);

    const std::vector<StageGroup> groups = {
        {"movie start, subtitle files, dispatch", {kivo::esStart, kivo::esSubs, kivo::esWaitSubs, kivo::esDispatch}, nullptr},
        {"video encode", {kivo::esVideo, kivo::esWaitVideo}, &HandRunResult::video},
        {"sound", {kivo::esDemux, kivo::esWaitDemux, kivo::esAudio, kivo::esWaitAudio}, &HandRunResult::audio},
        {"multiplex (mplex)", {kivo::esMux, kivo::esWaitMux}, &HandRunResult::mux},
        {"subtitle multiplex (spumux)", {kivo::esSubMux, kivo::esWaitSubMux}, &HandRunResult::subtitles},
        {"next movie", {kivo::esNextMovie}, nullptr},
        {"menu", {kivo::esMenu}, &HandRunResult::menu},
        {"authoring (dvdauthor)", {kivo::esAuthor, kivo::esWaitAuthor}, &HandRunResult::author},
        {"ISO (mkisofs)", {kivo::esIso, kivo::esWaitIso}, &HandRunResult::iso},
        {"finish", {kivo::esFinish}, nullptr},
    };
    std::vector<ProgramRunResult> programRuns;
    std::vector<HandRunResult> handRuns;
    auto runHand = [&] {
        fs::remove_all(handOut);
        fs::create_directories(handOut);
        HandRunResult h = HandRun(movies, program, handOut, plan);
        if (h.seconds < 0) return false;
        h.imageGB = Gigabytes(handOut + "DVD.ISO");
        // Both sides' discs are gigabytes each, on a disk the tests share.
        fs::remove_all(handOut);
        std::printf("by hand    : %7.1f s wall, %7.1f s processor, load average %.1f -> %.1f, image %.2f GB\n",
                    h.seconds, h.cpu, h.loadBefore, h.loadAfter, h.imageGB);
        std::fflush(stdout);
        handRuns.push_back(h);
        return true;
    };
    auto runProgram = [&] {
        fs::remove_all(programOut);
        fs::create_directories(programOut);
        ProgramRunResult p = ProgramRun(movies, program, programOut, hq, true);
        if (p.seconds < 0) return false;
        p.imageGB = Gigabytes(programOut + "DVD.ISO");
        fs::remove_all(programOut);
        std::printf("the program: %7.1f s wall, %7.1f s processor, load average %.1f -> %.1f, image %.2f GB, "
                    "waiting for ticks %.1f s\n",
                    p.seconds, p.cpu, p.loadBefore, p.loadAfter, p.imageGB, p.tickWait);
        std::fflush(stdout);
        programRuns.push_back(p);
        return true;
    };
    for (int round = 0; round < rounds; ++round) {
        // By hand, the program; then the program, by hand; and so on.
        const bool handFirst = round % 2 == 0;
        if (!(handFirst ? runHand() : runProgram())) return 1;
        if (!(handFirst ? runProgram() : runHand())) return 1;
    }

    auto programMean = [&](auto field) {
        std::vector<double> v;
        for (const ProgramRunResult& p : programRuns) v.push_back(field(p));
        return Mean(v);
    };
    auto handMean = [&](auto field) {
        std::vector<double> v;
        for (const HandRunResult& h : handRuns) v.push_back(field(h));
        return Mean(v);
    };
    std::printf("\nwhere the time goes (seconds, mean of %zu runs a side; wall time, of it the program's tick waits, "
                "and the processor time of the tools, user + system):\n",
                programRuns.size());
    std::printf("  %-38s %8s %8s %6s | %8s %8s | %8s %8s\n", "", "program", "ticks", "cpu", "by hand", "cpu",
                "wall +/-", "cpu +/-");
    for (const StageGroup& g : groups) {
        auto sum = [&](const std::vector<double> ProgramRunResult::*of) {
            return programMean([&](const ProgramRunResult& run) {
                double t = 0;
                for (const kivo::EncodeStage s : g.stages) t += (run.*of)[s];
                return t;
            });
        };
        const double p = sum(&ProgramRunResult::inStage);
        const double w = sum(&ProgramRunResult::waitInStage);
        const double c = sum(&ProgramRunResult::cpuInStage);
        if (g.hand) {
            const double h = handMean([&](const HandRunResult& run) { return run.*(g.hand); });
            const double hc = handMean([&](const HandRunResult& run) { return run.CpuOf(g.hand); });
            std::printf("  %-38s %8.1f %8.1f %6.1f | %8.1f %8.1f | %+8.1f %+8.1f\n", g.what, p, w, c, h, hc, p - h,
                        c - hc);
        } else {
            std::printf("  %-38s %8.1f %8.1f %6.1f | %8s %8s | %+8.1f %+8.1f\n", g.what, p, w, c, "-", "-", p, c);
        }
    }

    const double programSeconds = programMean([](const ProgramRunResult& p) { return p.seconds; });
    const double handSeconds = handMean([](const HandRunResult& h) { return h.seconds; });
    const double programCpu = programMean([](const ProgramRunResult& p) { return p.cpu; });
    const double handCpu = handMean([](const HandRunResult& h) { return h.cpu; });
    std::printf("\n(wall time / processor time of the tools, user + system; mean of %zu runs a side, alternated)\n",
                programRuns.size());
    std::printf("by hand                                                          : %7.1f s / %7.1f s\n",
                handSeconds, handCpu);
    std::printf("the program                                                      : %7.1f s / %7.1f s\n",
                programSeconds, programCpu);
    std::printf("  of it waiting for its ticks (no tool running, the window idle) : %7.1f s\n",
                programMean([](const ProgramRunResult& p) { return p.tickWait; }));
    std::printf("the images: the program's %.2f GB, by hand %.2f GB\n",
                programMean([](const ProgramRunResult& p) { return p.imageGB; }),
                handMean([](const HandRunResult& h) { return h.imageGB; }));
    // What the load of a shared machine does to one pair of runs.
    std::vector<double> pairs;
    std::printf("each round's ratio (its two runs):");
    for (std::size_t i = 0; i < programRuns.size() && i < handRuns.size(); ++i) {
        pairs.push_back(programRuns[i].seconds / handRuns[i].seconds);
        std::printf(" %.3f", pairs.back());
    }
    std::sort(pairs.begin(), pairs.end());
    const std::size_t half = pairs.size() / 2;
    std::printf("; median %.3f\n",
                pairs.size() % 2 ? pairs[half] : (pairs[half - 1] + pairs[half]) / 2);
    const double ratio = programSeconds / handSeconds;
    std::printf("ratio of the means %.3fx on the wall clock, %.3fx on the processor (goal <= 1.15 on the wall clock, "
                "for movies of 20 minutes or more): %s\n",
                ratio, programCpu / handCpu,
                MovieSeconds < 20 * 60 ? "movies too short for the goal"
                : ratio <= 1.15        ? "goal met"
                                       : "goal NOT met");
    return 0;
}
