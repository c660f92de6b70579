#pragma once

#include <ostream>

#include "app/AppOptions.h"
#include "storage/Clock.h"

namespace nocturna::app {

// `nocturna --export-history FROM TO [--unit N]...`: the uplinks of the period from the data
// folder's history, as CSV on `out`; reasons on `err`. Returns the program's exit code:
// 0 done, 1 the history cannot be read, 2 a wrong period. Units named that the history does
// not know are told on `err` and left out; the rows of the others are written.
int RunHistoryExport(const AppOptions& options, std::ostream& out, std::ostream& err,
                     Clock& clock = DefaultClock());

}  // namespace nocturna::app
