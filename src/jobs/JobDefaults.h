#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/IniFile.h"

namespace nocturna {

class BUS_TASK;
enum class JobKind : std::uint32_t;

// A text dialog the window shows for one of the job settings: its caption, its prompt and
// the text it opens with. The entry typed there comes back to the matching Apply function,
// read leniently (leading digits, 0 when none).
struct TextPrompt {
    std::string_view caption;
    std::string_view prompt;
    std::string initial;
};

// A question or message box: its text and caption.
struct JobMessage {
    std::string text;
    std::string caption;
};

// Attempts and timeout a new job of this kind starts with (section TASK), raised to the
// minimums the dialogs apply: 10 attempts, 1000 ms, 3000 ms for control jobs.
struct JobLimits {
    std::uint32_t attempts = 0;
    std::uint32_t timeoutMs = 0;
};
JobLimits NewJobLimits(const TFastIniFile& store, JobKind kind);

// The largest new-protocol update block, from a stored or typed size: 32 to 224 bytes,
// rounded down to a multiple of 8.
std::uint32_t EffectiveMaxBlockSize(std::int32_t size);
std::uint32_t MaxBlockSize(const TFastIniFile& store);

// Defaults for jobs created afterwards ("... для новых заданий ...").
TextPrompt DefaultAttemptsPrompt(const TFastIniFile& store);
void ApplyDefaultAttempts(TFastIniFile& store, std::string_view entry);
TextPrompt DefaultTimeoutPrompt(const TFastIniFile& store);
void ApplyDefaultTimeout(TFastIniFile& store, std::string_view entry);
TextPrompt ControlTimeoutPrompt(const TFastIniFile& store);
void ApplyControlTimeout(TFastIniFile& store, std::string_view entry);
TextPrompt MaxBlockSizePrompt(const TFastIniFile& store);
void ApplyMaxBlockSize(TFastIniFile& store, std::string_view entry);

// One job's own limits, from its panel's menu. False when the entry was refused.
TextPrompt JobAttemptsPrompt(const BUS_TASK& job);
bool ApplyJobAttempts(BUS_TASK& job, std::string_view entry);
TextPrompt JobTimeoutPrompt(const BUS_TASK& job);
bool ApplyJobTimeout(BUS_TASK& job, std::string_view entry);

// The confirmation before "Удалить".
JobMessage DeleteJobQuestion(const BUS_TASK& job);

}  // namespace nocturna
