#pragma once
// KIVOUnit1 (TForm1): the rules between the options of the option pages.
// What a change of one option does to the settings records and to the other
// options: the resolution items of each output standard, the pass range of
// each encoder, the ceiling of the audio gain and the advanced options. The
// window's handlers run these on the user's change and then show the result;
// the settings load runs them on what it has read. Everything here works on
// Options() and VideoSettings() and runs on the user-interface thread.
#include <string>

namespace kivo {

// The output standard of the format list (Options().outputFormat) into
// `palOutput`; every listed WMV movie takes the frame rate of the standard
// (its Fps and Time cells too), then the resolution rule and the plan.
void ComboFormatChange();

// The resolution item (Options().resolution, 0..3) into the output size of
// the standard; "16:9 output" on exactly when the width is not 352. An
// index outside the list leaves the size as it was.
void EditVresChange();
// The output size of a resolution item.
struct OutputSize {
    int width;
    int height;
};
OutputSize ResolutionSize(int item, bool palOutput);

// The passes an encoder allows.
struct PassRange {
    int low;
    int high;
};
PassRange PassesRange(int encoder);

// The encoder list's item (Options().videoEncoder) into `encoder`; the
// passes pulled into the encoder's range and copied into `passes`.
void ApplyEncoderChoice();

// Without advanced options every added movie is scanned: "Auto Scan Fields"
// is ticked whenever "Enable Advanced Options" is not.
void ApplyAdvancedOptions();

// The gain text as the field keeps it when it is left: a value above 100
// becomes "100"; anything else stays as typed.
std::string GainText(const std::string& text);

}  // namespace kivo
