// KIVOaux: a fast zlib compressor for pictures of long plain stretches.
#include "foundation/deflate_runs.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kivo {
namespace {

constexpr size_t MinMatch = 3, MaxMatch = 258, Window = 32768;

// Bits go out from the least significant end, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint32_t bits, int count) {
        buffer_ |= static_cast<uint64_t>(bits) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_.push_back(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    void Flush() {
        if (filled_ > 0) out_.push_back(static_cast<uint8_t>(buffer_));
        buffer_ = 0;
        filled_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t buffer_ = 0;
    int filled_ = 0;
};

// The fixed literal/length codes of the symbols 0..287, bit-reversed as
// they go out, with their lengths.
struct FixedCode {
    uint16_t bits;
    uint8_t length;
};
constexpr uint16_t Reversed(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
    return static_cast<uint16_t>(r);
}
constexpr std::array<FixedCode, 288> MakeFixedCodes() {
    std::array<FixedCode, 288> codes{};
    for (uint32_t s = 0; s < 288; ++s) {
        if (s < 144) codes[s] = {Reversed(0x30 + s, 8), 8};
        else if (s < 256) codes[s] = {Reversed(0x190 + s - 144, 9), 9};
        else if (s < 280) codes[s] = {Reversed(s - 256, 7), 7};
        else codes[s] = {Reversed(0xC0 + s - 280, 8), 8};
    }
    return codes;
}
constexpr std::array<FixedCode, 288> FixedCodes = MakeFixedCodes();

void PutSymbol(BitWriter& bits, uint32_t symbol) { bits.Put(FixedCodes[symbol].bits, FixedCodes[symbol].length); }

constexpr std::array<uint16_t, 29> LengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> DistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,   25,
                                                    33,   49,   65,   97,   129,  193,   257,   385,   513,  769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> DistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void PutMatch(BitWriter& bits, size_t length, size_t distance) {
    size_t l = LengthBase.size() - 1;
    while (LengthBase[l] > length) --l;
    PutSymbol(bits, static_cast<uint32_t>(257 + l));
    if (LengthExtra[l]) bits.Put(static_cast<uint32_t>(length - LengthBase[l]), LengthExtra[l]);
    size_t d = DistanceBase.size() - 1;
    while (DistanceBase[d] > distance) --d;
    bits.Put(Reversed(static_cast<uint32_t>(d), 5), 5);  // Huffman codes go out from their top bit
    if (DistanceExtra[d]) bits.Put(static_cast<uint32_t>(distance - DistanceBase[d]), DistanceExtra[d]);
}

// How many bytes from `at` on equal those `distance` back, at most `limit`.
size_t MatchLength(const uint8_t* data, size_t at, size_t distance, size_t limit) {
    size_t n = 0;
    // Eight bytes at a time while both stretches allow it.
    while (n + 8 <= limit) {
        uint64_t a, b;
        std::memcpy(&a, data + at + n, 8);
        std::memcpy(&b, data + at + n - distance, 8);
        if (a != b) break;
        n += 8;
    }
    while (n < limit && data[at + n] == data[at + n - distance]) ++n;
    return n;
}

}  // namespace

std::vector<uint8_t> DeflateRuns(const uint8_t* data, size_t size, size_t period) {
    std::vector<uint8_t> out;
    out.reserve(size / 8 + 64);
    out.push_back(0x78);  // deflate, 32 KB window
    out.push_back(0x01);  // no dictionary, check bits
    BitWriter bits(out);
    bits.Put(1, 1);  // the final block
    bits.Put(1, 2);  // fixed Huffman codes
    const bool rows = period > 0 && period <= Window;
    for (size_t i = 0; i < size;) {
        const size_t limit = std::min(MaxMatch, size - i);
        size_t length = 0, distance = 0;
        if (rows && i >= period) {
            length = MatchLength(data, i, period, limit);
            distance = period;
        }
        // A run of 1-byte distance overlaps itself: each byte repeats the one before.
        if (length < limit && i >= 1) {
            const size_t run = MatchLength(data, i, 1, limit);
            if (run > length) length = run, distance = 1;
        }
        if (length >= MinMatch) {
            PutMatch(bits, length, distance);
            i += length;
        } else {
            PutSymbol(bits, data[i]);
            ++i;
        }
    }
    PutSymbol(bits, 256);
    bits.Flush();
    const uLong check = adler32_z(adler32(0L, Z_NULL, 0), data, size);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(check >> shift));
    return out;
}

}  // namespace kivo
