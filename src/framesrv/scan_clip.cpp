#include "framesrv/scan_clip.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kivo::framesrv {

namespace {

// Numbers in the log use "." whatever the locale.
std::string DecimalText(double value) {
    char buf[64];
    // Six decimals are written even for whole values, so 1.5 becomes 1.500000.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

const char* BoolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// Counts the frames kept when each block of `every` frames gives its first `length`. A short last
// block gives what it has, up to `length`: 1003 frames with every 100 and length 5 give 10 * 5 + 3
// = 53.
uint32_t SelectRangeEveryCount(uint32_t frames, uint32_t every, uint32_t length) {
    if (every == 0 || length == 0) return 0;
    // Without this cap, overlapping runs would count frames twice.
    if (length > every) length = every;
    const uint64_t full = static_cast<uint64_t>(frames / every) * length;
    const uint64_t rest = std::min(frames % every, length);
    return static_cast<uint32_t>(std::min<uint64_t>(full + rest, UINT32_MAX));
}

ScanClip::~ScanClip() = default;

std::unique_ptr<ScanClip> ScanClip::Open(const std::string& scriptPath, uint32_t& code, std::string& detail,
                                         const std::atomic<bool>* abort) {
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) {
        code = AVIERR_FILEOPEN;
        detail = "Cannot open the script " + scriptPath;
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        code = AVIERR_FILEREAD;
        detail = "Cannot read the script " + scriptPath;
        return nullptr;
    }
    std::unique_ptr<ScanClip> clip(new ScanClip());
    if (!ParseScanScript(text.str(), clip->script_, detail)) {
        code = AVIERR_BADFORMAT;
        return nullptr;
    }
    MovieOpenFailure failure = MovieOpenFailure::None;
    clip->reader_ = MovieReader::Open(clip->script_.moviePath, detail, &failure, abort);
    if (!clip->reader_) {
        // Only an unreadable movie fails the open itself; a null reader with no step named is
        // treated the same way.
        if (failure == MovieOpenFailure::File || failure == MovieOpenFailure::None) {
            code = AVIERR_BADFORMAT;
            return nullptr;
        }
        // The clip is returned without a reader, keeping the step and its text for StreamStep.
        clip->movieFailure_ = failure;
        clip->movieFailureDetail_ = detail;
        return clip;
    }
    const ScanScript& s = clip->script_;
    clip->samples_ = SelectRangeEveryCount(clip->reader_->FrameCount(), s.every, s.length);
    // The field-order pass runs the sample looped twice: one output frame
    // per separated field.
    clip->frameCount_ = s.fieldOrderPass ? clip->samples_ * 2 : clip->samples_;
    return clip;
}

uint32_t ScanClip::MovieFrameCount() const { return reader_ ? reader_->FrameCount() : 0; }
int ScanClip::DeclaredTopFieldFirst() const { return reader_ ? reader_->DeclaredTopFieldFirst() : -1; }
uint64_t ScanClip::DecodedFrames() const { return reader_ ? reader_->DecodedFrames() : 0; }

bool ScanClip::StreamStep(MovieOpenFailure failsAt, std::string& error) const {
    // Every step other than the recorded one succeeds, so the caller meets the failure at the step
    // where it belongs.
    if (movieFailure_ != failsAt) return true;
    error = movieFailureDetail_;
    return false;
}

bool ScanClip::GetStream(std::string& error) const { return StreamStep(MovieOpenFailure::NoVideoStream, error); }
bool ScanClip::BeginStreaming(std::string& error) const { return StreamStep(MovieOpenFailure::Stream, error); }
bool ScanClip::OpenDecompression(std::string& error) const { return StreamStep(MovieOpenFailure::Decoder, error); }

bool ScanClip::Sample(uint32_t k, const Picture*& picture, std::string& error) {
    return MovieFrame(SourceFrame(k), picture, error);
}

bool ScanClip::MovieFrame(uint32_t frame, const Picture*& picture, std::string& error) {
    for (const Cached& c : cache_) {
        if (c.frame == frame) {
            picture = &c.picture;
            return true;
        }
    }
    Cached& slot = cache_[nextCache_];
    nextCache_ = (nextCache_ + 1) % kCachedPictures;
    slot.frame = -1;
    if (!reader_->ReadFrame(frame, slot.picture, error)) {
        error = "reading " + script_.moviePath + ": " + error;
        return false;
    }
    slot.frame = frame;
    picture = &slot.picture;
    return true;
}

uint32_t ScanClip::SourceFrame(uint32_t k) const {
    const uint32_t length = std::min(script_.length, script_.every);
    const uint64_t source = static_cast<uint64_t>(k / length) * script_.every + k % length;
    return static_cast<uint32_t>(std::min<uint64_t>(source, UINT32_MAX));
}

bool ScanClip::AppendLog(const std::string& line, std::string& error) {
    // Opened per line, as WriteFile does, so the log holds every line written
    // so far even when the scan stops.
    FILE* f = std::fopen(script_.logPath.c_str(), "ab");
    if (!f) {
        error = "Cannot write to " + script_.logPath;
        return false;
    }
    const std::string text = line + "\r\n";
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the test so the file is closed even after a short write; it also
    // flushes, so a full disk may show only here.
    if (std::fclose(f) != 0 || !ok) {
        error = "Cannot write to " + script_.logPath;
        return false;
    }
    return true;
}

namespace {

// The 16 x 16 luma corner the script's crop delivers.
Plane OutputCrop(const Plane& luma) {
    Plane out;
    out.width = std::min(kScanOutputSize, luma.width);
    out.height = std::min(kScanOutputSize, luma.height);
    out.stride = out.width;
    out.data.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        std::copy(luma.row(y), luma.row(y) + out.width, out.data.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    return out;
}

}  // namespace

void ScanClip::MeasureRun(uint32_t run) {
    measuredRun_ = run;
    runLines_.clear();
    runCrops_.clear();
    runError_.clear();
    const uint32_t length = std::min(script_.length, script_.every);
    bool combed[kPulldownCycle] = {};
    bool moving[kPulldownCycle] = {};
    RepeatedField repeats[kPulldownCycle] = {};
    uint32_t measured = 0;
    std::vector<bool> evenChanges;
    bool combedInMotion = false;
    for (uint32_t i = 0; i < length; ++i) {
        const uint64_t k = static_cast<uint64_t>(run) * length + i;
        if (k >= samples_) break;
        // Motion is measured against the frame of the movie before the
        // sampled one, not against the sample before it: the first frame of
        // a run lies a stretch of the movie after the last one of the run
        // before, and the very first has no sample before it at all (taken
        // as still, it made every first group look telecined). The movie's
        // first frame is measured against the one after it.
        const uint32_t frame = SourceFrame(static_cast<uint32_t>(k));
        const uint32_t neighbour = frame > 0 ? frame - 1 : frame + 1;
        const Picture* cur = nullptr;
        const Picture* prev = nullptr;
        // Both are cached after the first two readings; the second may have
        // moved the first.
        if (!MovieFrame(neighbour, prev, runError_) || !MovieFrame(frame, cur, runError_) ||
            !MovieFrame(neighbour, prev, runError_))
            break;
        const bool isCombed = IsCombed(cur->y);
        const Motion motion = neighbour < MovieFrameCount() ? MotionOf(*cur, *prev) : Motion::Still;
        const bool isMoving = motion != Motion::Still;
        evenChanges.push_back(motion == Motion::EvenChange);
        combedInMotion = combedInMotion || (isCombed && isMoving);
        if (i < kPulldownCycle) {
            combed[i] = isCombed;
            moving[i] = isMoving;
            // A field repeated from the frame after is no trace of pulldown.
            repeats[i] =
                frame > 0 && isMoving ? RepeatedFieldOf(FieldChangesFrom(cur->y, prev->y)) : RepeatedField::None;
        }
        runLines_.push_back(std::string(BoolText(isCombed)) + "-" + BoolText(isMoving));
        runCrops_.push_back(OutputCrop(cur->y));
        ++measured;
    }
    // A run whose fields show 3:2 pulldown is combed in its two woven frames
    // and nowhere else: the few cells that interlaced DCT or a starved codec
    // leaves combed in a clean frame beside them (as many as a head that
    // barely moves combs in true interlacing) would make the run count
    // three combed frames, and a fine picture's woven frames can lose their
    // combing to the codec altogether.
    bool woven[kPulldownCycle] = {};
    if (length == kPulldownCycle && measured == kPulldownCycle && PulldownWovenFrames(repeats, woven)) {
        for (uint32_t i = 0; i < kPulldownCycle; ++i) {
            if (woven[i] == combed[i]) continue;
            runLines_[i] = std::string(BoolText(woven[i])) + "-" + BoolText(moving[i]);
        }
        return;
    }
    // A run without the pattern that never combs while it moves shows no
    // interlacing; its pictures that changed evenly all over changed as
    // grain or sensor noise on a still shot does, and count as still.
    // Counted as moving and uncombed, such runs outvoted the interlaced
    // motion of the rest of the movie. A run that combs in motion stands
    // as measured: an interlaced pan over grass or water changes its
    // blocks alike too, and its uncombed frames keep the run's count.
    if (!combedInMotion) {
        for (uint32_t i = 0; i < measured; ++i) {
            if (!evenChanges[i]) continue;
            runLines_[i] = std::string(BoolText(false)) + "-" + BoolText(false);
        }
    }
}

bool ScanClip::GetFrame(uint32_t e, Plane* output, std::string& error) {
    if (e >= frameCount_) {
        error = "frame " + std::to_string(e) + " is past the end of the clip";
        return false;
    }
    std::string line;
    if (!script_.fieldOrderPass) {
        const uint32_t length = std::min(script_.length, script_.every);
        if (e / length != measuredRun_) MeasureRun(e / length);
        const uint32_t i = e % length;
        if (i >= runLines_.size()) {
            error = runError_;
            return false;
        }
        if (!AppendLog(runLines_[i], error)) return false;
        if (output) *output = runCrops_[i];
        return true;
    }
    // Field e of the separated sample: frame e / 2, its first field for
    // even e. Bottom field first takes the bottom field first (diffa).
    auto fieldDiff = [&](bool topFirst, double& diff) -> bool {
        diff = 0.0;
        if (e == 0) return true;
        const Picture* prev = nullptr;
        const Picture* cur = nullptr;
        if (!Sample((e - 1) / 2, prev, error)) return false;
        if (!Sample(e / 2, cur, error)) return false;
        if (!Sample((e - 1) / 2, prev, error)) return false;  // both cached now
        const bool prevTop = ((e - 1) % 2 == 0) == topFirst;
        const bool curTop = (e % 2 == 0) == topFirst;
        diff = WeightedDifference(Field(*cur, curTop), Field(*prev, prevTop));
        return true;
    };
    double diffa = 0.0;
    double diffb = 0.0;
    if (!fieldDiff(false, diffa) || !fieldDiff(true, diffb)) return false;
    line = DecimalText(diffa) + "-" + DecimalText(diffb);
    const Picture* shown = nullptr;
    if (!Sample(e / 2, shown, error)) return false;
    if (!AppendLog(line, error)) return false;
    if (output) *output = OutputCrop(shown->y);
    return true;
}

}  // namespace kivo::framesrv
