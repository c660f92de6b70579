#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nocturna {

// The running program file, and the folder that holds it (the site profile "lim.ini" and
// the skins live there).
std::filesystem::path ProgramFile();
std::filesystem::path ProgramFolder();

// The user's data folder for applications: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share.
std::filesystem::path ApplicationDataFolder();

// The program's data folder: overrideFolder when one is given (the --data-dir option),
// else the application data folder + name (for an empty name, the program file's name
// without extension). The folder is created; when the application data folder still does
// not exist afterwards, the program folder is used instead. A folder the operator named
// never falls back (check it first with PrepareFolder).
std::filesystem::path DataFolder(std::string_view name,
                                 const std::filesystem::path& overrideFolder = {});

// Creates the folder and its parents when missing. False, with the reason in error, when
// it cannot be made or is not writable.
bool PrepareFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace nocturna
