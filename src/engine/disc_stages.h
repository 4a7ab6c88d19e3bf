#pragma once
// KIVOUnit1: the stages after the last movie of a run: the DVD menu, the
// authoring with dvdauthor, the ISO image with mkisofs, and the end of every
// run, successful or failed: the clean-up, the summary with the elapsed time
// and the optional power-off. Each body runs once per tick on the run record
// it is given (engine/run_tick.h).
#include "engine/run_tick.h"

#include <string>
#include <vector>

namespace kivo {

// esMenu: the menu's pictures, buttons.xml and the menu batch, waited for
// in the tick; then its files are checked.
void MenuStage(encodeRec& run);
// esAuthor and esWaitAuthor: DVD.XML and dvdauthor, judged by the console's
// error lines and by the VIDEO_TS.IFO it must leave.
void AuthorStage(encodeRec& run);
void WaitAuthorStage(encodeRec& run);
// esIso and esWaitIso: mkisofs, judged by the console's error lines and by
// the size of DVD.ISO.
void IsoStage(encodeRec& run);
void WaitIsoStage(encodeRec& run);
// esFinish: the end of the run (see above).
void FinishStage(encodeRec& run);

// The question esFinish asks before the power-off.
inline constexpr const char* ShutdownQuestion = "Shuting down Windows.\r\n\r\n(timeout will confirm)";

// The folder dvdauthor writes into: outDir + "AUTHOR/VIDEO_TS".
std::string VideoTsFolder(const std::string& outDir);

// The names of the files the disc stages write in the output folder and
// delete at the end of a run: control files and the menu's files.
std::vector<std::string> DiscWorkFileNames();

}  // namespace kivo
