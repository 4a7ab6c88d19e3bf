#pragma once
// SettingsFile: the settings records.
// The user's choices every conversion works from: the output video settings
// (`videoRec`), the output folder and tool programs (`pathsRec`), the options
// of the option pages (`RunOptions`) and the few settings that have no control.
//
// The main window owns these for the program's lifetime; they live in the
// program state (jobs/program_state.h) so that the core can read them without
// the window. The window keeps its controls and `RunOptions` in step (a
// control change writes the struct; a load writes the struct and then the
// controls). Only the user-interface thread reads or writes any of this.
#include <array>
#include <cstdint>
#include <string>

namespace kivo {

// A colour: red in the low byte, green in the second, blue in the third.
using Colour = std::uint32_t;

struct videoRec {
    bool palOutput = false;       // true PAL (25 fps, 576 lines), false NTSC (29.97, 480 lines)
    int videoKbps = 0;            // planned average video bitrate, 0..8000 (written by the planner)
    int maxKbps = 0;              // maximum video bitrate handed to the encoders
    int minKbps = 0;              // minimum video bitrate handed to the encoder job file
    int resizeMethod = 0;         // 0 Bicubic, 1 Lanczos
    int outWidth = 0;             // 720, 704 or 352
    int outHeight = 0;            // 576/288 (PAL), 480/240 (NTSC)
    bool wideOutput = false;      // "16:9 output"; always false at width 352
    bool forceWide = false;       // "Force 16:9 to ALL 4:3 sources"
    bool noiseReduction = false;  // noise reduction filters in the video script
    int passes = 0;               // 2..5, or 1..2 with QUENC
    int encoder = 0;              // 0 AQE, 1 CCE 2.70, 2 ECL CCE, 3 QUENC
    std::string moviePath;        // movie added last; the file dialogs start there
    bool monitor = false;         // AviSynth monitor window while encoding
};

// Encoder item indexes of `videoRec.encoder` and of the encoder list.
enum VideoEncoder : int { encAQE = 0, encCCE270 = 1, encECLCCE = 2, encQUENC = 3 };

struct pathsRec {
    std::string baseFolder;       // program folder, trailing PathDelim; set when the paths dialog opens
    std::string pluginFolder;     // baseFolder + "avisynth plugins" + PathDelim; same
    std::string outputFolder;     // every work file and result goes there; trailing PathDelim
    std::string dgIndexExe;
    std::string videoEncoderExe;
    std::string ffmpegExe;
    std::string dvdAuthorExe;     // mplex, spumux, mkisofs, jpeg2yuv and mpeg2enc live beside it
};

// The subtitle font chosen in the font dialog.
struct SubtitleFont {
    std::string name = "Arial";
    int size = 32;                // points
    Colour color = 0xFFFFFF;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int charset = 0;
};

// One member per option control of the main window, initialised to the
// value it has after start-up when the settings file does not say otherwise.
// Lists and radio groups are held as item indexes, masked edits and editable
// lists as their texts (the readers take the leading number themselves).
struct RunOptions {
    bool encodeVideo = true;          // chkScopeVideo "Encode Video"           Video/Enabled
    bool encodeAudio = true;          // chkScopeAudio "Encode Audio"           Audio/Enabled
    bool multiplex = true;            // chkScopeMux "Multiplex Streams"        Author/Mux
    bool authorDvd = true;            // chkScopeAuthor "Author DVD"            Author/Enabled
    int outputFormat = 0;             // ComboFormat: 0 PAL, 1 NTSC             as palOutput
    bool autoSaveList = true;         // ChkAutoLst "&Auto Save List"           General/Auto_Save_List
    bool avisynthMonitor = false;     // ChkMonitor "A&visynth Monitor"         as monitor
    bool shutdown = false;            // chkShutdown "Sh&utDown"                General/Shutdown
    bool deleteTempFiles = true;      // chkDelTmp "&Del. Temp. Files"          General/DelTmp
    int videoEncoder = encQUENC;      // EditEncoder item = videoRec.encoder    Video/Encoder
    int resolution = 1;               // EditVres item 0..3                     Video/size
    int passes = 2;                   // ComboVbrPasses                         Video/vbr_pass
    int resizeMethod = 0;             // RadioResize: 0 Bicubic, 1 Lanczos      Video/resize
    bool wideOutput = true;           // chkAnamorphic "16:9 output"            Video/Aspect_Ratio
    bool noiseReduction = true;       // ChkNR "Noise Reduction"                Video/NR
    bool advancedOptions = false;     // chkAdvanced "Enable Advanced Options"  Video/advanced
    bool autoScanFields = true;       // chkAutoField "Auto Scan Fields"        Video/auto_field
    bool reviewScripts = false;       // chkReviewAvs "Review Avs Scripts"      Video/review_avs
    bool forceWide = false;           // chkForce (forced off at start-up)      Video/Force_Wide
    int audioMode = 1;                // RadioAudioMode: 0 MP2, 1 AC3 (forced)  Audio/ac3mode
    bool autoGain = false;            // chkAutoGain "Auto Gain"                Audio/autogain
    std::string audioGain = "90";     // editAudioGain, percent 0..100          Audio/gain
    std::string audioBitrate = "160"; // EditAudioBitrate text (kbps)           Audio/Audio_Bitrate
    int subtitleMode = 0;             // RadioSubsType: 0 Selectable, 1 Permanent  Subtitle/Type
    bool hqSubtitles = true;          // chkHQSubs "HQ Subtitles" (forced)      Subtitle/HQ
    std::string subtitleMargin = "35";// editSubMargin, pixels (forced)         Subtitle/Margin
    SubtitleFont subtitleFont;        // FontDialog                             Subtitle/font, size, ...
    std::string chapters = "5";       // editChapters, minutes; 0 gives none    Author/Chapters
    std::string audioLanguage = "EN"; // ComboAudioLang                         Author/Audio
    std::string subtitleLanguage = "EN"; // ComboSubLang                        Author/Subs
    bool joinMode = false;            // chkDvdJoin "Join Mode"                 Author/Join
    bool fadedJoin = false;           // chkDvdFade "Faded Join"                Author/Fade
    bool createIso = false;           // ChkIso "Create ISO"                    Author/Iso
    bool useMenu = false;             // chkMenu "Use KIVO Menu"                Author/Menu
    std::string targetSize = "4300";  // editSpace, MB                          General/Media_Size
};

inline constexpr const char* DefaultQuencHack =
    " -dc 8 -vbr -scene -gopsize 12 -maxbframes 2 -nohq -notrell";

// What the subtitle renderer can draw. Each outline ring takes the colour
// one step above the ring before in every channel, and a channel has 255
// steps; a spacing wider than the widest picture, either way, leaves no two
// characters on it.
inline constexpr int MaxHqOutlines = 255;
inline constexpr int MaxHqCharSpacing = 720;

// The settings that have no control.
struct HiddenSettings {
    bool ErrorLog = true;             // capture console errors (not for DGIndex, the encoder, Notepad)
    bool DisplayCodecErrors = false;  // a failed field analysis also shows an error box
    int HQ_Outlines = 3;              // outline passes of HQ subtitles
    int HQ_charSpacing = 2;           // extra pixels between HQ subtitle characters
    std::string quenc_hack = DefaultQuencHack;  // extra QUENC options; a stored empty value gives the default
};

// The texts of the option lists, in item order.
inline constexpr std::array<const char*, 4> EncoderNames = {"AQE", "CCE 2.70", "ECL CCE", "QUENC"};
inline constexpr std::array<const char*, 4> PalResolutions = {"720x576", "704x576", "352x576", "352x288"};
inline constexpr std::array<const char*, 4> NtscResolutions = {"720x480", "704x480", "352x480", "352x240"};
inline constexpr std::array<const char*, 7> AudioBitrates = {"128", "160", "192", "224", "256", "320", "384"};
inline constexpr std::array<const char*, 29> LanguageCodes = {
    "AM", "AR", "BG", "DA", "DE", "CS", "EL", "EN", "ES", "FI", "FR", "HI", "HR", "IT", "IW",
    "JA", "KO", "NL", "NO", "PL", "PT", "RO", "RU", "SH", "SK", "SO", "SV", "TR", "ZH"};
inline constexpr const char* DefaultTargetSize = "4300";

// The values after start-up when the settings file holds nothing. On Linux
// the "C:\" of the original defaults is the home folder, and the tools are
// the stand-ins in the program folder and the Debian dvdauthor.
videoRec DefaultVideoRec();
pathsRec DefaultPathsRec();

// The instances the main window owns (views of the program state,
// jobs/program_state.h). Both records start all zero, false or empty; the
// start-up load fills them.
videoRec& VideoSettings();
pathsRec& PathSettings();
RunOptions& Options();
HiddenSettings& Hidden();

// Sets all four to their after-start-up values (the load of a missing file).
void SetStartupDefaults();

}  // namespace kivo
