/*
 * Carries a change of one option into the settings that depend on it, writing straight into the
 * shared option, video and movie records. The output standard comes first: it decides the picture
 * height and the frame rate of WMV movies. Picture size follows from it, and the plan is worked
 * out last from both.
 */
#include "jobs/option_rules.h"

#include <algorithm>

#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "jobs/movie_list.h"
#include "jobs/movie_probe.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"

namespace kivo {

namespace {

constexpr int ResolutionItems = 4;
constexpr int MaxGain = 100;

}  // namespace

void ComboFormatChange() {
    videoRec& v = VideoSettings();
    v.palOutput = Options().outputFormat == 0;
    MovieList& list = Movies();
    for (int slot = 1; slot <= MaxMovies; ++slot) {
        aviData& movie = list.slots[static_cast<std::size_t>(slot)];
        // listPos 0 marks a slot that no list row uses; it would also give a wrong grid row below.
        if (movie.listPos == 0 || !movie.info.isWmv) continue;
        SetFrameRate(movie.info, v.palOutput);
        // The row keeps its other cells (the field status among them); the
        // rate and the time it gives are the movie's own again.
        const GridRow fresh = MovieGridRow(movie.listPos, movie);
        GridRow& row = list.grid[static_cast<std::size_t>(movie.listPos)];
        row[gcFps] = fresh[gcFps];
        row[gcTime] = fresh[gcTime];
        Window().MovieGridChanged(movie.listPos);
    }
    // The size has to be set before the replan, which compares bits per pixel at the output size.
    // The replan also needs the frame rates set above, since they decide whether a movie is sped
    // up for PAL.
    EditVresChange();
    updateTimeBitrate();
}

OutputSize ResolutionSize(int item, bool palOutput) {
    static constexpr OutputSize pal[ResolutionItems] = {{720, 576}, {704, 576}, {352, 576}, {352, 288}};
    OutputSize size = pal[std::clamp(item, 0, ResolutionItems - 1)];
    // Multiplying first keeps the integer result exact: 576 * 10 / 12 is 480 and 288 * 10 / 12 is
    // 240, while 10 / 12 alone would be 0.
    if (!palOutput) size.height = size.height * 10 / 12;
    return size;
}

void EditVresChange() {
    videoRec& v = VideoSettings();
    const int item = Options().resolution;
    if (item >= 0 && item < ResolutionItems) {
        const OutputSize size = ResolutionSize(item, v.palOutput);
        v.outWidth = size.width;
        v.outHeight = size.height;
    }
    // Any pick turns 16:9 back on at full width, even after the user turned it off.
    Options().wideOutput = v.outWidth != 352;
    v.wideOutput = Options().wideOutput;
}

PassRange PassesRange(int encoder) { return encoder == encQUENC ? PassRange{1, 2} : PassRange{2, 5}; }

void ApplyEncoderChoice() {
    RunOptions& o = Options();
    videoRec& v = VideoSettings();
    // An item outside the encoder range leaves the current encoder, so the pass range must come
    // from v.encoder and not from the option.
    if (o.videoEncoder >= encAQE && o.videoEncoder <= encQUENC) v.encoder = o.videoEncoder;
    const PassRange range = PassesRange(v.encoder);
    // Five passes drop to 2 for encQUENC, and a single pass rises to 2 for another encoder.
    o.passes = std::clamp(o.passes, range.low, range.high);
    v.passes = o.passes;
}

void ApplyAdvancedOptions() {
    RunOptions& o = Options();
    // Works one way only: with advanced options on, the scan option stays as the user left it.
    if (!o.advancedOptions) o.autoScanFields = true;
}

std::string GainText(const std::string& text) { return LeadingNumber(text) > MaxGain ? "100" : text; }

}  // namespace kivo
