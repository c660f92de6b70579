#include "storage/Settings.h"

#include <memory>

#include "storage/DataFolder.h"

namespace nocturna {
namespace {

std::unique_ptr<TFastIniFile>& Store() {
    static std::unique_ptr<TFastIniFile> store;
    return store;
}

}  // namespace

void OpenSettings(const std::filesystem::path& dataFolder, std::string_view fileName) {
    std::filesystem::path name(fileName);
    if (name.empty()) {
        name = ProgramFile().stem();
        name += ".ini";
    }
    CloseSettings();
    // Made at start, like the folder, and private from the first byte: it holds the
    // protected password.
    Store() = std::make_unique<TFastIniFile>(
        dataFolder / name, IniOptions{.createMissing = true,
                                      .permissions = std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write});
}

void CloseSettings() {
    Store().reset();
}

TFastIniFile* Settings() {
    return Store().get();
}

}  // namespace nocturna
