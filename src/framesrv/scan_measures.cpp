#include "framesrv/scan_measures.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kivo::framesrv {

double ContrastScale(const Plane& luma) {
    if (luma.width <= 0 || luma.height <= 0) return 1.0;
    // Every fourth line tells the range as well, at a quarter of the cost:
    // the scan takes it for every picture it measures.
    uint32_t histogram[256] = {};
    uint64_t pixels = 0;
    for (int y = 0; y < luma.height; y += 4) {
        const uint8_t* row = luma.row(y);
        for (int x = 0; x < luma.width; ++x) ++histogram[row[x]];
        pixels += static_cast<uint64_t>(luma.width);
    }
    const uint64_t tail = pixels / 100;
    int low = 0;
    int high = 255;
    uint64_t seen = 0;
    while (low < 255 && seen + histogram[low] <= tail) seen += histogram[low++];
    seen = 0;
    while (high > 0 && seen + histogram[high] <= tail) seen += histogram[high--];
    const double scale = std::max(0, high - low) / 128.0;
    return std::clamp(scale, 1.0 / 8, 1.0);
}

bool IsCombed(const Plane& luma, int threshold) {
    // Cells start half a cell into the picture: codecs code 8 x 8 blocks from
    // its corner, and the coarse steps of a dark or flat block can leave
    // lines alternating within it that no cell across two blocks shows.
    const int start = kCombCellSize / 2;
    const int cellsX = (luma.width - start) / kCombCellSize;
    const int cellsY = (luma.height - start - 2) / kCombCellSize;
    if (cellsX <= 0 || cellsY <= 0) return false;
    const double floor = threshold / 3.0 * ContrastScale(luma) * kCombCellSize * kCombCellSize;
    std::vector<uint8_t> combed(static_cast<size_t>(cellsX) * cellsY, 0);
    for (int cy = 0; cy < cellsY; ++cy) {
        for (int cx = 0; cx < cellsX; ++cx) {
            // The differences to the next line and to the line after it.
            uint32_t nextLine = 0;
            uint32_t lineAfter = 0;
            for (int y = start + cy * kCombCellSize; y < start + (cy + 1) * kCombCellSize; ++y) {
                const uint8_t* cur = luma.row(y);
                const uint8_t* next = luma.row(y + 1);
                const uint8_t* after = luma.row(y + 2);
                for (int x = start + cx * kCombCellSize; x < start + (cx + 1) * kCombCellSize; ++x) {
                    nextLine += static_cast<uint32_t>(std::abs(cur[x] - next[x]));
                    lineAfter += static_cast<uint32_t>(std::abs(cur[x] - after[x]));
                }
            }
            combed[static_cast<size_t>(cy) * cellsX + cx] = nextLine > 2 * lineAfter && nextLine > floor;
        }
    }
    // Combing follows the edges of what moved, over neighbouring cells; a
    // cell alone is noise.
    int joined = 0;
    for (int cy = 0; cy < cellsY; ++cy) {
        for (int cx = 0; cx < cellsX; ++cx) {
            if (!combed[static_cast<size_t>(cy) * cellsX + cx]) continue;
            bool neighbour = false;
            for (int dy = -1; dy <= 1 && !neighbour; ++dy)
                for (int dx = -1; dx <= 1 && !neighbour; ++dx) {
                    const int y = cy + dy;
                    const int x = cx + dx;
                    neighbour = (dx || dy) && y >= 0 && y < cellsY && x >= 0 && x < cellsX &&
                                combed[static_cast<size_t>(y) * cellsX + x];
                }
            if (neighbour && ++joined >= kCombedCellsOfAPicture) return true;
        }
    }
    return false;
}

Motion MotionOf(const Picture& cur, const Picture& prev) {
    const double scale = ContrastScale(cur.y);
    const bool meanMoved = !(WeightedDifference(cur, prev) < 1.0 * scale);
    const Plane& a = cur.y;
    const Plane& b = prev.y;
    if (a.width != b.width || a.height != b.height || a.width < kMotionBlockSize || a.height < kMotionBlockSize)
        return meanMoved ? Motion::Moving : Motion::Still;
    std::vector<double> blocks;
    for (int by = 0; by + kMotionBlockSize <= a.height; by += kMotionBlockSize)
        for (int bx = 0; bx + kMotionBlockSize <= a.width; bx += kMotionBlockSize) {
            uint32_t sum = 0;
            for (int y = by; y < by + kMotionBlockSize; ++y) {
                const uint8_t* ra = a.row(y);
                const uint8_t* rb = b.row(y);
                for (int x = bx; x < bx + kMotionBlockSize; ++x) sum += static_cast<uint32_t>(std::abs(ra[x] - rb[x]));
            }
            blocks.push_back(static_cast<double>(sum) / (kMotionBlockSize * kMotionBlockSize));
        }
    // Most of a picture with a small moving part stands still: the median
    // block tells the noise of the still part.
    std::vector<double> sorted = blocks;
    const auto median = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), median, sorted.end());
    const double noise = *median;
    if (meanMoved) {
        // Grain changes every block about alike; a pan, a zoom or a head
        // changes some blocks far more than others.
        const auto p90 = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() * 9 / 10);
        std::nth_element(median, p90, sorted.end());
        if (!(*p90 <= kNoiseSpread * noise)) return Motion::Moving;
    }
    const double changed = std::max(3.0 * noise, 3.0 * scale);
    const auto count = std::count_if(blocks.begin(), blocks.end(), [&](double d) { return d > changed; });
    if (static_cast<double>(count) * 100 >= static_cast<double>(blocks.size())) return Motion::Moving;
    return meanMoved ? Motion::EvenChange : Motion::Still;
}

bool IsMoving(const Picture& cur, const Picture& prev) { return MotionOf(cur, prev) != Motion::Still; }

double PlaneDifference(const Plane& a, const Plane& b) {
    // Mismatched or empty planes read as no difference at all, the same result as identical ones.
    if (a.width != b.width || a.height != b.height || a.width <= 0 || a.height <= 0) return 0.0;
    uint64_t total = 0;
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* ra = a.row(y);
        const uint8_t* rb = b.row(y);
        uint32_t rowSum = 0;
        for (int x = 0; x < a.width; ++x) rowSum += static_cast<uint32_t>(std::abs(ra[x] - rb[x]));
        total += rowSum;
    }
    return static_cast<double>(total) / (static_cast<double>(a.width) * a.height);
}

FieldChanges FieldChangesFrom(const Plane& cur, const Plane& prev) {
    FieldChanges changes;
    if (cur.width != prev.width || cur.height != prev.height || cur.width <= 0 || cur.height < 2) return changes;
    uint64_t sums[2] = {0, 0};
    for (int y = 0; y < cur.height; ++y) {
        const uint8_t* rc = cur.row(y);
        const uint8_t* rp = prev.row(y);
        uint32_t rowSum = 0;
        for (int x = 0; x < cur.width; ++x) rowSum += static_cast<uint32_t>(std::abs(rc[x] - rp[x]));
        sums[y % 2] += rowSum;
    }
    const double width = cur.width;
    changes.top = static_cast<double>(sums[0]) / (width * ((cur.height + 1) / 2));
    changes.bottom = static_cast<double>(sums[1]) / (width * (cur.height / 2));
    return changes;
}

RepeatedField RepeatedFieldOf(const FieldChanges& changes) {
    if (changes.top < kRepeatedFieldShare * changes.bottom) return RepeatedField::Top;
    if (changes.bottom < kRepeatedFieldShare * changes.top) return RepeatedField::Bottom;
    return RepeatedField::None;
}

bool PulldownWovenFrames(const RepeatedField (&repeats)[kPulldownCycle], bool (&woven)[kPulldownCycle]) {
    int first = -1;
    int second = -1;
    for (int i = 0; i < kPulldownCycle; ++i) {
        if (repeats[i] == RepeatedField::None) continue;
        if (first < 0) {
            first = i;
        } else if (second < 0) {
            second = i;
        } else {
            return false;
        }
    }
    if (second < 0 || repeats[first] == repeats[second]) return false;
    // Two apart: `first` is BC, woven with the frame after it. Three apart:
    // `first` is DD of one five and `second` BC of the next, so the woven
    // frames lie just before `first` and from `second` on.
    int bc = 0;
    if (second - first == 2) {
        bc = first;
    } else if (second - first == 3) {
        bc = second;
    } else {
        return false;
    }
    for (int i = 0; i < kPulldownCycle; ++i) woven[i] = i == bc % kPulldownCycle || i == (bc + 1) % kPulldownCycle;
    return true;
}

double WeightedDifference(const Picture& a, const Picture& b) {
    return 0.50 * PlaneDifference(a.y, b.y) + 0.25 * PlaneDifference(a.u, b.u) +
           0.25 * PlaneDifference(a.v, b.v);
}

namespace {
Plane FieldOf(const Plane& p, bool top) {
    Plane f;
    f.width = p.width;
    // Both fields get the same height, so that fields of either parity compare.
    f.height = p.height / 2;
    // An odd last line is dropped: 5 lines give two per field, 0 and 2 or 1 and 3.
    f.stride = p.width;
    f.data.resize(static_cast<size_t>(f.stride) * f.height);
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* src = p.row(2 * y + (top ? 0 : 1));
        std::copy(src, src + p.width, f.data.begin() + static_cast<std::ptrdiff_t>(y) * f.stride);
    }
    return f;
}
}  // namespace

Picture Field(const Picture& frame, bool top) {
    Picture f;
    f.y = FieldOf(frame.y, top);
    f.u = FieldOf(frame.u, top);
    f.v = FieldOf(frame.v, top);
    return f;
}

}  // namespace kivo::framesrv
