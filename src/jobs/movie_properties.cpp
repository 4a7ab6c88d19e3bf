/*
 * Builds the text that describes one listed movie, as label and value lines taken from the record
 * in its slot. Nothing is probed or changed here, so the values are those the slot holds at the
 * call. The detailed form adds paths, picture data, playing time and field status.
 */
#include "jobs/movie_properties.h"

#include "foundation/text_helpers.h"
#include "jobs/movie_list.h"

namespace kivo {

std::string MovieInfoText(int slot, bool detailed) {
    if (slot < 1 || slot > MaxMovies) return {};
    const aviData& movie = Movies().slots[slot];
    const aviRec& info = movie.info;
    const std::string s = detailed ? "\t" : " ";
    // Labels of up to eight characters take two separators and longer ones take one, which brings
    // tabbed values towards one column.
    const std::string ss = s + s;
    const std::string eol = "\r\n";
    using std::to_string;

    std::string text = "MOVIE #" + to_string(PositionOfSlot(slot)) + eol + eol + "VIDEO: " + eol;
    if (detailed) {
        text += "Path:" + ss + movie.videoPath + eol;
        text += "Codec:" + ss + info.videoCodec + eol;
        text += "Resolution:" + s + to_string(info.width) + "x" + to_string(info.height) + eol;
        text += "Aspect ratio:" + s + AspectCodeText(info.aspect) + eol;
        text += "Frame rate:" + s + FrameRateText(info.frameTimeUs) + " fps" + eol;
    }
    text += "Frames:" + ss + to_string(info.frameCount) + eol;
    text += "Bitrate:" + ss + to_string(info.videoKbps) + " kbps" + eol;
    if (detailed) text += "Total time:" + s + MillisecondsToHMS(static_cast<std::int32_t>(info.durationMs)) + eol;
    // No line end yet, because the two forms go on differently. The short form ends with two blank
    // lines before the audio part, the detailed one with a single blank line.
    text += "Delay:" + ss + to_string(info.videoDelayMs) + " ms";
    if (detailed) {
        text += eol + "Field status:" + s;
        if (info.telecined) text += "Telecined, ";
        // The two flags are independent, so a telecined movie that is not interlaced reads
        // "Telecined, Progressive".
        if (info.interlaced)
            text += std::string("Interlaced, ") + (info.topFieldFirst ? "Top Field First" : "Bottom Field First");
        else
            text += "Progressive";
    } else {
        text += eol;
    }
    text += eol + eol + "AUDIO: " + eol;
    if (detailed) text += "Path:" + ss + movie.audioPath + eol;
    text += "Codec:" + ss + info.audioCodec + eol;
    text += "Channels:" + s + to_string(info.channels) + " channels" + eol;
    text += "Sample rate:" + s + to_string(info.sampleRate) + " Hz" + eol;
    text += "Bitrate:" + ss + to_string(info.audioKbps) + " kbps" + eol;
    text += "Delay:" + ss + to_string(info.audioDelayMs) + " ms";
    return text;
}

}  // namespace kivo
