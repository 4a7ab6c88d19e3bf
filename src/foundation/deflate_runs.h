#pragma once
// KIVOaux: a fast zlib compressor for pictures of long plain stretches.
// Subpictures and menu overlays are mostly one colour, many rows alike:
// a general compressor spends far longer searching them than their few
// matches need. This one only looks for a run of one byte and for a repeat
// of the bytes one row back, and writes fixed Huffman codes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kivo {

// A complete zlib stream (header, one deflate block, Adler-32) of the bytes.
// `period` is the distance a repeat is looked for at (the length of a
// picture's row); 0, or more than deflate's 32768 bytes, looks for runs only.
std::vector<uint8_t> DeflateRuns(const uint8_t* data, size_t size, size_t period);

}  // namespace kivo
