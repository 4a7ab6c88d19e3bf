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

// Combing threshold and the combed-pixel count a block must exceed, as the
// usual field-matching filters default them.
inline constexpr int kCombThreshold = 9;
inline constexpr int kCombBlockSize = 16;
inline constexpr int kCombBlockLimit = 80;

// A pixel is combed when it stands out from both vertical neighbours the
// same way: (p - above) * (p - below) above the threshold squared. It counts
// toward its block only when the pixels right above and below it are combed
// too: the lines then alternate over five lines at least, as the two fields
// of different moments do wherever something moved. Film grain, compression
// noise and the fine detail of a still picture leave single combed pixels
// all over a grainy or detailed progressive picture, enough to fill blocks
// (the scan then called such movies interlaced), but rarely three on top of
// each other. A picture is combed when some 16 x 16 block (blocks overlap by
// half) holds more counted pixels than the limit; one thin line of detail
// never fills a block.
bool IsCombed(const Plane& luma, int threshold = kCombThreshold);

// Mean absolute difference of two planes of one size.
double PlaneDifference(const Plane& a, const Plane& b);
// 0.50 Y + 0.25 U + 0.25 V of the plane differences.
double WeightedDifference(const Picture& a, const Picture& b);

// One field of the picture: the even lines (top) or the odd lines (bottom)
// of every plane, as separating the fields gives it.
Picture Field(const Picture& frame, bool top);

}  // namespace kivo::framesrv
