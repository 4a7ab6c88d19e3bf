// Field scan verdicts on movies as real footage has them: each kind of
// picture (busy, dark, a talking head over a still room, a still shot before
// motion, film), in AVI, WMV and MPEG program streams, at 25 and 29.97 frames
// a second, in both field orders where the kind has them; and a 4-minute
// MPEG-2 program stream. Prints the verdict against the truth and each
// scan's seconds.
//
// The clips are made once with ffmpeg (a few seconds each) and kept in the
// build tree's fixtures folder, which the tests share.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/movie_probe.h"
#include "scan_bench.h"
#include "support/field_clips.h"

namespace fs = std::filesystem;
using kivo::bench::BenchFolder;
using kivo::bench::ScanSeconds;
using namespace kivo::test;

namespace {

int rows = 0;
int right = 0;

void Row(const std::string& kind, const std::string& container, const char* rate, const std::string& movie,
         const std::string& truth, const std::string& work) {
    kivo::aviRec rec;
    std::string verdict;
    double seconds = 0.0;
    if (!kivo::ProbeMovie(movie, rec, kivo::ProbeVideo)) {
        verdict = "failed: cannot probe";
    } else {
        seconds = ScanSeconds(movie, rec.frameCount, work, verdict);
    }
    const bool ok = verdict == truth;
    ++rows;
    right += ok ? 1 : 0;
    std::printf("| %-28s | %-3s | %-5s | %s | %-6s | %-4s | %5.2f s |\n", kind.c_str(), container.c_str(), rate,
                truth.c_str(), verdict.size() == 3 ? verdict.c_str() : "failed", ok ? "ok" : "WRONG", seconds);
    if (verdict.size() != 3) std::printf("|   %s\n", verdict.c_str());
    std::fflush(stdout);
}

}  // namespace

int main() {
    const std::string work = BenchFolder() + "field_verdicts_work/";
    fs::create_directories(work);
    const FieldKind kinds[] = {FieldKind::Progressive,     FieldKind::Interlaced,  FieldKind::Telecined,
                               FieldKind::Dark,            FieldKind::DarkProgressive, FieldKind::TalkingHead,
                               FieldKind::TalkingHeadProgressive, FieldKind::StillThenMotion};
    const FieldContainer containers[] = {FieldContainer::Avi, FieldContainer::Wmv, FieldContainer::MpegPs};
    std::printf("| %-28s | %-3s | %-5s | truth | verdict | | scan |\n", "kind", "box", "fps");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const FieldKind kind : kinds) {
        for (const bool ntsc : {false, true}) {
            if (kind == FieldKind::Telecined && !ntsc) continue;
            for (const bool tff : {true, false}) {
                if (!tff && !KindIsInterlaced(kind)) continue;
                for (const FieldContainer c : containers) {
                    const std::string movie = FieldKindClip(kind, tff, c, ntsc);
                    const bool woven = KindIsInterlaced(kind);
                    const std::string truth = kivo::FieldCode(kind == FieldKind::Telecined, woven, !woven || tff);
                    std::string name = FieldKindName(kind);
                    if (woven) name += tff ? " tff" : " bff";
                    Row(name, FieldContainerName(c), ntsc ? "29.97" : "25", movie, truth, work);
                }
            }
        }
    }
    // As a capture comes: 720 x 576, sound, a group of 12; a program stream
    // this long has pictures that random access once could not reach.
    const std::string long4 = MakeClip(
        "fieldkind_interlaced_tff_4min_25.mpg",
        {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=240", "-f", "lavfi", "-i", "sine=duration=240",
         "-vf", "interlace=scan=tff", "-c:v", "mpeg2video", "-b:v", "4000k", "-flags", "+ildct+ilme", "-top", "1",
         "-g", "12", "-bf", "2", "-c:a", "mp2", "-b:a", "192k", "-f", "vob"});
    Row("interlaced tff, 4 minutes", "mpg", "25", long4, "NIT", work);
    std::printf("\n%d of %d verdicts right\n", right, rows);
    const int tableRows = rows;
    const int tableRight = right;

    // 3:2 pulldown as film transfers and captures have it, unlike the
    // table's clean soft picture: grain, low light, fine detail that zooms,
    // tape noise, coded with interlaced DCT as such material often is, or
    // starved. Printed beside the table with the other footage below; they
    // do not decide the exit code.
    const auto avi = PulldownCoding(FieldContainer::Avi);
    const auto wmv = PulldownCoding(FieldContainer::Wmv);
    const auto mpg = PulldownCoding(FieldContainer::MpegPs);
    std::printf("\n| %-28s | %-3s | %-5s | truth | verdict | | scan |\n", "3:2 pulldown", "box", "fps");
    std::printf("|---|---|---|---|---|---|---|\n");
    Row("grainy", "avi", "29.97", PulldownClip("pulldown32_grainy.avi", kGrainyFilm, avi), "TP-", work);
    Row("grainy", "wmv", "29.97", PulldownClip("pulldown32_grainy.wmv", kGrainyFilm, wmv), "TP-", work);
    Row("grainy", "mpg", "29.97", PulldownClip("pulldown32_grainy.mpg", kGrainyFilm, mpg), "TP-", work);
    Row("dark", "avi", "29.97", PulldownClip("pulldown32_dark.avi", kDarkFilm, avi), "TP-", work);
    Row("zoom", "avi", "29.97", PulldownClip("pulldown32_zoom.avi", kZoomFilm, avi), "TP-", work);
    Row("zoom", "wmv", "29.97", PulldownClip("pulldown32_zoom.wmv", kZoomFilm, wmv), "TP-", work);
    Row("heavy grain, bottom first", "wmv", "29.97",
        PulldownClip("pulldown32_heavygrain_bff.wmv", kHeavyGrainFilm, wmv, false), "TP-", work);
    Row("tape noise", "wmv", "29.97",
        PulldownClip("pulldown32_tapenoise.wmv", "testsrc2=size=720x480:rate=24000/1001,gblur=sigma=1", wmv, true,
                     ",noise=alls=12:allf=t"),
        "TP-", work);
    Row("grainy, MPEG-4 at q 12", "avi", "29.97",
        PulldownClip("pulldown32_grainy_q12.avi", "testsrc2=size=720x480:rate=24000/1001,gblur=sigma=1,noise=alls=20:allf=t+u",
                     {"-c:v", "mpeg4", "-q:v", "12", "-flags", "+ildct+ilme", "-top", "1", "-vtag", "XVID"}),
        "TP-", work);
    std::printf("\n%d of %d 3:2 pulldown verdicts right\n", right - tableRight, rows - tableRows);
    const int pulldownRows = rows;
    const int pulldownRight = right;

    // A dark fractal zoom, interlaced or 3:2 pulldown: its slow motion
    // combs little, which wmv2 at 4 Mbit/s smooths away, and tape noise over
    // the film hides the repeated fields too. Not all judged right yet.
    const std::string darkZoom = "mandelbrot=size=720x480:rate=60000/1001,lutyuv=y='16+(val-16)*34/219',"
                                 "tinterlace=mode=interleave_top,format=yuv420p";
    std::printf("\n| %-28s | %-3s | %-5s | truth | verdict | | scan |\n", "dark fractal zoom", "box", "fps");
    std::printf("|---|---|---|---|---|---|---|\n");
    Row("interlaced tff", "avi", "29.97",
        MakeClip("interlaced_darkzoom_tff.avi", {"-f", "lavfi", "-i", darkZoom, "-t", "6", "-c:v", "mpeg4", "-q:v", "4",
                                                  "-flags", "+ildct+ilme", "-top", "1", "-vtag", "XVID", "-an"}),
        "NIT", work);
    Row("interlaced tff", "wmv", "29.97",
        MakeClip("interlaced_darkzoom_tff.wmv",
                 {"-f", "lavfi", "-i", darkZoom, "-t", "6", "-c:v", "wmv2", "-b:v", "4000k", "-an"}),
        "NIT", work);
    Row("3:2 pulldown, tape noise", "mpg", "29.97",
        PulldownClip("pulldown32_darkzoom_tapenoise.mpg", kZoomFilm + ",lutyuv=y='16+(val-16)*40/219'", mpg, true,
                     ",noise=alls=6:allf=t"),
        "TP-", work);
    std::printf("\n%d of %d dark fractal zoom verdicts right\n", right - pulldownRight, rows - pulldownRows);
    const int darkZoomRows = rows;
    const int darkZoomRight = right;

    // A still shot under film grain or camera noise, then an interlaced
    // movement (4 s still, 2 s moving). Where the coding keeps the grain,
    // the still runs change as much as a movement does, but evenly: counted
    // as moving and uncombed, they outvoted the moving ones.
    std::printf("\n| %-28s | %-3s | %-5s | truth | verdict | | scan |\n", "grainy still, then motion", "box", "fps");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const bool tff : {true, false}) {
        const std::string order = tff ? "tff" : "bff";
        const auto clip = [&](const std::string& ext, const std::vector<std::string>& coding) {
            return GrainyStillThenMotionClip(tff, ext, coding);
        };
        const std::string truth = tff ? "NIT" : "NIB";
        Row("MPEG-2 6 Mbit/s " + order, "mpg", "29.97", clip("mpg", InterlacedMpeg2Coding(tff)), truth, work);
        Row("wmv2 4 Mbit/s " + order, "wmv", "29.97", clip("wmv", {"-c:v", "wmv2", "-b:v", "4000k"}), truth, work);
        Row("MPEG-4 q 4 " + order, "avi", "29.97", clip("avi", {"-c:v", "mpeg4", "-q:v", "4", "-vtag", "XVID"}), truth,
            work);
    }
    std::printf("\n%d of %d grainy still-then-motion verdicts right\n", right - darkZoomRight, rows - darkZoomRows);
    fs::remove_all(work);
    return tableRight == tableRows ? 0 : 1;
}
