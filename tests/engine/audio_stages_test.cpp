// The stages of a movie after its video, from the stream copy of its audio
// to the step to the next movie, driven tick by tick through the real
// process runner and batch interpreter with scripted tools.
#include "engine/audio_stages.h"

#include "engine/audio_script.h"
#include "engine/scripted_run.h"
#include "engine/tool_commands.h"

using namespace kivo;
using test::Texts;
using test::Writes;

namespace fs = std::filesystem;

namespace {

// Tests lay out movies and files, script a tool with Plan, enter a stage and tick on, then read
// the log, the message boxes, the files left behind and the call counts. BeginAfterVideo enters at
// the audio copy, BeginAt at a later stage. The last test skips the ticking and calls
// NextMovieStage directly.
class AudioStages : public test::ScriptedRun {
protected:
    // The run's first stage after the video, with the video stream in place.
    void BeginAfterVideo(int videoKB = 500) {
        // The stream is named after the movie in slot 1, so that movie has to be set up before
        // this is called.
        test::WriteFile(out + FileStem(Movies().slots[1].videoPath) + ".MPV", std::string(videoKB * 1024, 'v'));
        BeginAt(esDemux);
    }
    // Built with the same FfmpegArguments and ToolCommandLine that the engine offers, so a
    // comparison with the log pins which mode ran and not the wording of the arguments. The tests
    // expect mode 0 for the stream copy and mode 2 for the encode.
    std::string FfmpegLine(std::uint8_t mode) const {
        std::string args;
        FfmpegArguments(out, 1, mode, args);
        return ToolCommandLine(tools + "ffmpeg", args);
    }
};

}  // namespace

// An AC3 stream of `frames` frames of 2560 bytes (48 kHz, 640 kbit/s) as the
// stream copy writes it; the frame `broken` (from 0) loses its sync word.
std::string Ac3Frames(int frames, int broken = -1) {
    return "i=0; while [ $i -lt " + std::to_string(frames) + " ]; do if [ $i -eq " + std::to_string(broken) +
           " ]; then printf '\\000\\000\\000\\000\\044'; else printf '\\013\\167\\000\\000\\044'; fi; "
           "head -c 2555 /dev/zero; i=$((i+1)); done > \"$out\"";
}

TEST_F(AudioStages, TheStreamCopyOfAc3ThatNeedsNoEncodeBecomesTheAudioStream) {
    aviData& m = Movie(1, "a.avi");
    m.info.audioCodec = "AC3";
    m.info.channels = 6;
    m.info.sampleRate = 48000;
    m.info.audioKbps = 448;  // 448 KB expected in 8 s
    // Files of an earlier run: a copy the new one must not be added to, and an older stream.
    test::WriteFile(out + "a_DEMUXED.AC3", std::string(1000 * 1024, 'o'));
    test::WriteFile(out + "a.AC3", "old");
    Plan("ffmpeg", {Ac3Frames(160)});
    BeginAfterVideo();
    TickUntil(esMux);
    EXPECT_EQ(LogFrom("Starting AUDIO Demux:"),
              (Texts{"Starting AUDIO Demux:", FfmpegLine(0), "Encoded size = 400 KB (expected 448 KB)",
                     "Using demuxed file at 448kbps and bypassing audio re-encode.", "Renaming to: " + out + "a.AC3"}));
    EXPECT_EQ(Size("a.AC3"), 400u * 1024);
    EXPECT_FALSE(Exists("a_DEMUXED.AC3"));
    EXPECT_EQ(Calls("ffmpeg"), 1u);  // no encode
    EXPECT_TRUE(window().boxes.empty());
    EXPECT_EQ(Encoding().errorCount, 0);
}

// The multiplexer stops at an AC3 frame that does not follow the one before
// it; such a track is encoded from the copy as any other, which skips it.
TEST_F(AudioStages, AnAc3CopyWithADamagedFrameIsEncoded) {
    const struct {
        const char* name;
        int broken;
        bool copied;
    } cases[] = {{"whole", -1, true}, {"first frame", 0, false}, {"in the middle", 80, false}, {"last frame", 159, false}};
    for (const auto& c : cases) {
        NextCase();
        aviData& m = Movie(1, "a.avi");
        m.info.audioCodec = "AC3";
        m.info.channels = 6;
        m.info.sampleRate = 48000;
        m.info.audioKbps = 448;
        Plan("ffmpeg", {Ac3Frames(160, c.broken), Writes(150)});
        BeginAfterVideo();
        TickUntil(esMux);
        EXPECT_EQ(Calls("ffmpeg"), c.copied ? 1u : 2u) << c.name;
        EXPECT_EQ(Logged("Using demuxed file at 448kbps and bypassing audio re-encode."), c.copied) << c.name;
        EXPECT_EQ(Logged("WARNING: The AC3 track has damaged frames; it is encoded again."), !c.copied) << c.name;
        EXPECT_EQ(Logged("Starting AUDIO ENCODING:"), !c.copied) << c.name;
        EXPECT_TRUE(Exists("a.AC3")) << c.name;
        EXPECT_TRUE(window().boxes.empty()) << c.name;
        EXPECT_EQ(Encoding().errorCount, 0) << c.name;
    }
}

// Three outcomes of the copy are told apart. A file of normal size goes on quietly, a small one
// goes on with a warning, and a missing one stops the run with a box. Audio that comes from
// another file skips the copy.
TEST_F(AudioStages, AudioOfItsOwnIsCopiedOutAndJudgedBySize) {
    // The copy's warning names the file with its full path, whereas the encode's warning, tested
    // further down, gives the bare file name.
    const std::string small = "WARNING: Encoded file " + out + "m_DEMUXED.MP2 is much smaller than expected!";
    const struct {
        const char* name;
        bool mpeg;      // MPEG movie: its MP2 is copied out first
        bool external;  // audio from a file of its own: no copy
        // Shell text that the scripted ffmpeg runs. A step that just echoes leaves no output file,
        // which is what makes the copy fail.
        std::string step;
        std::size_t copies;
        bool failed, warned, resample;
    } cases[] = {
        {"copy", true, false, Writes(120), 1, false, false, false},
        {"small copy", true, false, Writes(100), 1, false, true, false},
        {"external audio", true, true, "", 0, false, false, false},
        {"no copy", true, false, "echo 'Error while opening decoder'", 1, true, false, false},
        {"no resampler", true, false, "echo \"Error: ac3: can't resample\"", 1, true, false, true},
    };
    for (const auto& c : cases) {
        NextCase();
        aviData& m = MpegMovie(1, "m.mpg");
        // An audio path that differs from the video path marks the sound as a file of its own, so
        // there is nothing to copy out.
        if (c.external) m.audioPath = films + "m.mp2";
        Plan("ffmpeg", {c.step});
        BeginAfterVideo();
        TickUntil(esAudio);
        EXPECT_EQ(Calls("ffmpeg"), c.copies) << c.name;
        // Without a copy there is no heading in the log, and the checks below, which concern the
        // copy's result, do not apply.
        if (c.copies == 0) {
            EXPECT_FALSE(Logged("Starting AUDIO Demux:")) << c.name;
            continue;
        }
        EXPECT_EQ(Logged(small), c.warned) << c.name;
        EXPECT_EQ(Logged("WARNING: Installing ac3filter should resolve the problem."), c.resample) << c.name;
        // Both halves are needed: a case passes as not failed when the run is still active and has
        // arrived at the encode. The small copy belongs here too, since its warning does not stop
        // the run.
        EXPECT_EQ(RunActive() && Encoding().stage == esAudio, !c.failed) << c.name;
        EXPECT_EQ(window().boxes.size(), c.failed ? 1u : 0u) << c.name;
        if (c.failed) {
            const std::string& box = window().boxes[0].text;
            EXPECT_EQ(box.rfind("AUDIO ERROR:\r\n", 0), 0u) << box;
            // The console text follows the heading in the box. It is searched for instead of
            // compared at a fixed place, so other console rows may stand before it.
            EXPECT_NE(box.find(c.resample ? "can't resample\r\n" : "Error while opening decoder\r\n"),
                      std::string::npos)
                << box;
            // Entry 0 is the box text itself as it was logged, so entry 1 is the line after it:
            // the ac3filter advice for the resampling error, an empty line for other errors.
            EXPECT_EQ(LogFrom(box).at(1), c.resample ? "WARNING: Installing ac3filter should resolve the problem." : "")
                << c.name;
            EXPECT_TRUE(Logged("ALL DONE with 1 ERROR(S) ! (please read the log file)")) << c.name;
        }
    }
}

TEST_F(AudioStages, TheAudioEncodeLogsItsScriptAndCommandAndReplacesAnOldStream) {
    Movie(1, "a.avi");
    Options().audioMode = 0;
    Options().audioBitrate = "192";  // 192 KB expected in 8 s
    VideoSettings().palOutput = false;
    test::WriteFile(out + "a.MP2", std::string(900 * 1024, 'o'));
    Plan("ffmpeg", {Writes(190)});
    BeginAfterVideo();
    TickUntil(esMux);
    // The frame server learns the output standard the script's fades count
    // frames in from the encode's environment.
    EXPECT_EQ(Lines("ffmpeg.env"), Texts{"NTSC"});
    Texts expected = {"Starting AUDIO ENCODING:", "MP2 audio output selected.", "Encoding at 192kbps.",
                      "Dumping File: a_AUDIO.AVS"};
    // The dump leaves out the comment lines and the empty ones.
    for (const std::string& line : AudioScriptLines(Movies().slots[1], Options(), true, out, tools, false, false))
        if (!line.empty() && line[0] != '#') expected.push_back(line);
    expected.push_back(FfmpegLine(2));
    expected.push_back("Encoded size = 190 KB (expected 192 KB)");
    EXPECT_EQ(LogFrom("Starting AUDIO ENCODING:"), expected);
    EXPECT_EQ(Size("a.MP2"), 190u * 1024);
    EXPECT_EQ(Encoding().errorCount, 0);
}

// A real AC3 stream of that many seconds at the run's bitrate.
std::string Stream(int seconds) {
    return "ffmpeg -v quiet -y -f lavfi -i sine=duration=" + std::to_string(seconds) +
           ":sample_rate=48000 -ac 2 -c:a ac3 -b:a 160k -f ac3 \"$out\"";
}
// What FFmpeg prints for a damaged MP3 frame; the error words are in its second line.
const std::string Complaints =
    "; echo '[mp3float @ 0x55] Header missing'; echo 'Error while decoding stream #0:1: Invalid data found when "
    "processing input'";
const std::string ErrorLine = "Error while decoding stream #0:1: Invalid data found when processing input\r\n";

TEST_F(AudioStages, TheAudioEncodeIsRetriedOnceByTheAlternateMethod) {
    const std::string retry = "Re-encoding audio using ALTERNATE ENCODING METHOD";
    const std::string alternateSource = "directShowSource(\"" + films + "a.wav\", video=false)";
    const struct {
        const char* name;
        Texts plan;
        bool errorLog;
        std::size_t encodes;
        bool retried, failed, warned, complained;
    } cases[] = {
        {"clean", {Writes(150)}, true, 1, false, false, false, false},
        {"small", {Writes(100) + "; echo 'fine'"}, true, 1, false, false, true, false},
        {"empty, then clean", {"", Writes(150)}, true, 2, true, false, false, false},
        {"empty twice", {"", ""}, true, 2, true, true, false, false},
        // A retry that prints little is judged by its own rows, not by the first try's error.
        {"error words",
         {Writes(150) + "; echo 'Unknown encoder'", Writes(150)},
         true,
         2,
         true,
         false,
         false,
         false},
        // Without the capture the console is not read: the size alone decides.
        {"error words, no capture", {Writes(150) + "; echo 'Unknown encoder'"}, false, 1, false, false, false, false},
        // A damaged frame or two of the source: FFmpeg says so and goes on.
        // A whole stream is the sound; one cut short, or from an FFmpeg that
        // failed, is not.
        {"decoding complaints, whole stream", {Stream(8) + Complaints}, true, 1, false, false, false, true},
        {"decoding complaints, stream cut short",
         {Stream(6) + Complaints, Stream(6) + Complaints},
         true,
         2,
         true,
         true,
         false,
         false},
        {"decoding complaints, failed FFmpeg",
         {Stream(8) + Complaints + "; exit 1", Stream(8)},
         true,
         2,
         true,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        NextCase();
        // A sound file the first try reads with its own source.
        Movie(1, "a.avi").audioPath = films + "a.wav";
        Hidden().ErrorLog = c.errorLog;
        Plan("ffmpeg", c.plan);
        BeginAfterVideo();
        TickUntil(esMux);
        EXPECT_EQ(Calls("ffmpeg"), c.encodes) << c.name;
        EXPECT_EQ(Logged(retry), c.retried) << c.name;
        EXPECT_EQ(Logged(alternateSource), c.retried) << c.name;
        EXPECT_EQ(Logged("WARNING: Encoded file a.AC3 is much smaller than expected!"), c.warned) << c.name;
        EXPECT_EQ(RunActive() && Encoding().stage == esMux, !c.failed) << c.name;
        // The box holds the failed try's own complaints.
        const std::string box = "AUDIO ERROR:\r\n" + (c.plan.back().find(Complaints) != std::string::npos ? ErrorLine : "");
        ASSERT_EQ(BoxTexts().size(), c.failed ? 1u : 0u) << c.name;
        if (c.failed) {
            EXPECT_EQ(BoxTexts()[0].substr(0, box.size()), box) << c.name;
        }
        EXPECT_EQ(Logged("WARNING: FFmpeg reported damaged input but made the whole audio stream:\r\n" + ErrorLine),
                  c.complained)
            << c.name;
        if (c.retried) {
            // The failed try's text and size line come before the retry line.
            const Texts tail = LogFrom(retry);
            const Texts before(window().logTexts.begin(), window().logTexts.end() - static_cast<long>(tail.size()));
            EXPECT_EQ(before.back().rfind("\r\nAUDIO ERROR:\r\n", 0), 0u) << c.name;
            EXPECT_EQ(tail.at(1).rfind("Encoded size = ", 0), 0u) << c.name;
        }
        if (c.warned) {
            // The warning is followed by the console's notice, as for a failure.
            EXPECT_EQ(LogFrom("WARNING: Encoded file a.AC3 is much smaller than expected!").at(1), "AUDIO ERROR:\r\n");
        }
    }
}

// Covers the delay, the expected size, the replacement of an old program stream and the removal of
// the elementary streams once the result has passed.
TEST_F(AudioStages, MplexIsGivenTheDelayAndJudgedAgainstItsStreams) {
    aviData& m = Movie(1, "a.avi");
    m.info.audioDelayMs = 120;
    // 120 ms of audio delay less 40 ms of video delay gives the logged 80 ms. The argument for
    // mplex carries the opposite sign, -O -80ms.
    m.info.videoDelayMs = 40;
    test::WriteFile(out + "a.AC3", std::string(100 * 1024, 'a'));
    test::WriteFile(out + "a.MPG", std::string(5000 * 1024, 'o'));  // an earlier run's
    Plan("mplex", {Writes(600)});
    // 500 KB of video and the 100 KB of audio above make the 600 KB that the output is measured
    // against.
    test::WriteFile(out + "a.MPV", std::string(500 * 1024, 'v'));
    BeginAt(esMux);
    TickUntil(esNextMovie);
    std::string args;
    MplexArguments(out, 1, args);
    EXPECT_EQ(
        LogFrom("Starting MULTIPLEXING STAGE:"),
        (Texts{"Starting MULTIPLEXING STAGE:", "Final calculated Delay = 80 ms", ToolCommandLine(tools + "mplex", args),
               "Encoded size = 600 KB (expected 600 KB)", "DELETING Video + Audio temporary files"}));
    // The log comparison above uses the same MplexArguments on both sides and would miss a wrong
    // sign, so the delay is also checked here as literal text.
    EXPECT_NE(args.find(" -O -80ms -o "), std::string::npos) << args;
    EXPECT_EQ(Size("a.MPG"), 600u * 1024);
    EXPECT_FALSE(Exists("a.MPV") || Exists("a.AC3"));
}

// There is no tolerance below the sum of the streams: 599 KB against 500 + 100 KB is an error.
// Size alone is not enough either, since 610 KB from a mplex that reports a failure is rejected as
// well.
TEST_F(AudioStages, AProgramStreamSmallerThanItsStreamsOrFromAFailedMplexIsAnErrorAndKeepsThem) {
    const struct {
        const char* name;
        std::string step;
        bool failed;
        // False in the last case, where no console text is available and the exit status is what
        // remains to show the failure.
        bool capture = true;
    } cases[] = {{"one KB short", Writes(599) + "; echo 'mplex: done'", true},
                 {"none", "echo '**ERROR: [mplex] Could not open output'", true},
                 // A full disk: what was written before it filled is as large as the streams.
                 {"full size, then failed", Writes(610) + "; echo '**ERROR: [mplex] Failed write: a.MPG'; exit 1",
                  true},
                 {"full size, then failed, no capture", Writes(610) + "; exit 1", true, false}};
    for (const auto& c : cases) {
        NextCase();
        Hidden().ErrorLog = c.capture;
        Movie(1, "a.avi");
        test::WriteFile(out + "a.AC3", std::string(100 * 1024, 'a'));
        test::WriteFile(out + "a.MPV", std::string(500 * 1024, 'v'));
        Plan("mplex", {c.step});
        BeginAt(esMux);
        TickToEnd();
        ASSERT_EQ(window().boxes.size(), 1u) << c.name;
        // The same heading covers both reasons, a failed tool and an output that is too small.
        EXPECT_EQ(window().boxes[0].text.rfind("MULTIPLEXING ERROR (or output is smaller than MPV+MPA):\r\n", 0), 0u);
        EXPECT_EQ(LogFrom(window().boxes[0].text).at(1), "") << c.name;
        // The streams are deleted after a successful multiplex, so they must survive each of these
        // failures.
        EXPECT_TRUE(Exists("a.MPV") && Exists("a.AC3")) << c.name;
        EXPECT_FALSE(Logged("DELETING Video + Audio temporary files")) << c.name;
        EXPECT_TRUE(Logged("ALL DONE with 1 ERROR(S) ! (please read the log file)")) << c.name;
    }
}

// The real mplex on a disk that fills up (a file size limit stands in for
// it): by then it has written more than its streams hold.
TEST_F(AudioStages, TheRealMplexStoppedByAFullDiskIsAnError) {
    const std::string mpv =
        test::MakeClip("mux_full_disk.m2v", {"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25:d=3", "-c:v", "mpeg2video",
                                             "-b:v", "2000k", "-f", "mpeg2video"});
    const std::string mp2 =
        test::MakeClip("mux_full_disk.mp2", {"-f", "lavfi", "-i", "sine=r=48000:d=3", "-ac", "2", "-b:a", "192k"});
    // The clip made above is MP2, and mode 0 makes the stage look for a.MP2 and not a.AC3.
    Options().audioMode = 0;
    Movie(1, "a.avi");
    fs::copy_file(mpv, out + "a.MPV");
    fs::copy_file(mp2, out + "a.MP2");
    // Rounded down to whole 512-byte blocks, then 16 blocks added. Rounding loses at most 511
    // bytes, so the limit stays at least 7681 bytes above the streams and a size check alone would
    // pass. Streams of 750000 bytes give 749568 + 8192 = 757760, which is 1480 blocks.
    const std::uintmax_t limit = (fs::file_size(mpv) + fs::file_size(mp2)) / 512 * 512 + 8192;
    // ulimit -f counts blocks of 512 bytes in a POSIX shell. Exceeding the limit raises XFSZ,
    // which would kill mplex. The ignored signal stays ignored across exec, so the write returns
    // an error instead and mplex can report it as it would a full disk.
    Tool("mplex",
         "#!/bin/sh\ntrap '' XFSZ\nulimit -f " + std::to_string(limit / 512) + "\nexec /usr/bin/mplex \"$@\"\n");
    BeginAt(esMux);
    TickToEnd();
    // An output of exactly the limit shows that mplex was stopped by it and not by some earlier
    // trouble, which would make the checks below meaningless.
    ASSERT_EQ(Size("a.MPG"), limit);
    const Texts boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    // (The path may wrap at the console's width.)
    EXPECT_EQ(boxes[0].rfind("MULTIPLEXING ERROR (or output is smaller than MPV+MPA):\r\n"
                             "**ERROR: [mplex] Failed write: ",
                             0),
              0u)
        << boxes[0];
    EXPECT_TRUE(Exists("a.MPV") && Exists("a.MP2"));
    EXPECT_TRUE(Logged("ALL DONE with 1 ERROR(S) ! (please read the log file)"));
}

// Subtitles get a stage of their own when they are selectable and a program stream is made.
// Permanent ones, or a run without multiplexing, go straight to the next movie.
TEST_F(AudioStages, AfterMplexTheScopeAndTheSubtitlesChooseTheNextStage) {
    const struct {
        bool multiplex, hasSubs;
        int mode;  // 0 selectable, 1 permanent
        bool deleteTemp;
        std::uint8_t next;
        // Also stands for m.MPV below. The files stay when multiplexing is off or when the option
        // to delete them is off.
        bool demuxedKept;
    } cases[] = {
        {true, false, 0, true, esNextMovie, false}, {true, true, 0, true, esSubMux, false},
        {true, true, 1, true, esNextMovie, false},  {true, false, 0, false, esNextMovie, true},
        {false, true, 0, true, esNextMovie, true},
    };
    for (const auto& c : cases) {
        NextCase();
        aviData& m = MpegMovie(1, "m.mpg");
        m.hasSubs = c.hasSubs;
        Options().multiplex = c.multiplex;
        Options().subtitleMode = c.mode;
        Options().deleteTempFiles = c.deleteTemp;
        for (const char* f : {"m.AC3", "m.MPV", "m_DEMUXED.MP2"}) test::WriteFile(out + f, std::string(10 * 1024, 'x'));
        // 30 KB is as much as the three 10 KB files together, so the size check passes and the
        // options alone decide what follows.
        Plan("mplex", {Writes(30)});
        BeginAt(esMux);
        Timer1Timer();
        TickUntil(c.next);
        EXPECT_EQ(Encoding().stage, c.next) << c.multiplex << c.hasSubs << c.mode;
        EXPECT_EQ(Calls("mplex"), c.multiplex ? 1u : 0u);
        EXPECT_EQ(Exists("m_DEMUXED.MP2"), c.demuxedKept) << c.multiplex << c.deleteTemp;
        EXPECT_EQ(Exists("m.MPV"), c.demuxedKept) << c.multiplex << c.deleteTemp;
    }
}

// Traces the batch from its text to what the tool receives: arguments, environment and redirected
// streams. It runs once for PAL and once for NTSC.
TEST_F(AudioStages, SelectableSubtitlesAreMultiplexedThroughTheOneLineBatch) {
    for (const bool pal : {true, false}) {
        NextCase();
        VideoSettings().palOutput = pal;
        // The space in the name checks the quoting, both in the batch line and in its
        // redirections.
        Movie(1, "a b.avi").hasSubs = true;
        test::WriteFile(out + "a b.MPG", std::string(300 * 1024, 'p'));
        test::WriteFile(out + "a b_SUBS.MPG", std::string(900 * 1024, 'o'));  // an earlier run's
        // spumux writes the new stream to its standard output and talks on its error output.
        Plan("spumux", {"cat; echo 'INFO: 3 subtitles added' >&2"});
        BeginAt(esSubMux);
        TickUntil(esNextMovie);
        const std::string spumux = "\"" + tools + "spumux\"";
        std::string args;
        SpumuxArguments(out, 1, args);
        // The logged command has -v 0 after the program, while the batch line checked below goes
        // straight on to the arguments. Both are compared in full.
        EXPECT_EQ(LogFrom("Starting SUBTITLES MULTIPLEXING process"),
                  (Texts{"Starting SUBTITLES MULTIPLEXING process", spumux + " -v 0 " + args, " ",
                         "Encoded size = 300 KB (expected 300 KB)", "DELETING MPG temporary file"}));
        EXPECT_EQ(test::ReadFile(out + "tmpbatch.bat"), spumux + " " + args + "\r\n");
        // The tool sees the XML path as its one argument, because the interpreter takes the
        // redirections out of the line before starting it.
        EXPECT_EQ(Lines("spumux.calls"), Texts{out + "a b.XML"});
        EXPECT_EQ(Lines("spumux.env"), Texts{pal ? "PAL" : "NTSC"});
        EXPECT_EQ(Size("a b_SUBS.MPG"), 300u * 1024);
        EXPECT_FALSE(Exists("a b.MPG"));
        EXPECT_EQ(Encoding().errorCount, 0);
    }
    // Only this batch carries the output standard.
    Plan("mplex", {Writes(1)});
    // Run after both standards have been used, so a value left behind in the program's own
    // environment would reach this mplex and show up here.
    ProcessRunner()->Run("", ToolCommandLine(tools + "mplex", "-o x"), false);
    while (ProcessRunner()->IsActive()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Lines("mplex.env"), Texts{"unset"});
}

// Whether spumux writes too little, fails after a full output or is not started at all, the
// program stream it reads from must remain.
TEST_F(AudioStages, ASubtitleMultiplexThatFailsKeepsTheProgramStream) {
    const struct {
        const char* name;
        bool batchWritable;
        std::string step;
    } cases[] = {
        {"short output", true, "head -c 1000 /dev/zero; echo 'ERR: no subtitles' >&2"},
        {"batch not written", false, "cat"},
        {"full size, then failed", true, "cat; echo 'ERR:  Write error 28 -- No space left on device' >&2; exit 1"},
    };
    for (const auto& c : cases) {
        NextCase();
        Movie(1, "a.avi").hasSubs = true;
        test::WriteFile(out + "a.MPG", std::string(300 * 1024, 'p'));
        // A folder in the batch file's place cannot be opened as a file, even by root.
        if (!c.batchWritable) std::filesystem::create_directory(out + "tmpbatch.bat");
        Plan("spumux", {c.step});
        BeginAt(esSubMux);
        TickToEnd();
        Texts boxes = BoxTexts();
        if (!c.batchWritable) {
            // A batch that cannot be created gives a box of its own, followed by the stage's usual
            // error box.
            ASSERT_EQ(boxes.size(), 2u) << c.name;
            EXPECT_EQ(boxes[0], "Unable to create" + out + "tmpbatch.bat");
            // With the extra box removed, the checks below hold for all three cases alike.
            boxes.erase(boxes.begin());
            EXPECT_EQ(Calls("spumux"), 0u);
        }
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].rfind("SUBTITLES MUX ERROR (or output is smaller than expected):\r\n", 0), 0u) << boxes[0];
        EXPECT_TRUE(Exists("a.MPG")) << c.name;
        EXPECT_TRUE(Logged("ALL DONE with 1 ERROR(S) ! (please read the log file)")) << c.name;
    }
}

// A movie still waiting in the list comes before the disc options. After the last one, authoring
// leads to the menu or straight to the author stage, and without authoring the run finishes even
// if a menu is selected.
TEST_F(AudioStages, TheLastMovieGoesOnToTheDiscAsTheOptionsSay) {
    const struct {
        int slot;  // of the movie just done; slot 2 is at list position 1
        bool author, menu;
        std::uint8_t next;
    } cases[] = {
        {2, true, true, esStart},
        {1, true, true, esMenu},
        {1, true, false, esAuthor},
        {1, false, true, esFinish},
    };
    // The order of these two calls sets the list positions: slot 2 is added first, so slot 1 holds
    // the last movie.
    Movie(2, "first.avi");
    Movie(1, "second.avi");
    for (const auto& c : cases) {
        Options().authorDvd = c.author;
        Options().useMenu = c.menu;
        // A new record for each case, with nothing but the slot filled in, so no stage is carried
        // over from the case before.
        encodeRec run;
        run.slot = c.slot;
        NextMovieStage(run);
        EXPECT_EQ(run.stage, c.next) << c.slot << c.author << c.menu;
    }
}
