#pragma once
// KIVOanalyze: the analyzer slots and the field status.
// The main window's ten analyzer slots, each holding one running field
// analysis, the start of analyses for a range of list positions, the handler
// of the analysis threads' messages, the field status in the movie grid, and
// the "Rescan", "Reload" and manual override buttons. Everything here runs on
// the user-interface thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "analysis/analysis_thread.h"

namespace kivo {

inline constexpr int AnalyzerSlotCount = 10;

// Number of field-analysis threads running now; changed and read on the
// user-interface thread only (control enabling, the exit question). A view of
// the program state (jobs/program_state.h).
extern int& RunningAnalyzers;

struct TThreadAnalyzeData {
    uint32_t threadId = 0;     // the analysis thread's number; 0 when free
    std::thread threadHandle;  // not joinable: the slot is free
    TThreadParams params;
    // Set by the thread after its last message: it can be joined at once.
    std::atomic<bool> threadEnded{false};
};

// Slot 1..10.
TThreadAnalyzeData& AnalyzerSlot(int slot);

// The queue the analysis threads post to; the window drains it on the
// user-interface thread (DrainAnalyzerMessages) after its wake-up call.
AnalyzerMailbox& AnalyzerMessages();

void ClearAnalyzerSlot(int slot);
void ClearAnalyzerSlots();
// First free slot 1..10, 0 when all are busy.
int FreeAnalyzerSlot();
// The analyzer slot of a running analysis of the movie slot, 0 when none.
int FindAnalyzerSlot(int movieSlot);

void StartAnalyzers(int first, int last, bool useDatabase);
// "T"/"N" (telecined and 29.97 only), "I"/"P", "-"/"T"/"B".
std::string FieldStatusText(int movieSlot);
void ShowFieldStatus(int movieSlot);

// The window's handler of one WM_ANALYZER message.
void WMAnalyzer(const AnalyzerMessage& message);
// Handles every message waiting in AnalyzerMessages(), in posting order.
void DrainAnalyzerMessages();

void btnRescanClick();
void btnReloadClick();
// The overrides act on the movie in grid row `row` (the selected row).
void btnChgIVTCClick(int row);
void btnChgInterlacedClick(int row);
void btnChgOrderClick(int row);

// At exit: sets every running analysis' abort and waits up to `timeoutMs`
// for the threads to end, joining those that did. True when none is left.
bool StopAnalyzers(int timeoutMs);
// Before the movie list is replaced: every running analysis is told to stop,
// and once each has ended (or `timeoutMs` has passed) its end is handled as
// any end is, without a verdict. True when none is left running.
bool FinishAnalyzers(int timeoutMs);

// The failure text of a movie whose analysis failed.
std::string AnalysisFailureText(const std::string& movieFileName);

}  // namespace kivo
