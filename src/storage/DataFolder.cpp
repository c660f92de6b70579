/*
 * Finds the folders the program runs from and keeps its data in on a POSIX system. ProgramFile
 * reads the /proc/self/exe link, and ProgramFolder falls back to the working folder when that
 * fails. ApplicationDataFolder follows $XDG_DATA_HOME or the home folder, and DataFolder combines
 * these, creating the folder it picks. PrepareFolder checks that a given folder can be made and
 * written to.
 */
#include "storage/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace nocturna {
namespace {

std::filesystem::path HomeFolder() {
    // $HOME is preferred over the password entry; an empty value counts as unset and falls through
    // to the account's home folder.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    // An empty path here makes ApplicationDataFolder return empty, and DataFolder then uses the
    // program folder.
    return {};
}

}  // namespace

std::filesystem::path ProgramFile() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path ProgramFolder() {
    const auto file = ProgramFile();
    if (file.empty()) {
        std::error_code error;
        return std::filesystem::current_path(error);
    }
    return file.parent_path();
}

std::filesystem::path ApplicationDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr) {
        std::filesystem::path path(xdg);
        // Relative values are invalid and must be ignored.
        if (path.is_absolute()) {
            return path;
        }
    }
    const auto home = HomeFolder();
    return home.empty() ? std::filesystem::path() : home / ".local" / "share";
}

std::filesystem::path DataFolder(std::string_view name,
                                 const std::filesystem::path& overrideFolder) {
    std::error_code error;
    if (!overrideFolder.empty()) {
        std::filesystem::create_directories(overrideFolder, error);
        // Returned whether or not creation worked, with no fallback; PrepareFolder is where such a
        // folder gets checked.
        return std::filesystem::absolute(overrideFolder, error);
    }
    const auto base = ApplicationDataFolder();
    const std::filesystem::path leaf =
        name.empty() ? ProgramFile().stem() : std::filesystem::path(name);
    const std::filesystem::path folder = base.empty() ? std::filesystem::path() : base / leaf;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (std::filesystem::is_directory(folder, error)) {
            return std::filesystem::absolute(folder, error);
        }
    }
    return ProgramFolder();
}

bool PrepareFolder(const std::filesystem::path& folder, std::string& error) {
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (!std::filesystem::is_directory(folder)) {
        error = code ? code.message() : "not a folder";
        return false;
    }
    // On a folder, X_OK means its entries can be reached; creating files inside it needs both this
    // and W_OK.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace nocturna
