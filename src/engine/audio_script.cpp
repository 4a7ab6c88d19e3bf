#include "engine/audio_script.h"

#include "engine/tool_commands.h"
#include "engine/video_script.h"
#include "foundation/text_helpers.h"
#include "jobs/planner.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "platform/text_case.h"

#include <charconv>

namespace kivo {

namespace {

const std::string DQ = "\"";

// The general floating-point text of the platform (up to 15 significant
// digits, no trailing zeros), with a period whatever the locale says.
std::string GeneralNumber(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    return std::string(text, result.ptr);
}

}  // namespace

// getchannel lists 1-based source channels in output order, so with six channels source channel 4
// moves to the end. gainDb has no effect for 3, 5 and 6 channels.
void ChannelMapLine(int channels, int gainDb, std::string& line) {
    switch (channels) {
        case 1:
        case 2:
        case 4: line = gainDb > 0 ? "amplifyDb(" + std::to_string(gainDb) + ")" : ""; break;
        case 3: line = "getchannel(1, 3, 2)"; break;
        case 5: line = "getchannel(1, 3, 2, 4, 5)"; break;
        case 6: line = "getchannel(1, 3, 2, 5, 6, 4)"; break;
        default: line.clear(); break;
    }
}

// Two channels give the source line followed by amplifyDb(2). For a count without a map the text
// ends with the line break.
void Ac3SourceLine(const std::string& path, int channels, std::string& text) {
    std::string map;
    ChannelMapLine(channels, 2, map);
    text = "nicac3source(" + DQ + path + DQ + ", channels=" + std::to_string(channels) + ", drc=0 )\r\n" + map;
}

std::vector<std::string> AudioScriptLines(const aviData& movie, const RunOptions& options, bool palOutput,
                                          const std::string& outDir, const std::string& programFolder, bool fade,
                                          bool alternate) {
    const std::string source = SoundSourcePath(movie, outDir);
    const std::string ext = UpperCase(ExtractFileExt(source));
    const int channels = movie.info.channels;
    std::vector<std::string> lines = {
        "###############################################",
        "###### KIVO script for AUDIO transcoding ######",
        "## All the correct codecs must be installed ###",
        "###############################################",
    };
    bool generic = alternate;
    if (!alternate) {
        lines.push_back("loadplugin(" + DQ + programFolder + "avisynth plugins" + PathDelimText + "nicaudio.dll" + DQ +
                        ")");
        if (ext == ".AC3" && channels > 2 && !IsAc3Output(options)) {
            // MP2 carries two channels: mixed down in the source, so that the
            // gain below measures what is encoded.
            lines.push_back("nicac3source(" + DQ + source + DQ + ", channels=2, drc=0 )");
        } else if (ext == ".AC3") {
            std::string text;
            Ac3SourceLine(source, channels, text);
            lines.push_back(text);
        } else if ((ext.size() >= 3 && ext[1] == 'M' && ext[2] == 'P') || ext == ".M2A") {
            lines.push_back("nicmpasource(" + DQ + source + DQ + ")");
        } else if (ext == ".WAV") {
            lines.push_back("wavsource(" + DQ + source + DQ + ")");
        } else {
            // Any other file is read by the generic source; the plug-in line stays.
            generic = true;
        }
    }
    if (generic) {
        lines.push_back("directShowSource(" + DQ + source + DQ + ", video=false)");
        std::string map;
        ChannelMapLine(channels, 0, map);
        lines.push_back(map);
    }
    lines.push_back("ssrc(48000)");
    if (NeedsPalSpeedUp(movie, palOutput)) lines.push_back("timestretch(tempo=25.0 * 100 / 23.976)");
    if (options.autoGain && !IsAc3Output(options))
        lines.push_back("normalize(" + GeneralNumber(StrToInt(options.audioGain) / 100.0) + ")");
    if (fade) {
        lines.push_back("fadein(15)");
        lines.push_back("fadeout(15)");
    }
    return lines;
}

void WriteAudioScript(const std::string& outDir, const aviData& movie, bool fade, bool alternate,
                      std::string& avsPath) {
    avsPath = WorkFileName(outDir, movie.videoPath, "_AUDIO.AVS");
    // The lines are built before WriteScriptFile is entered, so a gain that fails to convert
    // throws before anything is written.
    WriteScriptFile(avsPath, AudioScriptLines(movie, Options(), VideoSettings().palOutput, outDir, ProgramFolder(),
                                              fade, alternate));
}

}  // namespace kivo
