#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace nocturna::fuzz {

// A folder of this process for the files a target writes: on the memory file system where
// there is one, so the syncs of every save cost nothing. It goes when the process ends.
// One target takes one folder.
inline std::filesystem::path FuzzFolder(std::string_view target) {
    static std::filesystem::path folder;
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    folder = base / ("nocturna-" + std::string(target) + "-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder, error);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

}  // namespace nocturna::fuzz
