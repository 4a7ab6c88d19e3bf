// quenc's read-back of an encoded stream: where each picture ends, also
// where a start code lies across two of the reader's 1 MiB reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "video_buffer.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::size_t ReadSize = 1 << 20;

void Add(Bytes& b, std::initializer_list<unsigned char> bytes) { b.insert(b.end(), bytes); }
// Data between start codes: no two zeros in a row.
void Fill(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0x55); }
void Code(Bytes& b, unsigned char code) { Add(b, {0x00, 0x00, 0x01, code}); }

std::vector<std::uint64_t> Ends(const Bytes& stream) {
    kivo::test::TempDir dir;
    const std::string path = dir.file("s.m2v");
    kivo::test::WriteFile(path, std::string(stream.begin(), stream.end()));
    std::vector<std::uint64_t> ends;
    std::string error;
    EXPECT_TRUE(kivo::quenc::ScanPictureEnds(path, ends, error)) << error;
    return ends;
}

TEST(StreamReadBack, PicturesEndAtTheFirstHeaderAfterTheirSlices) {
    Bytes s;
    Code(s, 0xB3);  // sequence
    Fill(s, 8);
    Code(s, 0xB8);  // group
    Fill(s, 4);
    Code(s, 0x00);  // picture 1
    Fill(s, 4);
    Code(s, 0x01);  // its slices; a lone 01 and "00 01" in the data are no start codes
    Add(s, {0x55, 0x01, 0x00, 0x01, 0x55});
    Code(s, 0x02);
    Fill(s, 6);
    const std::uint64_t end1 = s.size();
    Code(s, 0x00);  // picture 2
    Fill(s, 4);
    Code(s, 0xAF);
    Fill(s, 3);
    // Stuffing zeros before a start code belong to the picture before: the
    // prefix begins at the last two zeros.
    const std::uint64_t end2 = s.size() + 2;
    Add(s, {0x00, 0x00});
    Code(s, 0xB7);  // end of the sequence
    EXPECT_EQ(Ends(s), (std::vector<std::uint64_t>{end1, end2}));

    // A stream cut off inside its last picture's slices: that picture ends
    // with the file.
    Bytes cut;
    Code(cut, 0x00);
    Code(cut, 0x01);
    Fill(cut, 5);
    EXPECT_EQ(Ends(cut), (std::vector<std::uint64_t>{cut.size()}));
    // A prefix at the very end with no code after it ends nothing.
    Add(cut, {0x00, 0x00, 0x01});
    EXPECT_EQ(Ends(cut), (std::vector<std::uint64_t>{cut.size()}));
}

TEST(StreamReadBack, AStartCodeAcrossTwoReadsIsFound) {
    // The picture header's prefix begins `before` bytes ahead of the second
    // read: the read ends after its first zero, its second zero, its 01
    // byte, or (4) after the whole start code.
    for (const std::size_t before : {1u, 2u, 3u, 4u}) {
        Bytes s;
        Code(s, 0x00);
        Code(s, 0x01);
        Fill(s, ReadSize - before - s.size());
        const std::uint64_t end = s.size();
        Code(s, 0x00);
        Code(s, 0x05);
        Fill(s, 10);
        EXPECT_EQ(Ends(s), (std::vector<std::uint64_t>{end, s.size()})) << before;
    }
    // A slice code found across the reads starts the slices of a picture.
    Bytes s;
    Code(s, 0x00);
    Fill(s, ReadSize - 3 - s.size());
    Code(s, 0x01);
    Fill(s, 10);
    const std::uint64_t end = s.size();
    Code(s, 0xB7);
    EXPECT_EQ(Ends(s), (std::vector<std::uint64_t>{end}));
}

}  // namespace
