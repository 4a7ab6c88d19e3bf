#include "engine/tool_commands.h"

#include "foundation/text_helpers.h"
#include "framesrv/source_probe.h"
#include "jobs/movie_probe.h"
#include "jobs/planner.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text_files.h"

#include <charconv>
#include <cmath>
#include <filesystem>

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
    // from_chars ignores the locale and stops at the first character it cannot use, so ptr has to
    // reach last: "12.5" is read, while "12,5" stops at the comma and throws. It takes no leading
    // plus sign, hence the skip above. It does accept "inf" and "nan", which isfinite then turns
    // away.
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || ptr != last || !std::isfinite(value))
        throw ConversionError("'" + field + "' is not a valid floating point value");
    return static_cast<float>(value);
}

std::string Decimal(long long v) { return std::to_string(v); }

// The same test picks the template and the extra keys in EclKeys, which keeps the two in step.
bool TemplateEcl(int encoder) { return encoder == encAQE || encoder == encECLCCE; }

}  // namespace

// ---- The builders --------------------------------------------------------

bool D2vIndexesMovie(const std::string& projectText, float movieFileSize) {
    const std::vector<std::string> lines = SplitLines(projectText);
    if (lines.empty() || lines[0].find("DGIndexProjectFile") == std::string::npos) return false;
    if (lines.size() == 1) return false;  // the first line alone: no final line holds FINISHED
    const std::string& finalLine = lines.back();
    std::string remembered;
    // Keeps the last line of more than five characters between the first and the final line, so
    // short or empty lines near the end do not hide the last data line.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        if (lines[i].size() > 5) remembered = lines[i];
    if (finalLine.find("FINISHED") == std::string::npos) return false;
    // The fourth field: between the third and the fourth blank.
    std::size_t blanks[4];
    std::size_t found = 0;
    for (std::size_t i = 0; i < remembered.size() && found < 4; ++i)
        if (remembered[i] == ' ') blanks[found++] = i;
    if (found < 4) return false;
    // In "a b c 950 e" the blanks stand at 1, 3, 5 and 9, so three characters from index 6 are
    // taken: "950". Two blanks in a row before the fourth one leave an empty field, and that
    // throws instead of returning false.
    const float position = ParseFloatField(remembered.substr(blanks[2] + 1, blanks[3] - blanks[2] - 1));
    // Written as a negation so that a NaN size fails as well as zero; the division below needs a
    // positive size.
    if (!(movieFileSize > 0)) return false;
    // The difference counts in both directions and must stay under 4 %: for a size of 1000, a
    // position of 970 passes (0.03) and 950 does not (0.05).
    return std::fabs(movieFileSize - position) / movieFileSize < 0.04f;
}

bool D2vNamesMovie(const std::string& projectText, const std::string& videoPath) {
    // The first line, the number of source files, then one line each.
    const std::vector<std::string> lines = SplitLines(projectText);
    // The path is compared as exact text, so a project made for the movie under another folder or
    // spelling is refused, as is one with several source files.
    return lines.size() >= 3 && lines[1] == "1" && lines[2] == videoPath;
}

int DgIndexFieldOperation(const aviData& movie, bool palOutput) {
    // Film coded with pulldown flags probes as 23.976 and is played at 25 on
    // PAL output: its film frames must be served, not the 29.97 frames the
    // flags make (which would play 25 % slow against the sped-up sound).
    return palOutput && movie.info.isMpeg && movie.info.frameTimeUs == FilmFrameTime ? 1 : 0;
}

bool D2vHasFieldOperation(const std::string& projectText, int fieldOperation) {
    const std::string key = "Field_Operation=";
    for (const std::string& line : SplitLines(projectText))
        if (line.rfind(key, 0) == 0) return line.substr(key.size()) == std::to_string(fieldOperation);
    return fieldOperation == 0;  // the indexer's default
}

std::string DgIndexArgumentsFor(const aviData& movie, const std::string& outDir, bool palOutput) {
    return std::string(" -SD=!") + " -IF=!" + movie.videoPath + "!" + " -OF=!" +
           WorkFileName(outDir, movie.videoPath, "") + "!" + " -FO=" +
           std::to_string(DgIndexFieldOperation(movie, palOutput)) + " -OM=0" + " -EXIT";
}

std::uint32_t EclLastFrame(const aviRec& movie, bool palOutput) {
    const std::uint32_t frames = movie.frameCount;
    if (palOutput) {
        if (movie.frameTimeUs == NtscFrameTime) {
            // One frame in five is dropped, and one more: 1000 frames give 1000 - 201 = 799. The
            // comparison fails only for 0 frames, where the unsigned subtraction would wrap
            // around.
            if (movie.telecined) return frames > frames / 5 ? frames - (frames / 5 + 1) : 0;
            // The count shrinks with the frame rate and is cut, not rounded: 1000 frames give 834.
            return TruncClamped<std::uint32_t>(frames * 25.0 / 29.97);
        }
        return frames;
    }
    // NTSC: a 29.97 movie keeps every frame (telecined too); 25 and 23.976
    // movies are converted up to 29.97 by the video script.
    // A count above about 3.4e9 gives more frames than the field holds: its largest value.
    if (movie.frameTimeUs == PalFrameTime) return TruncClamped<std::uint32_t>(frames * 29.97 / 25.0);
    // Four film frames become five: 2400 give 3000. The 25 fps case above works the same way with
    // its own ratio, 1000 giving 1198.
    if (movie.frameTimeUs == FilmFrameTime) return TruncClamped<std::uint32_t>(frames * 1.25);
    return frames;
}

std::string EclTemplateName(int encoder) { return TemplateEcl(encoder) ? "TemplateECL.ECL" : "Template270.ECL"; }

std::vector<EclKey> EclKeys(const aviData& movie, const videoRec& video, const std::string& avsPath) {
    const int encoder = video.encoder;
    const bool interlaced = movie.info.interlaced;
    const std::uint32_t lastFrame = EclLastFrame(movie.info, video.palOutput);
    const std::string mpv = ChangeFileExt(avsPath, ".MPV");
    // The order of this list matters, because WriteEclFileFor writes it from front to back. The
    // pass count is stored less one, so 3 passes become "2".
    std::vector<EclKey> keys = {
        {"item", "title", ExtractFileName(avsPath)},
        {"item", "vid_file0", mpv},
        {"item", "vid_file1", mpv},
        {"item", "vaf_file", ChangeFileExt(avsPath, ".VAF")},
        {"item", "create_new_vaf", "1"},
        {"item", "vbr_brate_avg", Decimal(video.videoKbps)},
        {"item", "vbr_brate_min", Decimal(video.minKbps)},
        {"item", "vbr_brate_max", Decimal(video.maxKbps)},
        {"item", "aspect_ratio", EncodeWide(movie, video) ? "3" : "2"},
        // MPEG frame_rate_code: 3 is 25, 4 is 29.97 frames per second.
        {"item", "frame_rate_idx", video.palOutput ? "3" : "4"},
        {"file", "encode_first", "0"},
        {"file", "encode_last", Decimal(lastFrame)},
        {"item", "width", Decimal(video.outWidth)},
        {"item", "height", Decimal(video.outHeight)},
        {"item", "vbr_pass", Decimal(video.passes - 1)},
    };
    if (TemplateEcl(encoder)) {
        keys.push_back({"item", "video_type", "4"});
        keys.push_back({"file", "frame_first", "0"});
        keys.push_back({"file", "frame_last", Decimal(lastFrame)});
    }
    if (encoder == encCCE270) {
        keys.push_back({"item", "ve_exec_mode", "2"});
        keys.push_back({"item", "resize", "0"});
        keys.push_back({"item", "deinterlace", "0"});
        keys.push_back({"item", "top_first", "0"});
    }
    keys.push_back({"item", "progressive", interlaced ? "0" : "1"});
    // For this encoder top_first is already in the list as "0". This later entry is written over
    // it, so the movie's field order is what remains in the file.
    if (encoder == encCCE270) keys.push_back({"item", "top_first", movie.info.topFieldFirst ? "1" : "0"});
    keys.push_back({"item", "offset_line", "0"});
    keys.push_back({"item", "alternate_scan", interlaced ? "1" : "0"});
    // Without a script the encoder is pointed at the movie file itself.
    keys.push_back({"file", "name", avsPath.empty() ? movie.videoPath : avsPath});
    return keys;
}

std::string WriteEclFileFor(const aviData& movie, const videoRec& video, const std::string& avsPath,
                            const std::string& templateFolder) {
    const std::string path = ChangeFileExt(avsPath, ".ECL");
    std::error_code ec;
    // The template goes over any ECL from an earlier run, so old keys do not survive. The names
    // are simply joined, so templateFolder must end with a separator.
    std::filesystem::copy_file(templateFolder + EclTemplateName(video.encoder), path,
                               std::filesystem::copy_options::overwrite_existing, ec);
    // After a failed copy the old file is removed too, so that the keys below are not mixed with
    // those of an earlier job.
    if (ec) std::filesystem::remove(path, ec);
    IniFile ecl(path);
    for (const EclKey& k : EclKeys(movie, video, avsPath)) ecl.WriteString(k.section, k.key, k.value);
    return path;
}

std::string QuencArgumentsFor(const aviData& movie, const videoRec& video, const std::string& quencHack,
                              const std::string& avsPath) {
    std::string args = " -i \"" + avsPath + "\"";
    args += " -o \"" + ChangeFileExt(avsPath, ".MPV") + "\"";
    args += " -b " + Decimal(video.videoKbps);
    args += " -maxbitrate " + Decimal(video.maxKbps);
    args += " -priority 5";
    args += video.passes == 1 ? " -1" : " -2";
    args += EncodeWide(movie, video) ? " -aspectratio 16:9" : " -aspectratio 4:3";
    args += movie.info.interlaced ? " -interlaced" : " -nointerlaced";
    args += " -nocmatrix";
    args += movie.info.topFieldFirst ? " -tff" : " -bff";
    args += " " + quencHack;
    args += " -nocgop -silent -auto -close";
    // Takes the first "-mpeg2 " out of the line, its 7 characters including the blank. This waits
    // until the line is complete, because the blank added after quencHack lets the option match
    // even when it is the last word there.
    const auto mpeg2 = args.find("-mpeg2 ");
    if (mpeg2 != std::string::npos) args.erase(mpeg2, 7);
    return args;
}

std::string FfmpegArgumentsFor(const aviData& movie, const pathsRec& paths, const RunOptions& options,
                               const std::string& outDir, std::uint8_t mode) {
    std::string input, target, codec;
    // Mode 0 copies the movie's separate audio file without encoding it; any other mode encodes
    // the sound that the movie's audio script delivers.
    if (mode == 0) {
        input = movie.audioPath;
        target = AudioInputPath(movie, paths.outputFolder);
        codec = " -acodec copy";
    } else {
        input = WorkFileName(outDir, movie.videoPath, "_AUDIO.AVS");
        target = WorkFileName(outDir, movie.videoPath, AudioExt(options));
        // Current ffmpeg reads a bare "-ab 192" as 192 bit/s (MP2 then fails,
        // AC3 silently drops to 32 kbps): the box's kbps need the "k".
        codec = " -ab " + options.audioBitrate + "k";
        if (options.audioMode == 0) codec += " -ac 2";
    }
    // The -y option makes ffmpeg overwrite an existing target without stopping to ask.
    return " -y -i \"" + input + "\"" + codec + " \"" + target + "\" ";
}

std::string DvdToolPath(const std::string& dvdAuthorExe, const std::string& name) {
    return ExtractFilePath(dvdAuthorExe) + name + ProgramSuffix;
}

std::string FormatPatternText(const std::string& path) {
    std::string text;
    text.reserve(path.size());
    for (const char c : path) {
        text += c;
        // The mplex output name is a printf-style pattern, so a percent sign in a path must be
        // doubled to stay itself: "100%.MPG" becomes "100%%.MPG".
        if (c == '%') text += '%';
    }
    return text;
}

namespace {

// Film shown at 25 frames a second: the picture, and the sound sped up
// with it, play this much of their time.
constexpr double PalSpeedUpTime = 24000.0 / 1001 / 25;

// When an AVI's or WMV's first picture and its own first sound play on the
// movie's clock, s, as the frame server places the two; false for other
// movies (MPEG keeps its delays through mplex, a sound file of its own
// starts where it starts) and for a movie whose times cannot be read or
// tell no usable gap.
bool MeasuredStartTimes(const aviData& movie, double& picture, double& sound) {
    if (movie.info.isMpeg || movie.audioPath != movie.videoPath) return false;
    if (!framesrv::FirstPictureAndSoundTimes(movie.audioPath, picture, sound)) return false;
    return framesrv::IsStartGap(sound - picture) && framesrv::IsStartGap(picture);
}

// Where that sound starts against the first picture, s.
bool MeasuredSoundStart(const aviData& movie, double& seconds) {
    double picture = 0, sound = 0;
    if (!MeasuredStartTimes(movie, picture, sound)) return false;
    seconds = sound - picture;
    return true;
}

// mplex under-runs when it is to put a sound this far before its picture
// (measured: at 1 s it fails, at 0.9 s it copes, whatever the streams'
// bitrates); a sound later than its picture it moves further.
constexpr double MplexSoundLeadLimit = 0.8;

bool BeyondMplexLead(double soundStart) { return soundStart < -MplexSoundLeadLimit; }

}  // namespace

bool DemuxesSound(const aviData& movie) {
    if (!NeedsDemux(movie)) return false;
    double gap = 0;
    return !MeasuredSoundStart(movie, gap) || !BeyondMplexLead(gap);
}

std::int32_t SubtitleShiftMs(const aviData& movie) {
    // The first picture's own time, not the gap: a WMA decoder hands out its
    // first sound 92 ms on, and the disc still starts at the picture.
    double picture = 0, sound = 0;
    if (!MeasuredStartTimes(movie, picture, sound) || picture <= sound || picture <= 0) return 0;
    return -static_cast<std::int32_t>(std::lround(picture * 1000));
}

std::string SoundSourcePath(const aviData& movie, const std::string& outDir) {
    return DemuxesSound(movie) ? AudioInputPath(movie, outDir) : movie.audioPath;
}

std::int32_t MplexDelayMs(const aviData& movie, bool palOutput) {
    const aviRec& info = movie.info;
    double gap = 0;
    if (!MeasuredSoundStart(movie, gap)) return info.audioDelayMs - info.videoDelayMs;
    // The probe's delays are that same gap as the movie library reads it (an
    // AVI sound stream's start in the wrong unit, 512 ms for 2.048 s): added
    // to it, the sound would be moved twice. A delay the file's name gives is
    // the user's own and stays.
    const std::int32_t named = info.audioDelayMs == DelayFromFileName(movie.audioPath) ? info.audioDelayMs : 0;
    // The audio script serves the movie's own sound in step; only a copy
    // out of the movie (its AC3) has lost its start. Encoded from that copy
    // for a film sped up to 25, the sound and its gap play sped up too.
    if (!NeedsDemux(movie) || BeyondMplexLead(gap)) return named;
    if (NeedsPalSpeedUp(movie, palOutput)) gap *= PalSpeedUpTime;
    return named + static_cast<std::int32_t>(std::lround(gap * 1000));
}

std::string MplexArgumentsFor(const aviData& movie, const RunOptions& options, const std::string& outDir,
                              std::int32_t delay) {
    std::string args = "-v 0 -f 8";
    if (delay != 0) args += " -O " + Decimal(-static_cast<long long>(delay)) + "ms";
    args += " -o \"" + FormatPatternText(WorkFileName(outDir, movie.videoPath, ".MPG")) + "\"";
    for (const std::string& suffix : {std::string(".MPV"), AudioExt(options)})
        args += " \"" + WorkFileName(outDir, movie.videoPath, suffix) + "\"";
    return args;
}

std::string SpumuxArgumentsFor(const aviData& movie, const std::string& outDir) {
    const std::string control = WorkFileName(outDir, movie.videoPath, ".XML");
    // The redirections work only when a shell reads the line, as in a batch file. Replacing the
    // extension by "_SUBS.MPG" turns Film.XML into Film_SUBS.MPG, so input and output stay
    // separate files.
    return " \"" + control + "\" < \"" + ChangeFileExt(control, ".MPG") + "\" > \"" +
           ChangeFileExt(control, "_SUBS.MPG") + "\" ";
}

std::string DvdAuthorArgumentsFor(const std::string& projectPath) { return " -x \"" + projectPath + "\""; }

std::string MkisofsArgumentsFor(const std::string& outDir) {
    // outDir must end with a separator: "/v/out/" gives "/v/out/DVD.ISO".
    return "-dvd-video -o \"" + outDir + "DVD.ISO\" \"" + outDir + "AUTHOR" + PathDelimText + "\"";
}

// ---- The system's routines -----------------------------------------------

bool IsValidD2v(const std::string& outDir, int slot) {
    const aviData& movie = Movie(slot);
    const std::string path = WorkFileName(outDir, movie.videoPath, ".D2V");
    std::string text;
    switch (ReadTextFileOrFailure(path, text)) {
        case TextFileRead::CannotOpen: return false;  // DGIndex runs again
        // The file opened: a read that fails is an error, not an empty file.
        case TextFileRead::ReadFailed: throw std::runtime_error("I/O error reading " + path);
        case TextFileRead::Read: break;
    }
    return D2vIndexesMovie(text, movie.info.fileSize) && D2vNamesMovie(text, movie.videoPath) &&
           D2vHasFieldOperation(text, DgIndexFieldOperation(movie, VideoSettings().palOutput));
}

void DgIndexArguments(const std::string& outDir, int slot, std::string& args) {
    args = DgIndexArgumentsFor(Movie(slot), outDir, VideoSettings().palOutput);
}

// The folder parameter has no name because it is not needed: the ECL file goes beside the script,
// under the stem of avsPath.
void WriteEclFile(const std::string&, int slot, const std::string& avsPath, std::string& eclPath) {
    eclPath = WriteEclFileFor(Movie(slot), VideoSettings(), avsPath, ProgramFolder());
}

void QuencArguments(const std::string&, int slot, const std::string& avsPath, std::string& args) {
    args = QuencArgumentsFor(Movie(slot), VideoSettings(), Hidden().quenc_hack, avsPath);
}

void FfmpegArguments(const std::string& outDir, int slot, std::uint8_t mode, std::string& args) {
    args = FfmpegArgumentsFor(Movie(slot), PathSettings(), Options(), outDir, mode);
}

void MplexArguments(const std::string& outDir, int slot, std::string& args) {
    args = MplexArgumentsFor(Movie(slot), Options(), outDir, MplexDelayMs(Movie(slot), VideoSettings().palOutput));
}

void SpumuxArguments(const std::string& outDir, int slot, std::string& args) {
    args = SpumuxArgumentsFor(Movie(slot), outDir);
}

}  // namespace kivo
