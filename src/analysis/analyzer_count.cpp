#include "analysis/analyzer_count.h"

namespace kivo {

int RunningAnalyzers = 0;

}  // namespace kivo
