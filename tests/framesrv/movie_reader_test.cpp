#include "framesrv/movie_reader.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace kivo::framesrv {
namespace {

struct Container {
    const char* name;
    std::vector<std::string> codec;
};

// 40 s at a small size in the containers the system takes: AVI, WMV, an
// MPEG program stream (no index: timestamp seeking) and an MPEG-2 elementary
// stream; also with B-frames, whose pictures come out of the decoder in
// another order than their packets, as DVD material and most AVIs have them.
std::string LongClip(const Container& c) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=40"};
    args.insert(args.end(), c.codec.begin(), c.codec.end());
    args.push_back("-an");
    return test::MakeClip(std::string("reader_") + c.name, args);
}

const Container kContainers[] = {
    {"mpeg4.avi", {"-c:v", "mpeg4", "-q:v", "4", "-g", "50"}},
    {"wmv2.wmv", {"-c:v", "wmv2", "-q:v", "4", "-g", "50"}},
    {"mpeg2.mpg", {"-c:v", "mpeg2video", "-q:v", "4", "-g", "15", "-f", "vob"}},
    {"mpeg2.m2v", {"-c:v", "mpeg2video", "-q:v", "4", "-g", "15"}},
    {"mpeg4bf.avi", {"-c:v", "mpeg4", "-q:v", "4", "-g", "50", "-bf", "2"}},
    {"mpeg2bf.mpg", {"-c:v", "mpeg2video", "-q:v", "4", "-g", "15", "-bf", "2", "-f", "vob"}},
    {"mpeg2bf.m2v", {"-c:v", "mpeg2video", "-q:v", "4", "-g", "15", "-bf", "2"}},
};

TEST(MovieReader, SeekingGivesThePicturesOfDecodingFromTheStart) {
    for (const Container& c : kContainers) {
        const std::string path = LongClip(c);
        std::string error;
        auto random = MovieReader::Open(path, error);
        ASSERT_NE(random, nullptr) << c.name << ": " << error;
        EXPECT_NEAR(random->FrameCount(), 1000.0, 2.0) << c.name;

        // Frames reached by seeking (far apart, also backwards) against the
        // same frames reached by decoding on from frame 0.
        const uint32_t targets[] = {600, 37, 38, 39, 250, 0, 1, 5, 875, 876};
        std::vector<Picture> seeked;
        for (uint32_t t : targets) {
            Picture p;
            ASSERT_TRUE(random->ReadFrame(t, p, error)) << c.name << " frame " << t << ": " << error;
            seeked.push_back(p);
        }
        EXPECT_LT(random->DecodedFrames(), 500u) << c.name << ": sampling must not decode everything";

        auto sequential = MovieReader::Open(path, error);
        ASSERT_NE(sequential, nullptr);
        std::vector<Picture> inOrder(900);
        for (uint32_t f = 0; f < 900; ++f) ASSERT_TRUE(sequential->ReadFrame(f, inOrder[f], error)) << f;
        for (size_t i = 0; i < std::size(targets); ++i) {
            EXPECT_EQ(seeked[i].y.data, inOrder[targets[i]].y.data) << c.name << " frame " << targets[i];
            EXPECT_EQ(seeked[i].u.data, inOrder[targets[i]].u.data) << c.name << " frame " << targets[i];
        }
    }
}

TEST(MovieReader, AFramePastTheEndGivesTheLastPicture) {
    const std::string path = LongClip(kContainers[0]);
    std::string error;
    auto reader = MovieReader::Open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    Picture last, past;
    ASSERT_TRUE(reader->ReadFrame(reader->FrameCount() - 1, last, error)) << error;
    ASSERT_TRUE(reader->ReadFrame(reader->FrameCount() + 40, past, error)) << error;
    EXPECT_EQ(last.y.data, past.y.data);
    EXPECT_EQ(past.width(), 176);
    EXPECT_EQ(past.height(), 144);
}

}  // namespace
}  // namespace kivo::framesrv
