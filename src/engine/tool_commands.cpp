#include "engine/tool_commands.h"

#include "foundation/text_helpers.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kivo {

namespace {

const aviData& Movie(int slot) { return Movies().slots.at(static_cast<std::size_t>(slot)); }

// Our dgindex writes "." decimals, so the field is read with "." whatever
// the locale says; anything but a whole number text is the conversion error.
float ParseFloatField(const std::string& field) {
    std::size_t b = 0, e = field.size();
    while (b < e && field[b] == ' ') ++b;
    while (e > b && field[e - 1] == ' ') --e;
    const char* first = field.data() + b;
    const char* last = field.data() + e;
    if (first < last && *first == '+') ++first;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || ptr != last || !std::isfinite(value))
        throw ConversionError("'" + field + "' is not a valid floating point value");
    return static_cast<float>(value);
}

std::string Decimal(long long v) { return std::to_string(v); }

}  // namespace

bool IsValidD2v(const std::string& outDir, int slot) {
    const aviData& movie = Movie(slot);
    std::ifstream file(WorkFileName(outDir, movie.videoPath, ".D2V"), std::ios::binary);
    if (!file) return false;
    std::string line;
    if (!std::getline(file, line)) return false;
    if (line.find("DGIndexProjectFile") == std::string::npos) return false;
    std::vector<std::string> rest;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        rest.push_back(line);
    }
    if (rest.empty()) return false;  // the first line alone: no final line holds FINISHED
    const std::string& finalLine = rest.back();
    std::string remembered;
    for (std::size_t i = 0; i + 1 < rest.size(); ++i)
        if (rest[i].size() > 5) remembered = rest[i];
    if (finalLine.find("FINISHED") == std::string::npos) return false;
    // The fourth field: between the third and the fourth blank.
    std::size_t blanks[4];
    std::size_t found = 0;
    for (std::size_t i = 0; i < remembered.size() && found < 4; ++i)
        if (remembered[i] == ' ') blanks[found++] = i;
    if (found < 4) return false;
    const float position = ParseFloatField(remembered.substr(blanks[2] + 1, blanks[3] - blanks[2] - 1));
    const float fileSize = movie.info.fileSize;
    if (!(fileSize > 0)) return false;
    return std::fabs(fileSize - position) / fileSize < 0.04f;
}

void DgIndexArguments(const std::string& outDir, int slot, std::string& args) {
    const aviData& movie = Movie(slot);
    args = std::string(" -SD=!") + " -IF=!" + movie.videoPath + "!" + " -OF=!" +
           WorkFileName(outDir, movie.videoPath, "") + "!" + " -FO=0" + " -OM=0" + " -EXIT";
}

std::uint32_t EclLastFrame(const aviRec& movie, bool palOutput) {
    const std::uint32_t frames = movie.frameCount;
    if (palOutput) {
        if (movie.frameTimeUs == NtscFrameTime) {
            if (movie.telecined) return frames > frames / 5 ? frames - (frames / 5 + 1) : 0;
            return static_cast<std::uint32_t>(std::trunc(frames * 25.0 / 29.97));
        }
        return frames;
    }
    // NTSC: a 29.97 movie keeps every frame (telecined too); 25 and 23.976
    // movies are converted up to 29.97 by the video script.
    if (movie.frameTimeUs == PalFrameTime) return static_cast<std::uint32_t>(std::trunc(frames * 29.97 / 25.0));
    if (movie.frameTimeUs == FilmFrameTime) return static_cast<std::uint32_t>(std::trunc(frames * 1.25));
    return frames;
}

void WriteEclFile(const std::string&, int slot, const std::string& avsPath, std::string& eclPath) {
    const aviData& movie = Movie(slot);
    const videoRec& video = VideoSettings();
    const int encoder = video.encoder;
    const std::string templateName = encoder == encAQE || encoder == encECLCCE ? "TemplateECL.ECL" : "Template270.ECL";
    const std::string path = ChangeFileExt(avsPath, ".ECL");
    std::error_code ec;
    // A missing template is no error: the file then holds only our keys.
    std::filesystem::copy_file(ProgramFolder() + templateName, path,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) std::filesystem::remove(path, ec);

    const bool interlaced = movie.info.interlaced;
    const std::uint32_t lastFrame = EclLastFrame(movie.info, video.palOutput);
    IniFile ecl(path);
    ecl.WriteString("item", "title", ExtractFileName(avsPath));
    ecl.WriteString("item", "vid_file0", ChangeFileExt(avsPath, ".MPV"));
    ecl.WriteString("item", "vid_file1", ChangeFileExt(avsPath, ".MPV"));
    ecl.WriteString("item", "vaf_file", ChangeFileExt(avsPath, ".VAF"));
    ecl.WriteString("item", "create_new_vaf", "1");
    ecl.WriteString("item", "vbr_brate_avg", Decimal(video.videoKbps));
    ecl.WriteString("item", "vbr_brate_min", Decimal(video.minKbps));
    ecl.WriteString("item", "vbr_brate_max", Decimal(video.maxKbps));
    ecl.WriteString("item", "aspect_ratio", EncodeWide(movie) ? "3" : "2");
    // MPEG frame_rate_code: 3 is 25, 4 is 29.97 frames per second.
    ecl.WriteString("item", "frame_rate_idx", video.palOutput ? "3" : "4");
    ecl.WriteString("file", "encode_first", "0");
    ecl.WriteString("file", "encode_last", Decimal(lastFrame));
    ecl.WriteString("item", "width", Decimal(video.outWidth));
    ecl.WriteString("item", "height", Decimal(video.outHeight));
    ecl.WriteString("item", "vbr_pass", Decimal(video.passes - 1));
    if (encoder == encAQE || encoder == encECLCCE) {
        ecl.WriteString("item", "video_type", "4");
        ecl.WriteString("file", "frame_first", "0");
        ecl.WriteString("file", "frame_last", Decimal(lastFrame));
    }
    if (encoder == encCCE270) {
        ecl.WriteString("item", "ve_exec_mode", "2");
        ecl.WriteString("item", "resize", "0");
        ecl.WriteString("item", "deinterlace", "0");
        ecl.WriteString("item", "top_first", "0");
    }
    ecl.WriteString("item", "progressive", interlaced ? "0" : "1");
    if (encoder == encCCE270) ecl.WriteString("item", "top_first", movie.info.topFieldFirst ? "1" : "0");
    ecl.WriteString("item", "offset_line", "0");
    ecl.WriteString("item", "alternate_scan", interlaced ? "1" : "0");
    ecl.WriteString("file", "name", avsPath.empty() ? movie.videoPath : avsPath);
    eclPath = path;
}

void QuencArguments(const std::string&, int slot, const std::string& avsPath, std::string& args) {
    const aviData& movie = Movie(slot);
    const videoRec& video = VideoSettings();
    args = " -i \"" + avsPath + "\"";
    args += " -o \"" + ChangeFileExt(avsPath, ".MPV") + "\"";
    args += " -b " + Decimal(video.videoKbps);
    args += " -maxbitrate " + Decimal(video.maxKbps);
    args += " -priority 5";
    args += video.passes == 1 ? " -1" : " -2";
    args += EncodeWide(movie) ? " -aspectratio 16:9" : " -aspectratio 4:3";
    args += movie.info.interlaced ? " -interlaced" : " -nointerlaced";
    args += " -nocmatrix";
    args += movie.info.topFieldFirst ? " -tff" : " -bff";
    args += " " + Hidden().quenc_hack;
    args += " -nocgop -silent -auto -close";
    const auto mpeg2 = args.find("-mpeg2 ");
    if (mpeg2 != std::string::npos) args.erase(mpeg2, 7);
}

void FfmpegArguments(const std::string& outDir, int slot, std::uint8_t mode, std::string& args) {
    const aviData& movie = Movie(slot);
    std::string input, target, codec;
    if (mode == 0) {
        input = movie.audioPath;
        target = AudioInputPath(movie);
        codec = " -acodec copy";
    } else {
        input = WorkFileName(outDir, movie.videoPath, "_AUDIO.AVS");
        target = WorkFileName(outDir, movie.videoPath, AudioExt());
        // Current ffmpeg reads a bare "-ab 192" as 192 bit/s (MP2 then fails,
        // AC3 silently drops to 32 kbps): the box's kbps need the "k".
        codec = " -ab " + Options().audioBitrate + "k";
        if (Options().audioMode == 0) codec += " -ac 2";
    }
    args = " -y -i \"" + input + "\"" + codec + " \"" + target + "\" ";
}

}  // namespace kivo
