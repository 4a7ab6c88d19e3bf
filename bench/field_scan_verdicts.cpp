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
    // coded with interlaced DCT as such material often is. Printed beside
    // the table; it does not decide the exit code.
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
    std::printf("\n%d of %d 3:2 pulldown verdicts right\n", right - tableRight, rows - tableRows);
    fs::remove_all(work);
    return tableRight == tableRows ? 0 : 1;
}
