#include "tools/RunningVersion.h"

namespace nocturna::tools {

ProgramVersion RunningVersion() {
    // The build sets four numbers; a malformed one would make every release look newer.
    static const ProgramVersion kVersion =
        ParseVersionPrefix(NOCTURNA_VERSION)
            .value_or(ProgramVersion{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    return kVersion;
}

}  // namespace nocturna::tools
