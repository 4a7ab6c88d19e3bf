// The rendering job (mode 2): its spumux file and pictures, the picture
// folder, the font size it renders at, progress, cancel and its thread.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/hq_subtitle_job.h"
#include "subtitles/subtitle_job.h"
#include "support/fixtures.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Builds an SRT text with entries of 1.5 seconds, one every 2 seconds: with firstSecond 1, entry 3
// runs from second 5 to 6.5. The hour is fixed at 00, so times must stay below one hour; 400
// entries end at about 13 minutes.
std::string Srt(int entries, int firstSecond = 1) {
    std::string srt;
    for (int i = 1; i <= entries; ++i) {
        const int s = firstSecond + 2 * (i - 1);
        char times[64];
        std::snprintf(times, sizeof times, "00:%02d:%02d,000 --> 00:%02d:%02d,500", s / 60, s % 60, (s + 1) / 60,
                      (s + 1) % 60);
        srt += std::to_string(i) + "\n" + times + "\nEntry " + std::to_string(i) + "|second line\n\n";
    }
    return srt;
}

// Subtitles are read from one temporary folder and results go to another, so what a test finds in
// the output was put there by the job or by the test itself. Each test gets a fresh fixture and so
// fresh folders.
class RenderingJob : public ::testing::Test {
protected:
    TSubDef Job(const std::string& movie = "Movie") {
        return test::HqJob(in.file(movie + ".avi"), out.path().string() + "/");
    }
    // The folder for a movie's pictures, without a slash at its end, so callers add "/0001.png"
    // themselves.
    std::string Folder(const std::string& movie = "Movie") { return out.file(movie); }
    test::TempDir in, out;
};

TEST_F(RenderingJob, WritesTheSpumuxFileAndAFourBitPicturePerEntry) {
    test::WriteFile(in.file("Movie.srt"),
                    "1\n00:00:01,000 --> 00:00:02,500\nOne\n\n"
                    "2\n00:00:03,000 --> 00:00:03,000\n\n\n"  // no text: dropped, its number used
                    "3\n00:00:04,000 --> 00:00:05,000\n<i>Three</i>|lines\n");
    fs::create_directory(Folder());
    test::WriteFile(Folder() + "/0009.png", "left by an earlier run");
    fs::create_directory(Folder() + "/keep");
    TSubDef job = Job();
    // The result is 3 although only two pictures are made, because the entry dropped for having no
    // text still counts.
    EXPECT_EQ(ProcessSubtitles(job), 3);
    EXPECT_EQ(job.count, 3);
    EXPECT_EQ(GetSubsError(), "");
    const std::string pictures = Folder() + "/";
    EXPECT_EQ(test::ReadFile(out.file("Movie.XML")),
              "<subpictures>\r\n"
              "   <stream>\r\n"
              "\t<spu start=\"00:00:01.000\" end=\"00:00:02.500\" image=\"" + pictures +
                  "0001.png\" transparent=\"FF0000\" > </spu>\r\n"
              "\t<spu start=\"00:00:04.000\" end=\"00:00:05.000\" image=\"" + pictures +
                  "0003.png\" transparent=\"FF0000\" > </spu>\r\n"
              "   </stream>\r\n"
              "</subpictures>\r\n");
    // The job empties an existing picture folder of old files but leaves the folders inside it
    // alone.
    EXPECT_FALSE(fs::exists(pictures + "0009.png"));
    EXPECT_TRUE(fs::is_directory(pictures + "keep"));
    EXPECT_FALSE(fs::exists(pictures + "0002.png"));
    for (const char* name : {"0001.png", "0003.png"}) {
        const std::string png = test::ReadFile(pictures + name);
        // A PNG begins with 8 bytes of signature, then 4 of length, 4 of type, 4 of width and 4 of
        // height, which puts the bit depth at byte 24 and the colour type at byte 25. The size
        // check keeps both reads inside the string.
        ASSERT_GT(png.size(), 26u) << name;
        EXPECT_EQ(png[24], 4) << name << ": bit depth";
        EXPECT_EQ(png[25], 3) << name << ": palette colour type";
        const QImage image(QString::fromStdString(pictures + name));
        EXPECT_EQ(image.size(), QSize(720, 576)) << name;
    }
}

TEST_F(RenderingJob, RendersAt20PointsForA32PointFontAndGivesTheSizeBack) {
    test::WriteFile(in.file("Movie.srt"), "1\n00:00:01,000 --> 00:00:02,000\nSized\n");
    TSubDef job = Job();
    job.font.size = 32;
    ASSERT_EQ(ProcessSubtitles(job), 1);
    EXPECT_EQ(job.font.size, 32);

    // The expected picture is drawn directly at 20 points and put through the same colour
    // reduction, so a difference can only come from what the job passed to the renderer.
    SubtitleFont at20 = job.font;
    at20.size = 20;
    TSubPicture expected;
    RenderSubtitle(expected, "Sized", 720, 576, 35, at20, 0x000000, 0x0000FF, false, 3, 2);
    // Both sides are converted to RGB32 so that pixels are compared, not the way each image stores
    // its palette.
    const QImage saved(QString::fromStdString(Folder() + "/0001.png"));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              ReduceToVga(expected.image).convertToFormat(QImage::Format_RGB32));

    // The pairs fit five eighths of the given size: 32 gives 20, 24 gives 15, and 36 gives 22.5,
    // which becomes 23.
    const std::pair<int, int> sizes[] = {{36, 23}, {24, 15}, {32, 20}};
    for (const auto& [given, rendered] : sizes) {
        job.font.size = given;
        SubtitleFont font = job.font;
        font.size = rendered;
        TSubPicture picture;
        RenderSubtitle(picture, "Sized", 720, 576, 35, font, 0x000000, 0x0000FF, false, 3, 2);
        ASSERT_EQ(ProcessSubtitles(job), 1);
        // If the size were not put back, running the same job again would shrink the font once
        // more.
        EXPECT_EQ(job.font.size, given);
        EXPECT_EQ(QImage(QString::fromStdString(Folder() + "/0001.png")).convertToFormat(QImage::Format_RGB32),
                  ReduceToVga(picture.image).convertToFormat(QImage::Format_RGB32))
            << given;
    }
}

TEST_F(RenderingJob, APictureFolderThatIsNotTheMoviesOwnFailsTheJob) {
    // A link under the movie's name, and names that would be the output
    // folder or the one above it: nothing is made or emptied there.
    test::TempDir elsewhere;
    test::WriteFile(elsewhere.file("precious.png"), "x");
    fs::create_directory_symlink(elsewhere.path(), Folder("Linked"));
    test::WriteFile(out.file("other.mpg"), "x");
    for (const std::string movie : {"Linked", ".", ""}) {
        // The subtitles are present for each name, so the failure comes from the picture folder
        // and not from a missing input.
        test::WriteFile(in.file(movie + ".srt"), "1\n00:00:01,000 --> 00:00:02,000\nOne\n");
        TSubDef job = Job(movie);
        job.font.size = 32;
        // A value that a successful run would replace by 1, so finding it again shows that a
        // failed job leaves the count alone.
        job.count = 4;
        EXPECT_EQ(ProcessSubtitles(job), -1) << movie;
        EXPECT_EQ(GetSubsError(), "Error Creating folder for rendered subtitles: " + out.path().string() + "/" + movie)
            << movie;
        // The XML file is already open when the folder fails, but its opening tags are not yet
        // written. The closing tags are written on the way out all the same, so only they are in
        // the file.
        EXPECT_EQ(test::ReadFile(out.file(movie + ".XML")), "   </stream>\r\n</subpictures>\r\n") << movie;
        EXPECT_EQ(job.font.size, 32);
        EXPECT_EQ(job.count, 4);
    }
    EXPECT_TRUE(fs::exists(elsewhere.file("precious.png")));
    EXPECT_TRUE(fs::exists(out.file("other.mpg")));
}

TEST_F(RenderingJob, AFileWithoutAReadableEntryEndsTheJobWithTheFileClosed) {
    test::WriteFile(in.file("Movie.srt"), "x\n00:00:09,000 -> 00:00:10,000\nBad\n");
    TSubDef job = Job();
    EXPECT_EQ(ProcessSubtitles(job), -1);
    EXPECT_EQ(GetSubsError(), "Invalid SRT input file.");
    EXPECT_EQ(test::ReadFile(out.file("Movie.XML")), "<subpictures>\r\n   <stream>\r\n   </stream>\r\n</subpictures>\r\n");
}

TEST_F(RenderingJob, APictureThatCannotBeSavedFailsTheJob) {
    test::WriteFile(in.file("Movie.srt"), Srt(3));
    fs::create_directory(Folder());
    // Clearing the picture folder spares folders, so this one survives until the job tries to save
    // a file under its name.
    fs::create_directory(Folder() + "/0002.png");  // in the way of the second picture
    TSubDef job = Job();
    EXPECT_EQ(ProcessSubtitles(job), -1);
    EXPECT_EQ(GetSubsError(), "Error rendering subtitles");
    const std::string xml = test::ReadFile(out.file("Movie.XML"));
    // The failed entry's line was written before its picture.
    EXPECT_NE(xml.find("0002.png"), std::string::npos);
    EXPECT_EQ(xml.find("0003.png"), std::string::npos);
    EXPECT_NE(xml.find("</subpictures>"), std::string::npos);
}

TEST_F(RenderingJob, AWriteThatFailsEndsTheJobWithItsText) {
    test::WriteFile(in.file("Movie.srt"), Srt(2));
    // Opening /dev/full works, but writing to it fails as on a full disk, so the error comes up
    // during writing and not on creation.
    fs::create_symlink("/dev/full", out.file("Movie.XML"));
    TSubDef job = Job();
    job.count = 9;
    EXPECT_EQ(ProcessSubtitles(job), -1);
    // rfind with position 0 looks for the text at the very start only, which leaves open what
    // detail follows the file name.
    EXPECT_EQ(GetSubsError().rfind("Error writing subtitles file " + out.file("Movie.XML"), 0), 0u) << GetSubsError();
    EXPECT_EQ(job.count, 9);
    EXPECT_EQ(job.font.size, 32);
}

TEST_F(RenderingJob, ProgressAfterEveryTenthEntryAgainstTheCountGiven) {
    test::WriteFile(in.file("Movie.srt"), Srt(25));
    SubsProgressBox box;
    TSubDef job = Job();
    job.progressBar = &box;
    // The count given beforehand is the total for the percentage, not a limit: all 25 entries are
    // rendered although it says 30.
    job.count = 30;
    ASSERT_EQ(ProcessSubtitles(job), 25);
    // Reports come after entries 10 and 20, and 25 is no multiple of ten, so the box ends with 20
    // * 100 / 30 = 66. Take removes the value, and a second call gives -1 for nothing new.
    EXPECT_EQ(box.Take(), 20 * 100 / 30);  // the last report: entry 20
    EXPECT_EQ(box.Take(), -1);

    // It has to be set again because the run before left 25 in it. With a total of 0 no percentage
    // can be worked out, as that would divide by zero.
    job.count = 0;  // no total: only the start is reported
    ASSERT_EQ(ProcessSubtitles(job), 25);
    EXPECT_EQ(box.Take(), 0);
}

TEST_F(RenderingJob, PicturesPast9999GetPlainNumbers) {
    TSubDef job = Job();
    // ProcessSubtitles would make this folder, but the test calls WriteSpuEntry directly to reach
    // entry 10000 without rendering all those before it.
    fs::create_directory(Folder());
    SubsTextFile xml;
    ASSERT_TRUE(xml.Create(out.file("Movie.XML")));
    TSubPicture picture;
    // Numbers are padded to four digits, so 12 becomes "0012", while 10000 already has five and
    // keeps them all.
    for (int32_t number : {12, 10000}) {
        srtRecord entry;
        entry.number = number;
        entry.startTime = {0, 0, 1, 0};
        entry.endTime = {0, 0, 2, 0};
        entry.text = "x";
        EXPECT_TRUE(WriteSpuEntry(xml, entry, job, picture, Folder() + "/", true));
    }
    xml.Close();
    EXPECT_TRUE(fs::exists(Folder() + "/0012.png"));
    EXPECT_TRUE(fs::exists(Folder() + "/10000.png"));
    EXPECT_NE(test::ReadFile(out.file("Movie.XML")).find("/10000.png\""), std::string::npos);
}

TEST_F(RenderingJob, ACancelStopsAfterTheEntryBeingRendered) {
    constexpr int total = 400;
    test::WriteFile(in.file("Movie.srt"), Srt(total));
    TSubDef job = Job();
    job.count = 6;
    std::shared_ptr<SubsThread> thread = SubsThread::Start(job);
    // Start records the thread in the job itself, so the job's owner can reach it without keeping
    // the returned pointer.
    EXPECT_EQ(job.threadHandle, thread);
    EXPECT_NE(job.threadId, 0u);
    // Cancel once the 57th picture is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(Folder() + "/0057.png") && !thread->Finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CancelSubtitles();
    // A cancelled job ends with 0, which sets it apart from -1 for an error and from the number of
    // entries on success.
    EXPECT_EQ(thread->Wait(), 0);
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(GetSubsError(), "Subtitles Rendering Cancelled!");
    EXPECT_EQ(job.count, 6);

    // Every entry before the cancel has its line and its picture, and the
    // file is closed properly.
    const std::string xml = test::ReadFile(out.file("Movie.XML"));
    int lines = 0;
    // Each search starts one character after the last hit, so every entry line is counted once.
    for (size_t at = xml.find("<spu "); at != std::string::npos; at = xml.find("<spu ", at + 1)) ++lines;
    int pictures = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(Folder())) ++pictures;
    // Picture 57 was there before the cancel, so at least 57 lines must exist, and fewer than the
    // total shows that the job did stop early.
    EXPECT_GE(lines, 57);
    EXPECT_LT(lines, total);
    // Equal numbers show that the cancel takes effect between entries, not between an entry's line
    // and its picture.
    EXPECT_EQ(pictures, lines);
    EXPECT_TRUE(xml.ends_with("> </spu>\r\n   </stream>\r\n</subpictures>\r\n"));
}

TEST_F(RenderingJob, TheThreadsExitCodeIsTheJobsResult) {
    test::WriteFile(in.file("Movie.srt"), Srt(12));
    TSubDef job = Job();
    std::shared_ptr<SubsThread> thread = SubsThread::Start(job);
    while (!thread->Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Waiting on a thread that has already finished still gives its result.
    EXPECT_EQ(thread->Wait(), 12);
    EXPECT_EQ(job.count, 12);

    // A new job clears an earlier cancel request.
    CancelSubtitles();
    // No job was running when the cancel was asked for. If the request stayed set, this job would
    // end with 0.
    EXPECT_EQ(SubsThread::Start(job)->Wait(), 12);
}

TEST_F(RenderingJob, ACancelAskedForAsSoonAsTheThreadStartsIsNotLost) {
    // Long enough that the job cannot end before the cancel; the thread may
    // render an entry or two before it sees the request.
    test::WriteFile(in.file("Movie.srt"), Srt(400));
    TSubDef job = Job();
    // The outcome depends on which thread runs first, so it is tried many times. An old request
    // has to be cleared before the new thread can run; cleared inside the thread, it could wipe
    // out a cancel that came right after Start.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::shared_ptr<SubsThread> thread = SubsThread::Start(job);
        CancelSubtitles();
        ASSERT_EQ(thread->Wait(), 0) << "attempt " << attempt;
        EXPECT_EQ(GetSubsError(), "Subtitles Rendering Cancelled!");
    }
}

TEST_F(RenderingJob, AJobStartedAgainWhileItRendersRunsAfterIt) {
    // Two threads on one job would write the same files and scale the same
    // font, leaving it at the rendering size.
    test::WriteFile(in.file("Movie.srt"), Srt(40));
    TSubDef job = Job();
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::shared_ptr<SubsThread> first = SubsThread::Start(job);
        // This call has to wait for the first run before it returns, which is why first is
        // expected to be finished on the next line without a Wait.
        std::shared_ptr<SubsThread> second = SubsThread::Start(job);
        EXPECT_TRUE(first->Finished()) << attempt;
        EXPECT_EQ(first->Wait(), 40);
        EXPECT_EQ(second->Wait(), 40);
        // The job refers to the newest thread, so the first one is reachable only through the
        // pointer kept here.
        EXPECT_EQ(job.threadHandle, second);
        EXPECT_EQ(job.font.size, 32) << attempt;
        const std::string xml = test::ReadFile(out.file("Movie.XML"));
        // One opening at the start and no second one further on show that the second run replaced
        // the file and did not mix with or append to the first.
        EXPECT_TRUE(xml.starts_with("<subpictures>\r\n   <stream>\r\n\t<spu ")) << attempt;
        EXPECT_EQ(xml.find("<subpictures>", 1), std::string::npos) << attempt;
    }
}

TEST(RenderingColours, BackgroundAndOutlineStayApartFromTheLetters) {
    // Colours keep red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. The usual
    // background is red, written as transparent="FF0000" in the XML; letters that turn red when
    // reduced to 16 colours would merge with it and get a blue background. The outline is black,
    // or white for letters that turn black.
    struct Case {
        Colour font, back, outline;
    } cases[] = {
        {0xFFFFFF, 0x0000FF, 0x000000},
        {0x000000, 0x0000FF, 0xFFFFFF},
        {0x0000FF, 0xFF0000, 0x000000},  // exact red: blue background
        {0x1010F0, 0xFF0000, 0x000000},  // becomes red in 16 colours
        {0x101010, 0x0000FF, 0xFFFFFF},  // becomes black
        {0x00FFFF, 0x0000FF, 0x000000},  // yellow
        {0xFF0000, 0x0000FF, 0x000000},  // blue
    };
    for (const Case& c : cases) {
        // Hex output makes the colour in a failure message look like the one in the table.
        EXPECT_EQ(SubsBackColor(c.font), c.back) << std::hex << c.font;
        EXPECT_EQ(SubsOutlineColor(c.font), c.outline) << std::hex << c.font;
    }
}

}  // namespace
}  // namespace kivo
