/*
 * Turns a movie and the video settings into an AviSynth script, writes it to the output folder and
 * can let the user edit it before an encoder reads it. WriteVideoScript gathers the run's choices
 * from the program state, VideoScriptLines turns them into text and WriteScriptFile stores that
 * text. AviSynth runs a script from top to bottom, and a filter call without a named clip works on
 * the result of the call before, so the order in which lines are pushed is the order of
 * processing. ReviewScript works on the finished file and blocks until the editor has ended.
 */
#include "engine/video_script.h"

#include "engine/run_tick.h"
#include "foundation/log.h"
#include "foundation/system_helpers.h"
#include "foundation/text_helpers.h"
#include "platform/file_names.h"
#include "foundation/window_bridge.h"
#include "jobs/planner.h"
#include "platform/paths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace kivo {

namespace {

const std::string DQ = "\"";

// The folder is joined as it stands, so programFolder has to end with the path delimiter.
std::string Plugin(const std::string& programFolder, const std::string& file) {
    return programFolder + "avisynth plugins" + PathDelimText + file;
}

std::string LoadPlugin(const std::string& path) { return "loadplugin(" + DQ + path + DQ + ")"; }

// assumeFPS keeps the frames and changes only their speed, so the running time changes; convertFPS
// keeps the running time and makes new frames. A 23.976 fps film for PAL output thus plays about 4
// % faster at 25, while plain NTSC video is converted at its own length.
void FrameRateLines(const aviData& movie, const videoRec& video, std::vector<std::string>& lines) {
    const std::int32_t period = movie.info.frameTimeUs;
    if (video.palOutput) {
        // Telecide must come first: it matches fields back into film frames, which leaves one
        // duplicate in five for Decimate to drop. 100 telecined frames become 80, a rate of
        // 23.976, which the last line then plays as 25.
        if (period == NtscFrameTime && movie.info.telecined) {
            lines.push_back("Telecide(order=0,guide=1, post=0)");
            lines.push_back("Decimate(cycle=5,mode=2,quality=3)");
            lines.push_back("assumeFPS(25)");
        } else if (period == NtscFrameTime) {
            lines.push_back("convertFPS(25)");
        } else {
            // The loader admits only the three periods; any other plays as 25.
            lines.push_back("assumeFPS(25)");
        }
    } else if (period == NtscFrameTime) {
        // Gives the clip the nominal rate without touching a frame. With NTSC output, a period
        // that is none of the three known ones gets no line at all and keeps the rate of its
        // source.
        lines.push_back("assumeFPS(29.97)");
    } else if (period == PalFrameTime || period == FilmFrameTime) {
        lines.push_back("convertFPS(29.97)");
    }
}

// WIDTH and HEIGHT are variables of the script, so their lines must already stand above these. For
// an interlaced movie HEIGHT is half the output height, yet the test compares full heights: a
// 720x576 movie for 720x576 output has fields of 288 lines, HEIGHT is 288 too, and no resize is
// needed.
void SizeLines(const aviData& movie, const videoRec& video, bool addBorders, std::vector<std::string>& lines) {
    // The full output height, also for a movie resized field by field.
    const bool resize = movie.info.width != static_cast<std::uint32_t>(video.outWidth) ||
                        movie.info.height != static_cast<std::uint32_t>(video.outHeight);
    // A method other than 0 or 1 leaves the resizer null; no resize line is then written, whatever
    // the sizes, but borders are still added when asked for.
    const char* resizer = video.resizeMethod == 0 ? "BicubicResize" : video.resizeMethod == 1 ? "LanczosResize" : nullptr;
    if (addBorders) {
        if (resize && resizer)
            lines.push_back("DivxResize(WIDTH,HEIGHT,0," + DQ + resizer + DQ + ",WIDESCREEN)");
        lines.push_back("DivxBorders(HEIGHT,0)");
    } else if (resize && resizer) {
        lines.push_back(std::string(resizer) + "(WIDTH,HEIGHT)");
    }
}

}  // namespace

std::vector<std::string> VideoScriptLines(const aviData& movie, const videoRec& video, const std::string& outDir,
                                          const std::string& programFolder, const std::string& dgIndexExe,
                                          const VideoScriptChoices& choices) {
    const aviRec& info = movie.info;
    const std::string& V = movie.videoPath;
    std::vector<std::string> lines = {
        "###############################################",
        "###### KIVO script for VIDEO transcoding ######",
        "## All the correct codecs must be installed ###",
        "###############################################",
    };
    lines.push_back(LoadPlugin(Plugin(programFolder, "decomb521.dll")));
    if (video.noiseReduction) {
        lines.push_back(LoadPlugin(Plugin(programFolder, "undot.dll")));
        lines.push_back(LoadPlugin(Plugin(programFolder, "Convolution3DYV12.dll")));
    }
    lines.push_back("Import(" + DQ + Plugin(programFolder, "resize.avsi") + DQ + ")");
    if (video.monitor) lines.push_back(LoadPlugin(Plugin(programFolder, "avsmon25a.dll")));
    if (choices.permanentSubs) lines.push_back(LoadPlugin(Plugin(programFolder, "vsfilter.dll")));

    // The alternate choice is tested before isMpeg, so the retry of an MPEG movie reads the movie
    // itself and does not depend on its D2V index. Only WMV gets a fixed rate here, 25 or 29.97 by
    // output standard; any other movie read this way keeps its own rate for FrameRateLines to
    // handle.
    if (choices.alternate || info.isWmv) {
        const std::string fps =
            info.isWmv ? std::string(", fps=") + (video.palOutput ? "25" : "29.97") + ", convertfps=true" : "";
        lines.push_back("directshowsource(" + DQ + V + DQ + fps + ",audio=false)");
    } else if (info.isMpeg) {
        // The decoder comes from DGIndex's own folder, so that the plug-in that reads the project
        // file belongs to the program that wrote it. It must be loaded before mpeg2source is
        // called.
        lines.push_back(LoadPlugin(ExtractFilePath(dgIndexExe) + "dgdecode.dll"));
        lines.push_back("mpeg2source(" + DQ + WorkFileName(outDir, V, ".D2V") + DQ + ")");
    } else {
        lines.push_back("avisource(" + DQ + V + DQ + ",audio=false)");
    }

    lines.push_back("WIDTH=" + std::to_string(video.outWidth));
    // After separateFields each picture is one field, so the resize must aim at half the height:
    // 576 becomes 288, and weave restores 576.
    lines.push_back("HEIGHT=" + std::to_string(info.interlaced ? video.outHeight / 2 : video.outHeight));
    lines.push_back(choices.wide ? "WIDESCREEN=1" : "WIDESCREEN=0");
    lines.push_back("converttoyuy2()");
    FrameRateLines(movie, video, lines);
    lines.push_back("converttoyv12()");
    // Opens the section that treats each field as a picture of its own, so that noise reduction
    // and resizing do not mix lines taken at two moments. It needs the weave below as its
    // counterpart under the same condition.
    if (info.interlaced) lines.push_back("separateFields");
    if (video.noiseReduction) {
        lines.push_back("undot()");
        lines.push_back("Convolution3d(0, 10, 17, 10, 13, 2.8, 0)");
    }
    SizeLines(movie, video, choices.addBorders, lines);
    // Joins the field pairs again before subtitles and fades are added, so that those work on
    // whole frames and the 15 of the fades counts frames, about 0.6 s at 25 fps.
    if (info.interlaced) lines.push_back("weave");
    // The cleaned subtitles under the spelling their writer gives them.
    if (choices.permanentSubs && movie.hasSubs)
        lines.push_back("textsub(" + DQ + WorkFileName(outDir, V, ".srt") + DQ + ")");
    if (choices.fade) {
        lines.push_back("fadein(15)");
        lines.push_back("fadeout(15)");
    }
    if (video.monitor) lines.push_back("monitorfilter");
    // Subtitles or the monitor may stand between this line and the earlier conversion; repeating
    // it fixes the format the encoder gets, and it changes nothing on a clip that is already YV12.
    lines.push_back("converttoyv12()");
    return lines;
}

// Binary mode keeps the CR LF pairs exactly as they are built here. An existing file is emptied on
// opening, so a failure later does not bring the old script back.
void WriteScriptFile(const std::string& path, const std::vector<std::string>& lines) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("Cannot create " + path + ": " + std::strerror(errno));
    bool ok = true;
    for (const std::string& line : lines) {
        const std::string text = line + "\r\n";
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            ok = false;
            break;
        }
    }
    // Saved before fclose, which may change errno. A failed fwrite reports this saved value; if
    // only fclose fails, as it can when buffered text no longer fits on the disk, its own errno is
    // used.
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) throw std::runtime_error("Cannot write " + path + ": " + std::strerror(ok ? errno : error));
}

// The border decision is read from the encoding record, so DecideAspect has to run first for the
// same movie. avsPath is assigned last and keeps its old value when writing throws.
void WriteVideoScript(const std::string& outDir, const aviData& movie, bool permanentSubs, bool fade,
                      bool alternate, std::string& avsPath) {
    VideoScriptChoices choices;
    choices.addBorders = Encoding().addBorders;
    choices.wide = EncodeWide(movie);
    choices.permanentSubs = permanentSubs;
    choices.fade = fade;
    choices.alternate = alternate;
    const std::string path = WorkFileName(outDir, movie.videoPath, ".AVS");
    WriteScriptFile(path, VideoScriptLines(movie, VideoSettings(), outDir, ProgramFolder(),
                                           PathSettings().dgIndexExe, choices));
    avsPath = path;
}

std::string ReviewQuestion(const std::string& avsPath, const aviData& movie) {
    return ExtractFileName(movie.videoPath) + "\r\n\r\nEDIT GENERATED SCRIPT ?\r\n[" + avsPath +
           "]\r\n\r\n(timeout will cancel)";
}

// Any answer but 1, the timeout included, leaves the script as generated. The editor uses the same
// process runner as the tools, so the routine polls every half second until it has ended; the
// caller's tick does not go on before that, and the encoder then reads the edited file under the
// same path.
void ReviewScript(const std::string& avsPath, const aviData& movie) {
    if (Window().TimedConfirm(ReviewQuestion(avsPath, movie), 60, true, true, 2) != 1) return;
    LogLine("AVS script review activated.");
    TExecute& runner = *ProcessRunner();
    // The next tools start minimised again, also when the editor cannot start.
    struct ShownWhileEditing {
        TExecute& runner;
        explicit ShownWhileEditing(TExecute& r) : runner(r) { runner.SetShowWindow(SW_SHOWNORMAL); }
        ~ShownWhileEditing() { runner.SetShowWindow(SW_MINIMIZE); }
    } shown(runner);
    // The editor's path is quoted too: a program folder with a blank in its
    // name would otherwise start a program of the name before the blank.
    runner.Run("", DQ + GetWindowsFolder() + "notepad" + ProgramSuffix + DQ + " " + DQ + avsPath + DQ, false);
    while (runner.IsActive()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    LogLine("AVS script review concluded.");
}

}  // namespace kivo
