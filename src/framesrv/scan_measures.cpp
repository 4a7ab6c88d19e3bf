/*
 * Measures 8-bit pictures for the scan: whether one shows combing and how far two differ. The
 * functions keep no state, so they can run in any order. Splitting a frame gives pictures of half
 * height that go through the same weighted difference as whole frames, which in turn rests on the
 * mean difference of each plane.
 */
#include "framesrv/scan_measures.h"

#include <cstdlib>
#include <utility>

namespace kivo::framesrv {

bool IsCombed(const Plane& luma, int threshold) {
    const int w = luma.width;
    const int h = luma.height;
    // With fewer than five lines the loop below, y from 2 to h - 3, would have no line to count.
    if (w <= 0 || h < 5) return false;
    const int half = kCombBlockSize / 2;
    // Rounded up so a partial cell at the edge still counts: 20 pixels make (20 + 7) / 8 = 3
    // cells, the last 4 wide.
    const int cellsX = (w + half - 1) / half;
    const int cellsY = (h + half - 1) / half;
    std::vector<int> cells(static_cast<size_t>(cellsX) * cellsY, 0);
    const int limit = threshold * threshold;
    const auto width = static_cast<size_t>(w);
    auto combedPixels = [&](int y, std::vector<uint8_t>& combed) {
        const uint8_t* above = luma.row(y - 1);
        const uint8_t* cur = luma.row(y);
        const uint8_t* below = luma.row(y + 1);
        for (size_t x = 0; x < width; ++x) {
            const int c = cur[x];
            // At threshold 9 the limit is 81: 100 between 90 and 90 gives 10 * 10 = 100, combed;
            // between 90 and 110 it gives -100, a slope and not combing.
            combed[x] = (c - above[x]) * (c - below[x]) > limit ? 1 : 0;
        }
    };
    std::vector<uint8_t> above(width), cur(width), below(width);
    combedPixels(1, above);
    combedPixels(2, cur);
    for (int y = 2; y < h - 2; ++y) {
        combedPixels(y + 1, below);
        int* cellRow = cells.data() + static_cast<size_t>(y / half) * cellsX;
        for (size_t x = 0; x < width; ++x)
            if (above[x] & cur[x] & below[x]) ++cellRow[x / static_cast<size_t>(half)];
        // The three buffers rotate: flags of lines y and y + 1 move up, and the oldest buffer is
        // overwritten next round.
        std::swap(above, cur);
        std::swap(cur, below);
    }
    // A block is 2 x 2 cells; stepping one cell makes the blocks overlap by half.
    for (int cy = 0; cy < cellsY; ++cy) {
        for (int cx = 0; cx < cellsX; ++cx) {
            int sum = cells[static_cast<size_t>(cy) * cellsX + cx];
            if (cx + 1 < cellsX) sum += cells[static_cast<size_t>(cy) * cellsX + cx + 1];
            if (cy + 1 < cellsY) {
                sum += cells[static_cast<size_t>(cy + 1) * cellsX + cx];
                if (cx + 1 < cellsX) sum += cells[static_cast<size_t>(cy + 1) * cellsX + cx + 1];
            }
            if (sum > kCombBlockLimit) return true;
        }
    }
    return false;
}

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
