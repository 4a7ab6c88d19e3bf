// The main window's start-up and shut-down: the start-up sequence when the
// window is first shown, the exit sequence when it is asked to close, the
// scaling for the screen's dots per inch, and the about box.
#include "ui/startup.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <exception>
#include <memory>

#include "analysis/analysis_thread.h"
#include "analysis/analyzer_slots.h"
#include "engine/run_tick.h"
#include "engine/start_and_cancel.h"
#include "foundation/log.h"
#include "foundation/process_runner.h"
#include "foundation/required_files.h"
#include "foundation/system_helpers.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "jobs/settings_file.h"
#include "jobs/settings_records.h"
#include "menu/menu_layout.h"
#include "platform/paths.h"
#include "subtitles/subtitle_job.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"
#include "ui/masked_edit.h"
#include "ui/single_instance.h"

namespace kivo {

namespace {

const std::string Caption = std::string("KIVO") + " " + KIVO_VERSION_TEXT;

// The tools of a run and the two menu clips. Missing ones are only reported:
// the Encode button checks the tools again before a run.
void CheckToolFiles() {
    ResetMissingFiles();
    CheckRunToolFiles();
    CheckRequiredFile(PlaceholderMenuPath(true));
    CheckRequiredFile(PlaceholderMenuPath(false));
    if (ReportMissingFiles())
        Window().ShowMessage(MsgType::Error,
                             "Execution will continue but you should replace the missing files,\r\n"
                             "or encoding WILL FAIL!",
                             MsgButtons::Ok);
}

}  // namespace

MainFormMetrics ScaleMainFormDpi(const MainFormMetrics& metrics, int dpi) {
    if (dpi == 96) return metrics;
    const double f = dpi / 96.0;
    auto scaled = [f](int value) { return static_cast<int>(std::trunc(value * f)); };
    MainFormMetrics m = metrics;
    m.maxHeight = scaled(m.maxHeight);
    m.height = scaled(m.height);
    m.maxWidth = scaled(m.maxWidth);
    m.width = scaled(m.width);
    for (int& w : m.columnWidths) w = scaled(w);
    return m;
}

std::string AboutText(const std::string& version) {
    return "KIVO " + version +
           "\r\n\r\n\r\nThank You to the makers of the tools:\r\n\r\nMEDIAINFO.DLL - THE Media Parser\r\n"
           "AVISYNTH  - frame server video & audio\r\nQUENC - video encoder\r\nFFMPEG - audio encoder\r\n"
           "DVDAUTHOR - muxing and authoring\r\nDGINDEX - mpeg2 processer\r\nFFDSHOW - codec library\r\n\r\n\r\n"
           "And the avisynth plug-ins:\r\n\r\nAVSMON, CONVOLUTION3DYV12, DECOMB521,\r\n"
           "MPEG2DEC3, NICAUDIO, TIVTC, UNDOT, VSFILTER, \r\n\r\n\r\nAnd a Special THANK YOU TO ALL THE USERS";
}

void TForm1::adpInstanceControl1MaxInstancesReached(const TInstanceGuard& guard) {
    // A plain notice; this instance shows no window of its own.
    ShowMessage(MsgType::Plain, "One instance of KIVO is already running !", MsgButtons::Ok);
    guard.RaiseFirst();
}

void TForm1::BringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void TForm1::btnHelpClick() {
    Window().ShowMessage(MsgType::Information, AboutText(KIVO_VERSION_TEXT), MsgButtons::Ok);
}

bool TForm1::FormShow() {
    WindowBridge& window = Window();
    bool keepRunning = true;
    try {
        window.ShowWaitMessage("KIVO", "Initializing\r\n\r\nPlease wait.", 0, false);
        movieGrid.editSpace->setToolTip(
            ToQ("Target Space to be used [MB]\r\n(1 MB = 1024 KB; 1 KB = 1024 Bytes)\r\n1 DVDR = 4300 MB"));
        movieGrid.editBitRate->setToolTip(ToQ("Video bitrate to use [Kbps]\r\n1 Kbps = 1000 bps (bits per second)"));
        window.EnableControls(true);
        setWindowTitle(ToQ(Caption));
        OpenLog();
        LogLine(Caption + " Started");
        LogLine("");

        if (!AviSynthInstalled()) {
            window.ShowMessage(MsgType::Error,
                               "Avisynth is not installed!\r\nKivo cannot continue.\r\n\r\n"
                               "Please re-install KIVO with AviSynth.",
                               MsgButtons::Ok);
            return false;
        }
        if (!ConfigureFfdshow()) {
            window.ShowMessage(MsgType::Error,
                               "FFDShow is not installed!\r\nKivo cannot continue.\r\n\r\n"
                               "Please re-install KIVO with FFDSHOW.",
                               MsgButtons::Ok);
            return false;
        }
        const std::string program = ProgramFolder();
        ResetMissingFiles();
        CheckRequiredFile(program + "mediainfo.dll");
        for (const char* plugin : PluginFiles) CheckRequiredFile(program + "avisynth plugins" + PathDelim + plugin);
        // The rest of the start-up still runs; the program ends after it.
        if (ReportMissingFiles()) keepRunning = false;

        InitAnalyzer();
        ClearAnalyzerSlots();
        Tick().TimerBusy = false;
        Timer1->stop();
        Timer1->setInterval(500);
        encodeRec& run = Encoding();
        run.stage = esStart;
        run.slot = 0;
        run.errorCount = 0;
        PageControl1->setCurrentIndex(0);

        // Before the load: the widths it restores were saved in screen pixels
        // and are not scaled again. Where Qt scales device pixels itself, it
        // has scaled the window already.
        if (const QScreen* where = screen(); where && where->devicePixelRatio() == 1.0) {
            MainFormMetrics metrics;
            for (int c = 0; c < GridColumns; ++c)
                metrics.columnWidths[static_cast<std::size_t>(c)] = movieGrid.StringGrid1->columnWidth(c);
            metrics = ScaleMainFormDpi(metrics, static_cast<int>(std::lround(where->logicalDotsPerInch())));
            for (int c = 0; c < GridColumns; ++c)
                movieGrid.StringGrid1->setColumnWidth(c, metrics.columnWidths[static_cast<std::size_t>(c)]);
        }

        LoadSettings(program + MainSettingsName, true);
        // So the list, its grid and the menu are ready at every start-up.
        if (!Options().autoSaveList) {
            Movies().count = 0;
            ClearMovieList();
            InitMenuLayout(MenuLayout(), VideoSettings().palOutput);
        }
        CheckToolFiles();
        updateTimeBitrate();
        LogLine("");
        window.CloseWaitMessage();

        auto runner = std::make_unique<TExecute>();
        runner->SetProcessControlErrors(true);
        SetProcessRunner(std::move(runner));
        startedUp_ = true;
    } catch (const std::exception& e) {
        // As a failed check: the program ends without the exit steps, since
        // kivo.ini may not have been read, and leaves nothing running.
        window.ShowMessage(MsgType::Error, e.what(), MsgButtons::Ok);
        StopAnalyzers(AnalyzerStopMs);
        SetProcessRunner(nullptr);
        return false;
    }
    return keepRunning;
}

void TForm1::FormClose(bool& close) {
    WindowBridge& window = Window();
    close = true;
    // Before the start-up has read kivo.ini there is nothing to ask or to
    // keep: a save would put the defaults over the user's settings.
    if (!startedUp_) return;
    if (RunActive() &&
        window.ShowMessage(MsgType::Confirmation, "KIVO Encoding is running - are you sure you want to exit?",
                           MsgButtons::YesNo) == MsgResult::No)
        close = false;
    if (close && RunningAnalyzers > 0 &&
        window.ShowMessage(MsgType::Confirmation, "KIVO Analyzer is Running - are you sure you want to exit?",
                           MsgButtons::YesNo) == MsgResult::No)
        close = false;
    if (!close) return;

    if (RunActive()) {
        // The run ends with the program: no further tick, the rendering
        // thread stopped and waited for, the running tool ended.
        EndRun();
        StopSubtitleRendering();
        if (TExecute* runner = ProcessRunner()) runner->Terminate(0);
    }
    if (RunningAnalyzers > 0)
        for (int slot = 1; slot <= AnalyzerSlotCount; ++slot) AnalyzerSlot(slot).params.abort = true;
    try {
        SaveSettings(ProgramFolder() + MainSettingsName, true);
    } catch (const std::exception& e) {
        // Shown once; the program still ends.
        window.ShowMessage(MsgType::Error, e.what(), MsgButtons::Ok);
    }
    LogLine("KIVO Ends");
    LogLine(std::string(60, '_'));
    FlushLog();
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool close = true;
    FormClose(close);
    if (close) event->accept();
    else event->ignore();
}

}  // namespace kivo
