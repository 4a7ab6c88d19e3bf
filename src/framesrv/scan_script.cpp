/*
 * Writes the scan scripts and recognises them again from the same table of lines. Reading first
 * pulls out the parts that vary, which are the three paths, the kind of pass and the interval,
 * then builds the whole script anew from them and compares it line by line with the text. A change
 * to a line in the table therefore changes what is written and what is accepted together.
 */
#include "framesrv/scan_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kivo::framesrv {

namespace {

const char* const kPluginPrefix = "loadplugin(\"";
const char* const kPluginSuffix = "\")";
const char* const kSourcePrefix = "AVISOURCE(\"";
const char* const kSourceSuffix = "\",audio=false).converttoyv12";
const char* const kFilePrefix = "file=\"";
const char* const kFileSuffix = "\"";
const char* const kCombingSelect = "c = SelectRangeEvery(every=";
const char* const kFieldOrderSelect = "d = SelectRangeEvery(every=";
// The run length is fixed text here, so a script that selects another length does not match.
const char* const kSelectSuffix = ",length=5)";
// Counted from zero. The five lines before it are common to both passes; at this index the field
// order pass has its selection and the combing pass the start of its function, which is how the
// two are told apart.
const size_t kSelectLine = 5;  // index of the SelectRangeEvery line in both passes

// Blank lines inside the text are kept so that line numbers in errors stay right; a final line end
// adds no extra line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The text between `prefix` and `suffix`, which must frame the whole line.
bool Between(const std::string& line, const std::string& prefix, const std::string& suffix,
             std::string& inner) {
    // The length test keeps prefix and suffix from sharing a character: the line file=" starts
    // with one and ends with the other, but its 6 characters are short of the 7 needed, and the
    // length passed to substr would wrap below zero.
    if (line.size() < prefix.size() + suffix.size() || !StartsWith(line, prefix) ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    inner = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    return true;
}

bool ParseInterval(const std::string& digits, uint32_t& value) {
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    // Zero and values past 32 bits, such as 4294967296, are refused. Leading zeros pass here, but
    // the rebuilt line has none, so 007 fails the later comparison.
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return res.ec == std::errc() && res.ptr == digits.data() + digits.size() && value > 0;
}

// Both separators on purpose: a script written on Windows names its plugin
// with backslashes, and it must still be recognised.
std::string LowerFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

std::string LineError(size_t index, const std::string& line) {
    return "Scan script line " + std::to_string(index + 1) + " cannot be run: " + line;
}

}  // namespace

std::vector<std::string> ScanScriptLines(const ScanScript& s) {
    std::vector<std::string> lines = {
        kPluginPrefix + s.pluginPath + kPluginSuffix,
        kSourcePrefix + s.moviePath + kSourceSuffix,
        kFilePrefix + s.logPath + kFileSuffix,
        "global unused_ = blankclip(pixel_type=\"yv12\", length=10).TFM()",
        "global sep=\"-\"",
    };
    if (!s.fieldOrderPass) {
        // AviSynth evaluates these per-frame filters from the last line up: diff is set first,
        // IsMoving turns it into b, then a is set, and WriteFile logs values that are all of the
        // current frame. Reordering the lines would change what is logged.
        lines.insert(lines.end(), {
            "function IsMoving(){",
            "global b = (diff < 1.0) ? false : true",
            "}",
            kCombingSelect + std::to_string(s.every) + kSelectSuffix,
            "global clip = c",
            "c = WriteFile(c, file, \"a\", \"sep\", \"b\")",
            "c = FrameEvaluate(c, \"global a = IsCombedTIVTC(clip, cthresh=9)\")",
            "c = FrameEvaluate(c, \"IsMoving\")",
            "c = FrameEvaluate(c,\"global diff = 0.50*YDifferenceFromPrevious(clip) + "
            "0.25*UDifferenceFromPrevious(clip) + 0.25*VDifferenceFromPrevious(clip)\")",
            "crop(c,0,0,16,16)",
        });
    } else {
        lines.insert(lines.end(), {
            kFieldOrderSelect + std::to_string(s.every) + kSelectSuffix,
            "global abff = d.assumebff().separatefields()",
            "global atff = d.assumetff().separatefields()",
            "c = d.loop(2)",
            "c = WriteFile(c, file, \"diffa\", \"sep\", \"diffb\")",
            "c = FrameEvaluate(c,\"global diffa = 0.50*YDifferenceFromPrevious(abff) + "
            "0.25*UDifferenceFromPrevious(abff) + 0.25*VDifferenceFromPrevious(abff)\")",
            "c = FrameEvaluate(c,\"global diffb = 0.50*YDifferenceFromPrevious(atff) + "
            "0.25*UDifferenceFromPrevious(atff) + 0.25*VDifferenceFromPrevious(atff)\")",
            "crop(c,0,0,16,16)",
        });
    }
    return lines;
}

bool ParseScanScript(const std::string& text, ScanScript& script, std::string& error) {
    std::vector<std::string> lines = SplitLines(text);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Filled apart from `script`, which is assigned only at the end, so the caller's value stays
    // untouched on failure.
    ScanScript s;
    // A line past the end reads as empty, so a short or empty text fails the checks below with a
    // numbered error.
    auto line = [&](size_t i) -> std::string { return i < lines.size() ? lines[i] : std::string(); };
    if (!Between(line(0), kPluginPrefix, kPluginSuffix, s.pluginPath) ||
        LowerFileName(s.pluginPath) != "tivtc.dll") {
        error = LineError(0, line(0));
        return false;
    }
    if (!Between(line(1), kSourcePrefix, kSourceSuffix, s.moviePath) || s.moviePath.empty()) {
        error = LineError(1, line(1));
        return false;
    }
    if (!Between(line(2), kFilePrefix, kFileSuffix, s.logPath) || s.logPath.empty()) {
        error = LineError(2, line(2));
        return false;
    }
    if (lines.size() <= kSelectLine) {
        error = "Scan script ends before line " + std::to_string(lines.size() + 1);
        return false;
    }
    // The interval is at index 5 in the field order pass and at index 8 in the combing pass, after
    // the three lines of IsMoving.
    s.fieldOrderPass = StartsWith(lines[kSelectLine], kFieldOrderSelect);
    // The combing pass defines its function first; its selection comes later.
    const size_t selectLine = s.fieldOrderPass ? kSelectLine : kSelectLine + 3;
    std::string digits;
    if (selectLine >= lines.size() ||
        !Between(lines[selectLine], s.fieldOrderPass ? kFieldOrderSelect : kCombingSelect, kSelectSuffix,
                 digits) ||
        !ParseInterval(digits, s.every)) {
        const size_t at = std::min(selectLine, lines.size() - 1);
        error = LineError(at, lines[at]);
        return false;
    }
    const std::vector<std::string> expected = ScanScriptLines(s);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i >= expected.size() || lines[i] != expected[i]) {
            error = LineError(i, lines[i]);
            return false;
        }
    }
    // Every line present matched, but the script stops early, so the error names the first absent
    // line.
    if (lines.size() < expected.size()) {
        error = "Scan script ends before line " + std::to_string(lines.size() + 1);
        return false;
    }
    script = s;
    return true;
}

}  // namespace kivo::framesrv
