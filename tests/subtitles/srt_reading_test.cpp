// Reading SRT files: fixed-column times, the repairs of overlapping entries,
// the PAL speed-up, and what makes a file invalid, seen through the cleaned
// SRT that the job writes.
#include <gtest/gtest.h>

#include "subtitles/subtitle_job.h"
#include "support/fixtures.h"

namespace kivo {
namespace {

std::string TimeText(const srtTime& t) { return SrtTimeText(t); }

TEST(SrtTimes, ParseAsFilesWriteThem) {
    struct Case {
        const char* text;
        const char* read;  // as written back; "" when invalid
    } cases[] = {
        {"00:00:01,000", "00:00:01,000"},
        {"09:59:59,999", "09:59:59,999"},
        {"0:00:01,000", "00:00:01,000"},   // a one-digit hour
        {"00:00:01,50", "00:00:01,500"},   // hundredths
        {"00:00:01,5", "00:00:01,500"},    // tenths
        {"00:00:01,05", "00:00:01,050"},
        {"00:00:01.250", "00:00:01,250"},  // "." before the fraction
        {" 00:00:01,000\t", "00:00:01,000"},
        {"10:00:00,000", ""},              // ten hours and more
        {"00:60:00,000", ""},
        {"00:00:60,000", ""},
        {"00:00:01,1234", ""},
        {"00:00:01", ""},
        {"01-02-03.456", ""},
        {"00:00:01;000", ""},
        {"ab:cd:ef,ghi", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        srtTime t;
        EXPECT_EQ(ParseSrtTime(c.text, t), *c.read != 0) << c.text;
        if (*c.read) {
            EXPECT_EQ(TimeText(t), c.read) << c.text;
        }
    }

    const std::pair<const char*, bool> lines[] = {
        {"00:00:01,000 --> 00:00:02,000", true},
        {"00:00:01,000   -->    00:00:02,000", true},
        {"00:00:01,000-->00:00:02,000", true},
        {"00:00:01,000 --> 00:00:02,000 X1:100 X2:600 Y1:20 Y2:50", true},
        {"\t0:00:01.5 --> 0:00:02,25  ", true},
        {"00:00:01,000 -> 00:00:02,000", false},
        {"00:00:01,000 --> ", false},
        {"00:00:01,000 --> 00:00:0", false},
        {"One --> Two", false},
    };
    for (const auto& [line, valid] : lines) {
        srtTime start, end;
        EXPECT_EQ(ParseSrtTimeLine(line, start, end), valid) << line;
    }
}

TEST(SrtTimes, MillisecondsAndTheSpeedUp) {
    srtTime t;
    // 3723456 ms is 3600000 + 2 * 60000 + 3 * 1000 + 456, hence 01:02:03,456. The number lies
    // below 2^24, so a float holds it exactly and the way back with TimeToMs loses nothing.
    MsToTime(t, 3723456.0f);
    EXPECT_EQ(TimeText(t), "01:02:03,456");
    EXPECT_FLOAT_EQ(TimeToMs(t), 3723456.0f);

    // The factor is 23.976 / 25 = 0.95904: 100000 ms become 95904, and 3600000 ms become 3452544,
    // which is 57 minutes and 32.544 seconds. Zero has to stay zero.
    const std::pair<const char*, const char*> speedUps[] = {
        {"00:01:40,000", "00:01:35,904"},
        {"00:00:00,000", "00:00:00,000"},
        {"01:00:00,000", "00:57:32,544"},
    };
    for (const auto& [before, after] : speedUps) {
        ASSERT_TRUE(ParseSrtTime(before, t));
        SpeedUpTime(t);
        EXPECT_EQ(TimeText(t), after) << before;
    }
}

TEST(SrtTimes, HasNonDigit) {
    // An empty text has no character that isn't a digit, so the answer is false. A caller that
    // needs a number must test for the empty text itself.
    EXPECT_FALSE(HasNonDigit(""));
    EXPECT_FALSE(HasNonDigit("0123456789"));
    for (const char* text : {"1 ", " 1", "-1", "+1", "1a", "\xEF\xBB\xBF" "1"}) EXPECT_TRUE(HasNonDigit(text)) << text;
}

TEST(ItalicTags, RemovedInAnyCaseOthersKept) {
    struct Case {
        const char* in;
        const char* out;
        bool removed;
    } cases[] = {
        {"<i>Hello</I>", "Hello", true},
        {"<I>Hello</i>|World", "Hello|World", true},
        {"Hello|World", "Hello|World", false},
        {"<b>Bold</b>", "<b>Bold</b>", false},
        {"<i>a<b>b</b></i>", "a<b>b</b>", true},
        {"<<i>i>", "<i>", true},  // one pass: what the removal leaves stays
        {"< i>", "< i>", false},
        {"<i", "<i", false},
    };
    // The return value tells whether a tag was taken out, and the text is changed in place. In
    // "<<i>i>" the tag in the middle goes, and the "<" before it and the "i>" after it close up to
    // a new "<i>" that stays.
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(StripItalicTags(text), c.removed) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
        // The renderer's characters the same way.
        QString characters = QString::fromUtf8(c.in);
        // The QString overload must agree with the std::string one on every case, in the answer
        // and in the text that is left.
        EXPECT_EQ(StripItalicTags(characters), c.removed) << c.in;
        EXPECT_EQ(characters, QString::fromUtf8(c.out)) << c.in;
    }
}

// One subtitle job of mode 0 on a movie with the given SRT beside it.
struct CleanedSrt {
    int32_t result;
    std::string error;
    std::string written;  // "" when no file was written
    int32_t count;
    std::vector<std::string> warnings;
};

CleanedSrt Clean(const std::string& srt, bool speedUp = false, int32_t fps = 25, int32_t shiftMs = 0) {
    test::TempDir in, out;
    test::WriteFile(in.file("movie.srt"), srt);
    TSubDef job;
    job.mode = 0;
    job.moviePath = in.file("movie.avi");
    job.outputFolder = out.path().string() + "/";
    job.speedUp = speedUp;
    job.fps = fps;
    job.shiftMs = shiftMs;
    job.count = 77;
    CleanedSrt r;
    r.result = ProcessSubtitles(job);
    r.error = GetSubsError();
    r.count = job.count;
    r.warnings = job.warnings;
    const std::string cleaned = out.file("movie.srt");
    r.written = std::filesystem::exists(cleaned) ? test::ReadFile(cleaned) : "";
    return r;
}

TEST(SrtReading, TableOfOddities) {
    const std::string invalid = "Invalid SRT input file.";
    struct Case {
        const char* what;
        std::string srt;
        int32_t result;
        std::string written;
        bool speedUp = false;
        int32_t fps = 25;
        int32_t shiftMs = 0;
    } cases[] = {
        {"numbers 7 and 9 become 1 and 2",
         "7\n00:00:01,000 --> 00:00:02,000\nOne\n\n9\n00:00:03,000 --> 00:00:04,000\nTwo\nLines\n", 2,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\nLines\r\n"},
        {"CR LF lines, a final line without its end",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo", 2,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n"},
        {"an entry without text is dropped, its number stays used, its end still counts",
         "1\n00:00:01,000 --> 00:00:06,000\n\n2\n00:00:04,000 --> 00:00:08,000\nTwo\n", 2,
         "\r\n2\r\n00:00:06,100 --> 00:00:08,000\r\nTwo\r\n"},
        {"an overlapping start moves after the previous end, an end before it after the start",
         "1\n00:00:01,000 --> 00:00:05,000\nOne\n\n2\n00:00:04,000 --> 00:00:05,050\nTwo\n", 2,
         "1\r\n00:00:01,000 --> 00:00:05,000\r\nOne\r\n\r\n2\r\n00:00:05,100 --> 00:00:05,200\r\nTwo\r\n"},
        {"an entry of no length is given one frame", "1\n00:00:01,000 --> 00:00:01,000\nOne\n", 1,
         "1\r\n00:00:01,000 --> 00:00:01,040\r\nOne\r\n"},
        {"one frame at 30 fps", "1\n00:00:01,000 --> 00:00:01,000\nOne\n", 1,
         "1\r\n00:00:01,000 --> 00:00:01,034\r\nOne\r\n", false, 30},
        {"tags and other text copied as they are, a blank line inside the text counts",
         "1\n00:00:01,000 --> 00:00:02,000\n<i>Hello</i>\n   \n<b>World</b> & more\n", 1,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hello</i>\r\n   \r\n<b>World</b> & more\r\n"},
        {"whatever follows the times on their line is ignored", "1\n00:00:01,000 --> 00:00:02,500 X1:100 X2:200\nOne\n",
         1, "1\r\n00:00:01,000 --> 00:00:02,500\r\nOne\r\n"},
        {"one empty line at the end", "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n", 1,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n"},
        {"several empty and blank lines at the end end the file",
         "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n\n  \n\t\n\n", 1, "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n"},
        {"the last entry without text, then several empty lines",
         "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\n\n\n\n", 2,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n"},
        {"CR alone ends the lines of a file without LF",
         "1\r00:00:01,000 --> 00:00:02,000\rOne\r\r2\r00:00:03,000 --> 00:00:04,000\rTwo\r", 2,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n"},
        {"CR CR LF and LF mixed with CR LF",
         "1\r\r\n00:00:01,000 --> 00:00:02,000\r\r\nOne\n\r\n2\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\r\n", 2,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n"},
        {"a missing empty line between entries, or a line of blanks in its place",
         "1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n  \n"
         "3\n00:00:05,000 --> 00:00:06,000\n4\n00:00:07,000 --> 00:00:08,000\nFour\n", 4,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n"
         "\r\n4\r\n00:00:07,000 --> 00:00:08,000\r\nFour\r\n"},
        {"a text line of digits that no time line follows is text",
         "1\n00:00:01,000 --> 00:00:02,000\n42\n--> 7 <--\n  \n", 1,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\n42\r\n--> 7 <--\r\n"},
        {"a UTF-8 signature is skipped",
         "\xEF\xBB\xBF"
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xC3\xA9\r\n",
         1, "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xC3\xA9\r\n"},
        {"Latin-1 bytes copied as they are", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9\n", 1,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xE9\r\n"},
        {"speed-up at 25 fps", "1\n00:01:40,000 --> 00:01:42,000\nOne\n", 1,
         "1\r\n00:01:35,904 --> 00:01:37,822\r\nOne\r\n", true, 25},
        {"no speed-up at 30 fps", "1\n00:01:40,000 --> 00:01:42,000\nOne\n", 1,
         "1\r\n00:01:40,000 --> 00:01:42,000\r\nOne\r\n", true, 30},
        {"moved 480 ms earlier: over by 0 left out, started before 0 from 0",
         "1\n00:00:00,100 --> 00:00:00,200\nOne\n\n2\n00:00:00,300 --> 00:00:01,000\nTwo\n\n"
         "3\n00:00:03,000 --> 00:00:04,000\nThree\n",
         3, "\r\n2\r\n00:00:00,000 --> 00:00:00,520\r\nTwo\r\n\r\n3\r\n00:00:02,520 --> 00:00:03,520\r\nThree\r\n", false,
         25, -480},
        {"moved on the movie's clock, then sped up", "1\n00:01:40,480 --> 00:01:42,480\nOne\n", 1,
         "1\r\n00:01:35,904 --> 00:01:37,822\r\nOne\r\n", true, 25, -480},
        {"empty file", "", 0, ""},
        {"the times as the last line: an entry without text", "1\n00:00:01,000 --> 00:00:02,000\n", 1, ""},
        {"no readable entry: ten hours", "1\n10:00:00,000 --> 10:00:01,000\nOne\n", -1, ""},
        {"no readable entry: no arrow", "1\n00:00:01,000 -> 00:00:02,000\nOne\n", -1, ""},
        {"no readable entry: a time line cut short", "1\n00:00:01,000 --> 00:00:0\nOne\n", -1, ""},
        {"only empty lines", "\n\n\n", -1, ""},
        {"only blank lines", "  \n \n", -1, ""},
    };
    for (const Case& c : cases) {
        const CleanedSrt r = Clean(c.srt, c.speedUp, c.fps, c.shiftMs);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.written, c.written) << c.what;
        if (c.result >= 0) {
            EXPECT_EQ(r.error, "") << c.what;
            EXPECT_EQ(r.count, c.result) << c.what;
        } else {
            EXPECT_EQ(r.error, invalid) << c.what;
            EXPECT_EQ(r.count, 77) << c.what << ": a failed job leaves the count it was given";
        }
    }
}

// The text as Windows' "Unicode" files hold it: a byte-order mark, then
// two bytes a character.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : text) {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Files from the web and from other programs: each oddity is read, and an
// entry that still cannot be read is left out with a warning that names it,
// the entries around it kept.
TEST(SrtReading, RealWorldFilesLoseNoReadableEntry) {
    const std::string two =
        "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n";
    struct Case {
        const char* what;
        std::string srt;
        std::string written;
        std::vector<std::string> warnings = {};
    } cases[] = {
        {"hundredths and tenths of a second",
         "1\n00:00:01,0 --> 00:00:02,00\nOne\n\n2\n00:00:03,00 --> 00:00:04,0\nTwo\n", two},
        {"centiseconds as other programs write them",
         "1\n00:00:01,50 --> 00:00:02,75\nOne\n",
         "1\r\n00:00:01,500 --> 00:00:02,750\r\nOne\r\n"},
        {"one-digit hours", "1\n0:00:01,000 --> 0:00:02,000\nOne\n\n2\n0:00:03,000 --> 0:00:04,000\nTwo\n", two},
        {"a point before the milliseconds",
         "1\n00:00:01.000 --> 00:00:02.000\nOne\n\n2\n00:00:03,000 --> 00:00:04.000\nTwo\n", two},
        {"more than one blank around the arrow, or none",
         "1\n00:00:01,000   -->  00:00:02,000\nOne\n\n2\n00:00:03,000-->00:00:04,000\nTwo\n", two},
        {"a blank after the number of a later entry",
         "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2 \n00:00:03,000 --> 00:00:04,000\nTwo\n", two},
        {"position tags after the times",
         "1\n00:00:01,000 --> 00:00:02,000 X1:100 X2:600 Y1:400 Y2:450\nOne\n\n"
         "2\n00:00:03,000 --> 00:00:04,000  X1:1 X2:2 Y1:3 Y2:4\nTwo\n",
         two},
        {"a time line without its number", "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n00:00:03,000 --> 00:00:04,000\nTwo\n",
         two},
        {"UTF-16 little-endian with its byte-order mark",
         Utf16(u"1\n00:00:01,000 --> 00:00:02,000\nCaf\u00E9\n", false),
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xC3\xA9\r\n"},
        {"UTF-16 big-endian with its byte-order mark, CR LF",
         Utf16(u"1\r\n00:00:01,000 --> 00:00:02,000\r\n\u0414\u0430\r\n", true),
         "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xD0\x94\xD0\xB0\r\n"},
        {"two files joined, each with its byte-order mark",
         "\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n\xEF\xBB\xBF"
         "2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n",
         two},
        {"an entry that cannot be read between two that can",
         "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:02,500 -> 00:00:02,900\nLost\n\n"
         "3\n00:00:03,000 --> 00:00:04,000\nTwo\n",
         two, {"Subtitle entry 2 at line 5 cannot be read; it is left out."}},
        {"an entry of ten hours, and a block that is no entry",
         "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n10:00:00,000 --> 10:00:01,000\nLate\n\n"
         "Some words\nmore words\n\n4\n00:00:03,000 --> 00:00:04,000\nTwo\n",
         two,
         {"Subtitle entry 2 at line 5 cannot be read; it is left out.",
          "A subtitle entry at line 9 cannot be read; it is left out."}},
        {"a number as the last line", "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n", {"Subtitle entry 2 at line 5 cannot be read; it is left out."}},
    };
    for (const Case& c : cases) {
        const CleanedSrt r = Clean(c.srt);
        EXPECT_EQ(r.result, 2 - (c.written.find("Two") == std::string::npos)) << c.what;
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_EQ(r.written, c.written) << c.what;
        EXPECT_EQ(r.warnings, c.warnings) << c.what;
    }
}

TEST(SrtReading, EntriesOutOfOrderAreShownInTheOrderOfTheirTimes) {
    struct Case {
        const char* what;
        std::string srt;
        std::string written;
    } cases[] = {
        {"listed out of order",
         "1\n00:00:05,000 --> 00:00:06,000\nThird\n\n2\n00:00:01,000 --> 00:00:02,000\nFirst\n\n"
         "3\n00:00:03,000 --> 00:00:04,000\nSecond\n",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nFirst\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nSecond\r\n"
         "\r\n3\r\n00:00:05,000 --> 00:00:06,000\r\nThird\r\n"},
        {"equal starts keep their order, then the overlap rule moves the second",
         "1\n00:00:03,000 --> 00:00:04,000\nB\n\n2\n00:00:01,000 --> 00:00:02,000\nA1\n\n"
         "3\n00:00:01,000 --> 00:00:01,500\nA2\n",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nA1\r\n\r\n2\r\n00:00:02,100 --> 00:00:02,200\r\nA2\r\n"
         "\r\n3\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n"},
        {"a real overlap in order is still resolved",
         "1\n00:00:01,000 --> 00:00:05,000\nOne\n\n2\n00:00:04,000 --> 00:00:06,000\nTwo\n",
         "1\r\n00:00:01,000 --> 00:00:05,000\r\nOne\r\n\r\n2\r\n00:00:05,100 --> 00:00:06,000\r\nTwo\r\n"},
    };
    for (const Case& c : cases) {
        const CleanedSrt r = Clean(c.srt);
        EXPECT_EQ(r.result, 3 - (c.written.find("\r\n3\r\n") == std::string::npos)) << c.what;
        EXPECT_EQ(r.written, c.written) << c.what;
    }
}

// The movie's folder and the output folder are kept apart, so a test can look at the output alone.
// GoogleTest builds a new fixture object for each test, and with it new directories.
class SubtitleFiles : public ::testing::Test {
protected:
    // The movie itself is never created; its path serves to find the SRT and to name the outputs.
    // The count of 5 differs from the results expected below, so a job that leaves it alone can be
    // recognised.
    TSubDef Job(int mode) {
        TSubDef job;
        job.mode = static_cast<uint8_t>(mode);
        job.moviePath = in.file("Movie.avi");
        // The folder has to end in a slash, because file names are put straight after it.
        job.outputFolder = out.path().string() + "/";
        job.count = 5;
        return job;
    }
    test::TempDir in, out;
};

// The output gets the extension in small letters even though the input was found as Movie.SRT.
TEST_F(SubtitleFiles, TheMoviesSrtIsFoundInAnyLetterCase) {
    test::WriteFile(in.file("Movie.SRT"), "1\n00:00:01,000 --> 00:00:02,000\nOne\n");
    TSubDef job = Job(0);
    EXPECT_EQ(ProcessSubtitles(job), 1);
    EXPECT_TRUE(std::filesystem::exists(out.file("Movie.srt")));
}

TEST_F(SubtitleFiles, AMissingSrtWritesNothingAndKeepsTheCount) {
    TSubDef job = Job(0);
    // Zero is returned for a missing SRT as well as for an empty one. What tells them apart is the
    // error text, and the count, which only the empty file sets to 0.
    EXPECT_EQ(ProcessSubtitles(job), 0);
    EXPECT_EQ(GetSubsError(), "Subtitle file " + in.file("Movie.srt") + " was NOT found.");
    EXPECT_EQ(job.count, 5);
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));

    // The text stays until a job reads its SRT to the end.
    std::filesystem::create_directory(in.file("Other.srt"));  // a folder is no SRT
    job.moviePath = in.file("Other.avi");
    EXPECT_EQ(ProcessSubtitles(job), 0);
    EXPECT_EQ(GetSubsError(), "Subtitle file " + in.file("Other.srt") + " was NOT found.");
    // An empty SRT is enough to clear the old error: it is read to its end without finding an
    // entry.
    test::WriteFile(in.file("Movie.srt"), "");
    job.moviePath = in.file("Movie.avi");
    EXPECT_EQ(ProcessSubtitles(job), 0);
    EXPECT_EQ(GetSubsError(), "");
    EXPECT_EQ(job.count, 0);
}

// Mode 1 writes the STL script. Its folder doesn't exist and isn't made by the job, so opening the
// file fails; that is reported by a result of 0 and an error text, not by an exception.
TEST_F(SubtitleFiles, AnOutputThatCannotBeCreated) {
    test::WriteFile(in.file("Movie.srt"), "1\n00:00:01,000 --> 00:00:02,000\nOne\n");
    TSubDef job = Job(1);
    job.outputFolder = out.file("missing") + "/";
    EXPECT_EQ(ProcessSubtitles(job), 0);
    EXPECT_EQ(GetSubsError(), "Error creating output subtitles file " + out.file("missing") + "/Movie.stl");
    EXPECT_EQ(job.count, 5);
}

// Opening /dev/full succeeds and writing to it fails with "no space left", so the error comes
// after the output was opened. Unlike a file that can't be created, this one is thrown as a
// std::runtime_error.
TEST_F(SubtitleFiles, AWriteThatFailsIsRaisedWithTheFilesClosed) {
    test::WriteFile(in.file("Movie.srt"), "1\n00:00:01,000 --> 00:00:02,000\nOne\n");
    // A full disk: the cleaned SRT is a link to /dev/full.
    std::filesystem::create_symlink("/dev/full", out.file("Movie.srt"));
    // Declared outside the try block so that its count can still be checked after the exception.
    TSubDef job = Job(0);
    try {
        ProcessSubtitles(job);
        // Without this line a job that swallowed the write error would pass the test.
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Error writing subtitles file " + out.file("Movie.srt")),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(job.count, 5);
}

}  // namespace
}  // namespace kivo
