#pragma once

#include <cstdint>

#include <QIcon>
#include <QPixmap>

namespace nocturna {
enum class JobState : std::uint32_t;
}

namespace nocturna::app {

// The console's pictures, drawn at run time so the program needs no image files.

// The connect/disconnect button: 0 idle, 1 connecting, 2 registered, 3 error.
QIcon ConnectIcon(int image);
// 16 x 16 job-state pictures: waiting, running, stopped, done, failed.
QPixmap JobStateIcon(JobState state);
// The 24 x 24 availability lamp: green when available, grey otherwise.
QPixmap LampPixmap(bool available);

enum class ToolIcon {
    Map,
    SummaryTable,
    Stations,
    RadioPackets,
    JoinMessages,
    PacketServer,
    Search,
    Sort,
    DeleteAll,
    DeleteFinished,
    Information,
    Error,
    Logo,
};
QIcon Tool(ToolIcon icon);

}  // namespace nocturna::app
