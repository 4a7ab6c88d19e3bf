#pragma once
// Frame server: the scan measurements.
// The measurements of the scan scripts, taken on 8-bit 4:2:0 pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kivo::framesrv {

struct Plane {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> data;
    const uint8_t* row(int y) const { return data.data() + static_cast<size_t>(y) * stride; }
};

struct Picture {
    Plane y, u, v;
    int width() const { return y.width; }
    int height() const { return y.height; }
};

// Combing threshold of the scan script: the level (in a picture of normal
// contrast) below which lines that differ are no combing.
inline constexpr int kCombThreshold = 9;
inline constexpr int kCombCellSize = 8;
inline constexpr int kCombedCellsOfAPicture = 2;
inline constexpr int kMotionBlockSize = 16;

// How much contrast the picture has against a normal one: its luma range
// (from the 1st to the 99th percentile) over 128, at most 1 and at least
// 1/8. The scan's levels are scaled by it, so that a dark movie (a night
// scene, a concert: luma in 16-60) is judged as the same movie lit; a
// normally lit picture keeps the levels as they are.
double ContrastScale(const Plane& luma);

// Combing is what two fields of different moments woven into one frame
// leave wherever something moved: neighbouring lines (of different fields)
// differ much more than lines two apart (of one field). An 8 x 8 cell is
// combed when the differences between neighbouring lines add up to more
// than twice those between lines two apart, and to more than `threshold`
// / 3 a pixel scaled by the picture's contrast; the picture is combed when
// two such cells each touch another one (cells start half a cell off the
// codecs' 8 x 8 blocks). Grain and compression noise raise both sums alike, and the
// detail of a still picture (a thin line, an edge) differs as much two
// lines on as one, so neither is combing; a comparison of sums holds at any
// brightness, and a cell is small enough to see the edge of a head that
// moves by less than a pixel a field.
bool IsCombed(const Plane& luma, int threshold = kCombThreshold);

// Whether the picture moved from the one before it: the weighted difference
// (0.50 Y + 0.25 U + 0.25 V) is at least 1.0 scaled by the picture's
// contrast, or some of the picture changed: at least 1 % of its 16 x 16
// blocks differ well above the noise that the still part of the picture
// shows. A head moving in an interview changes a small part of the picture
// only, which the mean over the whole picture does not show.
bool IsMoving(const Picture& cur, const Picture& prev);

// IsMoving told apart further: a picture whose mean moved but whose change
// is spread evenly (the 90th percentile of its block differences no more
// than `kNoiseSpread` times their median, and too few blocks changed well
// above that median) changed as grain or sensor noise over a still shot
// does, not as a pan, a zoom or a head does.
enum class Motion { Still, EvenChange, Moving };
inline constexpr double kNoiseSpread = 2.0;
Motion MotionOf(const Picture& cur, const Picture& prev);

// How much each field of a picture changed from the same field of the
// picture before it: the mean absolute difference of their even (top) and
// of their odd (bottom) luma lines.
struct FieldChanges {
    double top = 0.0;
    double bottom = 0.0;
};
FieldChanges FieldChangesFrom(const Plane& cur, const Plane& prev);

// A field that changed by less than this share of what the other field of
// its picture changed repeats the field before it. 3:2 pulldown repeats a
// film picture's field exactly, and the noise of the codec or of a tape on
// it stays below the change of a new field (mostly under half of it; with
// heavy grain or a starved codec up to this share); the two fields of an
// interlaced or progressive picture in motion change alike (over 0.8 of
// each other, a head that barely moves included). One such field alone
// decides nothing: only the pattern below does.
inline constexpr double kRepeatedFieldShare = 0.7;

enum class RepeatedField { None, Top, Bottom };
RepeatedField RepeatedFieldOf(const FieldChanges& changes);

// 3:2 pulldown makes five frames of four film pictures A B C D: AA BB BC CD
// DD, the fields of B and D shown three times. Its trace is the field each
// of two frames repeats: the first field of BC (from BB) and the other field
// of DD (from CD), two frames apart, and so on every five frames (the next
// pair three frames on). Given the repeated field of each of five
// consecutive frames, this tells which of them are woven of two pictures
// (BC and CD, or their places in the next or previous five); false when
// the five do not show the pattern: any other number of repeats, two of one
// field, or an other distance.
inline constexpr int kPulldownCycle = 5;
bool PulldownWovenFrames(const RepeatedField (&repeats)[kPulldownCycle], bool (&woven)[kPulldownCycle]);

// Mean absolute difference of two planes of one size.
double PlaneDifference(const Plane& a, const Plane& b);
// 0.50 Y + 0.25 U + 0.25 V of the plane differences.
double WeightedDifference(const Picture& a, const Picture& b);

// One field of the picture: the even lines (top) or the odd lines (bottom)
// of every plane, as separating the fields gives it.
Picture Field(const Picture& frame, bool top);

}  // namespace kivo::framesrv
