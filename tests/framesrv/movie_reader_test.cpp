#include "framesrv/movie_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <iterator>

#include "support/field_clips.h"
#include "support/fixtures.h"
#include "support/unstreamable_clips.h"

namespace kivo::framesrv {
namespace {

using test::TempDir;
using test::WriteFile;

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

TEST(MovieReader, AWmvWhosePicturesStartLateCountsOnlyThePicturesItHolds) {
    // 4 s of 25p pictures with sound: the WMV's pictures start after its
    // sound (by 46 ms, or a second later still), while the duration the file
    // gives runs from 0. Counted from the first picture, that duration put
    // frames past the last picture, which then could not be read.
    struct Case {
        const char* name;
        std::vector<std::string> muxOptions;
    };
    const Case cases[] = {
        {"reader_late_pictures.wmv", {}},
        {"reader_late_pictures_offset.wmv", {"-output_ts_offset", "1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=4",
                                         "-f", "lavfi", "-i", "sine=duration=4",
                                         "-c:v", "wmv2", "-g", "25", "-c:a", "wmav2"};
        args.insert(args.end(), c.muxOptions.begin(), c.muxOptions.end());
        const std::string path = test::MakeClip(c.name, args);
        std::string error;
        auto reader = MovieReader::Open(path, error);
        ASSERT_NE(reader, nullptr) << c.name << ": " << error;
        EXPECT_EQ(reader->FrameCount(), 100u) << c.name;

        // The last frame by a seek, then every frame in order: each is a
        // picture of its own, the last one the same either way.
        Picture last;
        ASSERT_TRUE(reader->ReadFrame(reader->FrameCount() - 1, last, error)) << c.name << ": " << error;
        auto sequential = MovieReader::Open(path, error);
        ASSERT_NE(sequential, nullptr);
        Picture p, before;
        for (uint32_t f = 0; f < sequential->FrameCount(); ++f) {
            ASSERT_TRUE(sequential->ReadFrame(f, p, error)) << c.name << " frame " << f << ": " << error;
            if (f > 0) {
                EXPECT_NE(p.y.data, before.y.data) << c.name << " frame " << f << " repeats the one before";
            }
            before = p;
        }
        EXPECT_EQ(p.y.data, last.y.data) << c.name;
    }
}

// 8 s of MPEG-2 with B-frames in a program stream; `filter` makes the
// pictures of each piece its own, `muxOptions` shift its timestamps.
std::string MpegPiece(const std::string& name, const std::string& filter, const std::vector<std::string>& muxOptions) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=8" + filter,
                                     "-c:v", "mpeg2video", "-q:v", "4", "-g", "15", "-bf", "2"};
    args.insert(args.end(), muxOptions.begin(), muxOptions.end());
    args.insert(args.end(), {"-f", "vob", "-an"});
    return test::MakeClip(name, args);
}

std::string Joined(const std::vector<std::string>& bytes) {
    std::string all;
    for (const std::string& b : bytes) all += b;
    return all;
}

TEST(MovieReader, MpegStreamsWithATimestampJumpAreNumberedByTheirPictures) {
    const std::string first = MpegPiece("reader_piece_a.mpg", "", {});
    const std::string second = MpegPiece("reader_piece_b.mpg", ",negate", {});
    const std::string secondLater = MpegPiece("reader_piece_b600.mpg", ",negate", {"-output_ts_offset", "600"});
    struct Case {
        const char* name;
        std::string joined, secondPiece;
    };
    // Joined byte by byte, each piece keeping its timestamps.
    const Case cases[] = {
        {"a joined VOB set: the timestamps start again",
         test::MakeDerivedClip("reader_joined_restart.mpg", {first, second}, Joined), second},
        {"a capture with a break: the timestamps leap ten minutes",
         test::MakeDerivedClip("reader_joined_break.mpg", {first, secondLater}, Joined), secondLater},
    };
    for (const Case& c : cases) {
        std::string error;
        auto joined = MovieReader::Open(c.joined, error);
        ASSERT_NE(joined, nullptr) << c.name << ": " << error;
        auto a = MovieReader::Open(first, error);
        auto b = MovieReader::Open(c.secondPiece, error);
        ASSERT_TRUE(a && b) << error;
        const uint32_t n = a->FrameCount();
        EXPECT_EQ(n, 200u);
        EXPECT_EQ(joined->FrameCount(), n + b->FrameCount()) << c.name;

        // Every 7th frame from the last one back, each reached by a seek
        // (across the seam too), against the pieces read alone.
        uint32_t reads = 0;
        for (int64_t t = joined->FrameCount() - 1; t >= 0; t -= 7, ++reads) {
            const auto f = static_cast<uint32_t>(t);
            Picture got, alone;
            ASSERT_TRUE(joined->ReadFrame(f, got, error)) << c.name << " frame " << f << ": " << error;
            ASSERT_TRUE(f < n ? a->ReadFrame(f, alone, error) : b->ReadFrame(f - n, alone, error)) << error;
            EXPECT_EQ(got.y.data, alone.y.data) << c.name << " frame " << f;
            EXPECT_EQ(got.v.data, alone.v.data) << c.name << " frame " << f;
        }
        // Each frame from the key frame before it (a group of 15): never the
        // movie from its start.
        EXPECT_LE(joined->DecodedFrames(), reads * 16u) << c.name;
    }
}

TEST(MovieReader, EveryFrameOfALongProgramStreamIsReachedBySeeking) {
    // 4 minutes of interlaced MPEG-2 with B-frames and sound in a program
    // stream, a group of 12 pictures. In files this long some pictures begin
    // in the last bytes of the pack before the one the demuxer names for
    // them; read from there they came cut, were not known again, and the
    // frames of their group could not be read at all.
    const std::string path = test::LongInterlacedMpegClip();
    std::string error;
    auto random = MovieReader::Open(path, error);
    ASSERT_NE(random, nullptr) << error;
    const uint32_t count = random->FrameCount();
    ASSERT_EQ(count, 6000u);

    // One frame of every group, at every place in a group in turn, each
    // after a jump half the movie away; against the frames decoded in order.
    std::vector<uint32_t> targets;
    for (uint32_t group = 0; group * 12 < count; ++group) targets.push_back(group * 12 + group % 12);
    std::vector<std::vector<uint8_t>> seeked;
    Picture p;
    for (uint32_t t : targets) {
        ASSERT_TRUE(random->ReadFrame((t + count / 2) % count, p, error)) << error;
        ASSERT_TRUE(random->ReadFrame(t, p, error)) << "frame " << t << ": " << error;
        seeked.push_back(p.y.data);
    }
    auto sequential = MovieReader::Open(path, error);
    ASSERT_NE(sequential, nullptr);
    for (size_t i = 0, f = 0; i < targets.size(); ++f) {
        ASSERT_TRUE(sequential->ReadFrame(static_cast<uint32_t>(f), p, error)) << f << ": " << error;
        if (f != targets[i]) continue;
        EXPECT_EQ(seeked[i], p.y.data) << "frame " << f;
        ++i;
    }
}

TEST(MovieReader, AKeyPictureWithoutAPositionOfItsOwnIsReachedBySeeking) {
    // Slides over a still lower half, a group of 12: the pictures between the
    // slides' key pictures are so small that a key picture often starts in
    // the pack of the pictures before it, and the demuxer gives it no byte
    // position. Sought from the file's start instead, it was taken for an
    // earlier key picture that ends in the same bytes, and the frame read
    // showed another slide.
    const std::string path =
        test::MakeClip("reader_slides_unpositioned_keys.mpg",
                       {"-f",   "lavfi", "-i",   "testsrc2=size=352x144:rate=1,fps=25,pad=352:288:0:0:gray",
                        "-f",   "lavfi", "-i",   "sine=duration=20",
                        "-t",   "20",    "-c:v", "mpeg2video",
                        "-b:v", "3000k", "-g",   "12",
                        "-bf",  "2",     "-c:a", "mp2",
                        "-f",   "vob"});
    std::string error;
    auto sequential = MovieReader::Open(path, error);
    ASSERT_NE(sequential, nullptr) << error;
    const uint32_t count = sequential->FrameCount();
    ASSERT_EQ(count, 500u);
    std::vector<std::vector<uint8_t>> inOrder;
    Picture p;
    for (uint32_t f = 0; f < count; ++f) {
        ASSERT_TRUE(sequential->ReadFrame(f, p, error)) << f << ": " << error;
        inOrder.push_back(p.y.data);
    }
    // Each frame on a fresh reader, one at every place of a group in turn,
    // and on one reader jumping back and forth.
    auto jumping = MovieReader::Open(path, error);
    ASSERT_NE(jumping, nullptr);
    int wrong = 0;
    for (uint32_t group = 0; group * 12 < count; ++group) {
        const uint32_t t = std::min(count - 1, group * 12 + group % 12);
        auto fresh = MovieReader::Open(path, error);
        ASSERT_TRUE(fresh->ReadFrame(t, p, error)) << "frame " << t << ": " << error;
        wrong += p.y.data != inOrder[t];
        ASSERT_TRUE(jumping->ReadFrame((t + count / 2) % count, p, error)) << error;
        wrong += p.y.data != inOrder[(t + count / 2) % count];
        ASSERT_TRUE(jumping->ReadFrame(t, p, error)) << "frame " << t << ": " << error;
        wrong += p.y.data != inOrder[t];
    }
    EXPECT_EQ(wrong, 0);
}
TEST(MovieReader, AFrameTheFileNoLongerHoldsCannotBeRead) {
    // Movies cut at 30 %: the AVI header still counts the frames of the whole
    // movie; the WMV and the program stream count what the file holds.
    auto cut = [](const std::vector<std::string>& bytes) { return bytes[0].substr(0, bytes[0].size() * 3 / 10); };
    for (const Container& c : {kContainers[0], kContainers[1], kContainers[5]}) {
        const std::string path = test::MakeDerivedClip(std::string("reader_cut_") + c.name, {LongClip(c)}, cut);
        std::string error;
        auto reader = MovieReader::Open(path, error);
        ASSERT_NE(reader, nullptr) << c.name << ": " << error;
        // Read on from the start until a frame fails: the frames it still holds.
        uint32_t held = 0;
        Picture p;
        while (held < reader->FrameCount() && reader->ReadFrame(held, p, error)) ++held;
        EXPECT_GT(held, 250u) << c.name << ": " << error;
        EXPECT_LT(held, 350u) << c.name << ": the last picture was given again";
        if (held < reader->FrameCount()) {
            // Reached by seeking as well, and without spoiling what follows.
            EXPECT_FALSE(reader->ReadFrame(900, p, error)) << c.name;
            EXPECT_NE(error.find("900"), std::string::npos) << error;
            EXPECT_FALSE(reader->ReadFrame(reader->FrameCount() - 1, p, error)) << c.name;
        }
        EXPECT_TRUE(reader->ReadFrame(100, p, error)) << c.name << ": " << error;
    }
}

TEST(MovieReader, DecodingTowardAFrameStartsAtAKeyFrameAndStopsAfterAMinute) {
    // An AVI whose index was never written (its idx1 chunk cut off): seeking
    // knows only the key frames read so far, so the packets up to the frame
    // are read on first, and decoding starts at the key frame before it.
    const std::string whole = test::MakeClip(
        "reader_key250.avi", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=120", "-c:v", "mpeg4",
                              "-q:v", "5", "-g", "250", "-an"});
    const std::string noIndex = test::MakeDerivedClip("reader_key250_no_index.avi", {whole}, [](const auto& bytes) {
        return bytes[0].substr(0, bytes[0].rfind("idx1"));
    });
    std::string error;
    auto reader = MovieReader::Open(noIndex, error);
    auto reference = MovieReader::Open(whole, error);
    ASSERT_TRUE(reader && reference) << error;
    for (uint32_t t : {2900u, 100u, 2000u}) {
        Picture got, expected;
        ASSERT_TRUE(reader->ReadFrame(t, got, error)) << t << ": " << error;
        ASSERT_TRUE(reference->ReadFrame(t, expected, error)) << t << ": " << error;
        EXPECT_EQ(got.y.data, expected.y.data) << t;
    }
    EXPECT_LT(reader->DecodedFrames(), 3u * 260u);

    // Key frames two minutes apart (600 frames at 5 frames a second): a frame
    // more than a minute of decoding away from them is not decoded (an abort
    // would wait for that, and a scan would repeat it for every sample).
    const std::string rareKeys = test::MakeClip(
        "reader_rare_keys.avi", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=5:duration=150", "-c:v", "mpeg4",
                                 "-q:v", "5", "-g", "600", "-an"});
    reader = MovieReader::Open(rareKeys, error);
    ASSERT_NE(reader, nullptr) << error;
    Picture p;
    EXPECT_TRUE(reader->ReadFrame(250, p, error)) << error;
    EXPECT_TRUE(reader->ReadFrame(700, p, error)) << error;
    auto fresh = MovieReader::Open(rareKeys, error);
    EXPECT_FALSE(fresh->ReadFrame(500, p, error));
    EXPECT_NE(error.find("too far"), std::string::npos) << error;
    EXPECT_LE(fresh->DecodedFrames(), 301u);
}

TEST(MovieReader, OpeningTellsTheStepThatFailed) {
    TempDir dir;
    WriteFile(dir.file("junk.avi"), std::string(4000, 'x'));
    struct Case {
        const char* name;
        std::string path;
        MovieOpenFailure failure;
    };
    const Case cases[] = {
        {"no file", dir.file("none.avi"), MovieOpenFailure::File},
        {"not a movie", dir.file("junk.avi"), MovieOpenFailure::File},
        {"sound only", test::SoundOnlyClip(), MovieOpenFailure::NoVideoStream},
        {"a video stream of no frames", test::NoFramesClip(), MovieOpenFailure::Stream},
        {"an unknown codec", test::UnknownCodecClip(), MovieOpenFailure::Decoder},
        {"a movie", LongClip(kContainers[0]), MovieOpenFailure::None},
    };
    for (const Case& c : cases) {
        std::string error;
        MovieOpenFailure failure = MovieOpenFailure::None;
        auto reader = MovieReader::Open(c.path, error, &failure);
        EXPECT_EQ(failure, c.failure) << c.name << ": " << error;
        EXPECT_EQ(reader == nullptr, c.failure != MovieOpenFailure::None) << c.name;
        if (!reader) {
            EXPECT_NE(error.find(c.path.substr(c.path.find_last_of('/') + 1)), std::string::npos) << error;
        }
    }
    // Reading a program stream's pictures takes a pass over the file, which
    // an abort stops.
    const std::atomic<bool> abort{true};
    std::string error;
    MovieOpenFailure failure = MovieOpenFailure::None;
    EXPECT_EQ(MovieReader::Open(LongClip(kContainers[2]), error, &failure, &abort), nullptr);
    EXPECT_EQ(failure, MovieOpenFailure::File);
    EXPECT_NE(MovieReader::Open(LongClip(kContainers[0]), error, &failure, &abort), nullptr);
}

}  // namespace
}  // namespace kivo::framesrv
