#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace nocturna {

// The temporary file a replacement writes first: the target's name with ".tmp".
std::filesystem::path ReplacementFile(const std::filesystem::path& target);

// Replaces a file's whole content in one step, so that a crash or a full disk leaves either
// the old file or the new one, never a half-written or a missing one: the bytes go to the
// temporary file beside it (a stale one from an earlier crash is removed first), created
// with the final permissions from the start, synced, renamed over the target, and the
// folder synced so the rename itself survives a power loss.
//
// permissions: when set, the file gets exactly these. Otherwise an existing target keeps
// its own, and a new file gets the default ones (0666 less the umask).
// False, with the target untouched, when any step before the rename fails; errorCode then
// holds the errno value.
bool ReplaceFileContent(const std::filesystem::path& target, std::string_view bytes,
                        std::optional<std::filesystem::perms> permissions = std::nullopt,
                        int* errorCode = nullptr);

}  // namespace nocturna
