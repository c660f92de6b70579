#pragma once

#include "tools/update/ProgramVersion.h"

namespace nocturna::tools {

// The release number this program was built as: the four numbers of the project's
// version in the build.
ProgramVersion RunningVersion();

}  // namespace nocturna::tools
