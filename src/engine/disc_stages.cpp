#include "engine/disc_stages.h"

#include "engine/authoring_files.h"
#include "engine/tool_commands.h"
#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/system_helpers.h"
#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "menu/menu_render.h"
#include "platform/file_names.h"
#include "platform/paths.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace kivo {

namespace {

const std::string CRLF = "\r\n";
const std::string MenuBase = "kivo_menu";

// The menu's files in the order the menu stage deletes and checks them,
// with the message of a missing one.
struct MenuFile {
    std::string name;
    const char* message;
};
const MenuFile MenuFiles[] = {
    {MenuBase + ".jpg", "Menu Rendering error"},
    {MenuBase + "_highlight.png", "Menu Rendering error"},
    {MenuBase + "_select.png", "Menu Rendering error"},
    {MenuBase + ".mpv", "Menu encoding error"},
    {MenuBase + ".mpg", "Menu multiplexing error"},
    {"buttons.xml", "Buttons descriptor creation error"},
    {MenuBase + "_buttons.mpg", "Menu buttons multiplexing error"},
};

// The error of a finished authoring tool: its console's error lines when
// capture is on and it printed some, else what tells its failure otherwise
// ("" when nothing does). One box, one log line and one error either way.
void JudgeDiscTool(const std::string& heading, const std::string& missingResult) {
    std::string text;
    if (Hidden().ErrorLog) {
        if (const std::string console = ConsoleErrorText(); !console.empty()) text = heading + CRLF + console;
    }
    if (text.empty() && !missingResult.empty()) text = heading + CRLF + missingResult;
    if (text.empty()) return;
    ErrorBox(text);
    LogLine(text);
    CountError();
}

// The program stream DVD.XML names for the movie at a list position.
std::string AuthoredStream(const std::string& outDir, const aviData& movie) {
    const bool subs = movie.hasSubs && Options().subtitleMode != 1;
    return WorkFileName(outDir, movie.videoPath, subs ? "_SUBS.MPG" : ".MPG");
}

void DeleteFinishedRunFiles(const std::string& out) {
    LogLine("DELETING remaining temporary files");
    for (const std::string& name : DiscWorkFileNames()) std::remove((out + name).c_str());
    for (int position = 1; position <= Movies().count; ++position)
        if (const int slot = SlotAtPosition(position); slot != 0)
            DeleteWorkFiles(out, Movies().slots[static_cast<std::size_t>(slot)].videoPath, true);
}

// The power-off once the window has really closed (its exit steps have run
// and the log is closed then, so a refusal goes to standard error).
void PowerOffAfterClose() {
    if (!Window().CloseMainWindow()) return;
    if (!ShutdownWindows(EWX_POWEROFF)) std::cerr << "KIVO: the power-off was refused." << std::endl;
}

}  // namespace

std::string VideoTsFolder(const std::string& outDir) { return outDir + "AUTHOR" + PathDelimText + "VIDEO_TS"; }

std::vector<std::string> DiscWorkFileNames() {
    return {"tmpbatch.bat",           "DVD.XML",
            MenuBase + ".jpg",        MenuBase + ".mpv",
            MenuBase + ".mpg",        MenuBase + "_highlight.png",
            MenuBase + "_select.png", MenuBase + "_buttons.mpg",
            "buttons.xml"};
}

void MenuStage(encodeRec& run) {
    const std::string& out = PathSettings().outputFolder;
    for (const MenuFile& file : MenuFiles) std::remove((out + file.name).c_str());
    const std::string picture = out + MenuBase + ".jpg";
    EmptyLogLine();
    LogLine("Rendering Menu Files: " + picture);
    RenderMenu(MenuLayout(), picture);
    std::string buttons;
    WriteButtonsXml(out, MenuLayout(), Options().joinMode, buttons);
    if (buttons.empty()) CountError();
    const std::string batch = out + "tmpbatch.bat";
    if (WriteMenuBatch(batch)) {
        DumpFileToLog(batch);
        EmptyLogLine();
        RunBatch(batch, Hidden().ErrorLog);
    } else {
        CountError();
    }
    // The one wait that holds the window: no tick runs until the batch ends.
    while (ProcessRunner()->IsActive()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (const MenuFile& file : MenuFiles) {
        // An empty file is what a failed encoder or redirection leaves.
        if (!CheckFileNotEmpty(out + file.name, file.message)) {
            CountError();
            break;
        }
    }
    if (run.errorCount > 0) ErrorBox("Error Rendering Menus." + CRLF + "Aborting...");
    run.stage = esAuthor;
}

void AuthorStage(encodeRec& run) {
    const std::string& out = PathSettings().outputFolder;
    const RunOptions& options = Options();
    LogLine(std::string(120, '-'));
    EmptyLogLine();
    LogLine("Starting DVD AUTHORING process");
    ClearFolder(VideoTsFolder(out));
    std::string project;
    WriteDvdAuthorXml(out, options.joinMode, options.subtitleMode == 1, options.useMenu, project);
    RunTool(PathSettings().dvdAuthorExe, DvdAuthorArgumentsFor(project), Hidden().ErrorLog);
    std::uint32_t expected = 0;
    for (int position = 1; position <= Movies().count; ++position)
        if (const int slot = SlotAtPosition(position); slot != 0)
            expected += static_cast<std::uint32_t>(
                FileSizeKB(AuthoredStream(out, Movies().slots[static_cast<std::size_t>(slot)])));
    run.expectedKB = expected;
    run.stage = esWaitAuthor;
}

void WaitAuthorStage(encodeRec& run) {
    const std::string folder = VideoTsFolder(PathSettings().outputFolder);
    if (ProcessRunner()->IsActive()) {
        ProgressFromSize(folder, false, run.expectedKB);
        return;
    }
    // dvdauthor can stop without an error word on the console; a disc
    // without its VIDEO_TS.IFO is no disc.
    const std::string ifo = folder + PathDelimText + "VIDEO_TS.IFO";
    JudgeDiscTool("DVD AUTHORING ERROR:", FileMissingOrEmpty(ifo) ? "VIDEO_TS.IFO was not written" : "");
    const auto size = static_cast<std::uint32_t>(FolderSizeKB(folder));
    WarnBelow85(size, "WARNING: Authored VIDEO_TS structure is smaller than expected!");
    LogSizeLine(size);
    run.stage = Options().createIso ? esIso : esFinish;
}

void IsoStage(encodeRec& run) {
    const std::string& out = PathSettings().outputFolder;
    EmptyLogLine();
    LogLine("Creating ISO image file");
    LogLine("WARNING: Sometimes mkisofs does not create the correct ISO file");
    LogLine("If this is your case, please use the created VIDEO_TS structure");
    LogLine("And burn you DVD-VIDEO with a CD/DVD burner software.");
    EmptyLogLine();
    DeleteOldOutput(out + "DVD.ISO");
    RunTool(DvdToolPath(PathSettings().dvdAuthorExe, "mkisofs"), MkisofsArgumentsFor(out), Hidden().ErrorLog);
    run.expectedKB = static_cast<std::uint32_t>(FolderSizeKB(VideoTsFolder(out)));
    run.stage = esWaitIso;
}

void WaitIsoStage(encodeRec& run) {
    const std::string iso = PathSettings().outputFolder + "DVD.ISO";
    if (ProcessRunner()->IsActive()) {
        ProgressFromSize(iso, true, run.expectedKB);
        return;
    }
    // mkisofs that runs out of disk space says so without an error word and
    // leaves the image written so far; only its exit status tells.
    std::string failure;
    if (FileMissingOrEmpty(iso)) failure = "DVD.ISO is empty";
    else if (LastToolFailed())
        failure = "mkisofs ended with exit status " + std::to_string(ProcessRunner()->ExitStatus());
    JudgeDiscTool("ISO MAKING ERROR:", failure);
    const auto size = static_cast<std::uint32_t>(FileSizeKB(iso));
    WarnBelow85(size, "WARNING: Final DVD image is smaller than expected! Please use VIDEO_TS instead.");
    LogSizeLine(size);
    run.stage = esFinish;
}

void FinishStage(encodeRec& run) {
    const RunOptions& options = Options();
    Window().EnableRunTimer(false);
    LogLine(std::string(120, '-'));
    if (options.deleteTempFiles && options.authorDvd) {
        if (run.errorCount > 0) {
            EmptyLogLine();
            LogLine("WARNING: Temporary files will NOT be deleted due to detected encoder errors.");
            EmptyLogLine();
        } else {
            DeleteFinishedRunFiles(PathSettings().outputFolder);
        }
    }
    run.slot = 0;
    Window().SetEncodeCaption("&Encode");
    Window().EnableControls(true);
    LogLine(run.errorCount == 0
                ? std::string("ALL DONE!")
                : "ALL DONE with " + std::to_string(run.errorCount) + " ERROR(S) ! (please read the log file)");
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - run.startTime).count();
    LogLine("Elapsed time =" + SecondsToHMS(static_cast<std::int32_t>(elapsed < 0 ? 0 : elapsed)));
    EmptyLogLine();
    LogLine(std::string(63, '='));
    EmptyLogLine();
    Window().SetProgress(0);
    const bool hadErrors = run.errorCount != 0;
    run.errorCount = 0;
    EndRun();
    if (options.shutdown && !hadErrors && Window().TimedConfirm(ShutdownQuestion, 60, true, true, 1) == 1)
        PowerOffAfterClose();
}

}  // namespace kivo
