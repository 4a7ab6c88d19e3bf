// Subtitle rendering speed: 1000 entries of two lines rendered at 720x576
// with three outline rings and character spacing 2 (the HQ defaults), each
// saved as a 4-bit PNG, and the spumux file that lists them, as one rendering
// job does it, on one core.
//
// Goal: under 1 s for the 1000 entries.
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sched.h>
#include <string>

#include "foundation/png_writer.h"
#include "subtitles/subtitle_job.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Srt(int entries) {
    std::string srt;
    for (int i = 1; i <= entries; ++i) {
        const int s = 2 * i;
        char entry[160];
        std::snprintf(entry, sizeof entry,
                      "%d\n%02d:%02d:%02d,000 --> %02d:%02d:%02d,500\nThis is subtitle number %d,\n"
                      "<i>spoken</i> over two lines.\n\n",
                      i, s / 3600, s / 60 % 60, s % 60, s / 3600, s / 60 % 60, (s + 1) % 60, i);
        srt += entry;
    }
    return srt;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // One core: the job's own thread and nothing beside it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    constexpr int entries = 1000;
    kivo::test::TempDir in, out;
    kivo::test::WriteFile(in.file("movie.srt"), Srt(entries));
    kivo::TSubDef job;
    job.mode = 2;
    job.moviePath = in.file("movie.avi");
    job.outputFolder = out.path().string() + "/";
    job.width = 720;
    job.height = 576;
    job.bottomMargin = 35;
    job.font = kivo::SubtitleFont{};  // Arial 32, rendered at 20 points
    job.outlineColor = kivo::SubsOutlineColor(job.font.color);
    job.backColor = kivo::SubsBackColor(job.font.color);
    job.outlineWidth = 3;
    job.charSpacing = 2;
    job.count = entries;

    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        const int32_t result = kivo::ProcessSubtitles(job);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (result != entries) {
            std::fprintf(stderr, "the job returned %d: %s\n", result, kivo::GetSubsError().c_str());
            return 1;
        }
        best = std::min(best, seconds);
    }
    std::uintmax_t bytes = 0;
    for (const auto& f : fs::directory_iterator(out.file("movie"))) bytes += f.file_size();
    std::printf("%d subtitles of two lines at 720x576, 3 outlines, to 4-bit PNG + spumux file: %.3f s "
                "(best of 3; %.2f ms each; pictures %.1f KB each)\n",
                entries, best, best * 1000 / entries, double(bytes) / entries / 1024);
    std::printf("goal: under 1 s on one core: %s\n", best < 1.0 ? "met" : "NOT met");

    // Where the time goes, per picture: drawing with the outline, the
    // reduction to 16 colours, the PNG file.
    kivo::SubtitleFont font = job.font;
    font.size = 20;
    kivo::TSubPicture picture;
    const QString text = "This is subtitle number 500,|<i>spoken</i> over two lines.";
    auto perPicture = [&](auto step) {
        const auto start = Clock::now();
        for (int i = 0; i < entries; ++i) step();
        return std::chrono::duration<double>(Clock::now() - start).count() * 1000 / entries;
    };
    const double draw = perPicture([&] {
        kivo::RenderSubtitle(picture, text, 720, 576, 35, font, job.outlineColor, job.backColor, false, 3, 2);
    });
    QImage reduced;
    const double reduce = perPicture([&] { reduced = kivo::ReduceToVga(picture.image); });
    // Fresh files, as a job writes them into its emptied folder.
    fs::create_directory(out.file("breakdown"));
    int saved = 0;
    const double save = perPicture(
        [&] { kivo::SaveImageAsPNG(reduced, out.file("breakdown/" + std::to_string(++saved) + ".png")); });
    std::printf("per picture: drawing %.3f ms, 16 colours %.3f ms, PNG %.3f ms\n", draw, reduce, save);
    return 0;
}
