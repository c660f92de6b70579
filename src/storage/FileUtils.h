#pragma once

#include <filesystem>

namespace nocturna {

// Deletes every file (read-only ones too) and subfolder of path, then path itself.
// Symbolic links are removed, never followed. False on the first failure.
bool DeleteFolder(const std::filesystem::path& path);

// Creates target when missing and copies every file of source (not its subfolders) into
// it, overwriting. True when at least one file was copied.
bool CopyFolderFiles(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace nocturna
