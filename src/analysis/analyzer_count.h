#pragma once

namespace kivo {

// Number of field-analysis threads running now; changed and read on the
// user-interface thread only (control enabling, the exit question).
extern int RunningAnalyzers;

}  // namespace kivo
