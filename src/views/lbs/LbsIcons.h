#pragma once

#include <QIcon>

#include "views/lbs/StationLook.h"

namespace nocturna::app {

// The 16 x 16 pictures of the station and meter lists: "Att 16" (a warning), "OK 16" (the
// job panel's tick) and "Base" (a mast), drawn once.
const QIcon& ListIconOf(ListIcon icon);

}  // namespace nocturna::app
