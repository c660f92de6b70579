#pragma once

#include <filesystem>
#include <optional>

#include "device/BusLora.h"
#include "jobs/BusTaskList.h"
#include "jobs/JobDefaults.h"

namespace nocturna {

// The outcome of "Начать" or "Продолжить": the new waiting job, and a message box for the
// operator whenever something was refused or went wrong.
struct UpdateStart {
    BUS_TASK* job = nullptr;
    std::optional<JobMessage> message;
};

// Refuses a second update of the same unit; the window asks this before its file dialog.
std::optional<JobMessage> CheckNoUpdateRunning(BUS_TASK_LIST& jobs, const BUS_LORA& unit);
// Refuses a second update, and an update of a unit no command can reach now (the network
// server cannot address it yet), which would otherwise be refused block by block; the window
// asks this before its file dialog.
std::optional<JobMessage> CheckUpdateCanStart(BUS_TASK_LIST& jobs, const BUS_LORA& unit);

// A firmware-update job for the unit from the chosen file. resume = true ("Продолжить")
// first searches the unit's flash by checksums for the first block it does not hold.
// A job whose file could not be read stays in the queue, failed.
UpdateStart StartUpdate(BUS_TASK_LIST& jobs, const BUS_LORA& unit,
                        const std::filesystem::path& file, bool resume);

}  // namespace nocturna
