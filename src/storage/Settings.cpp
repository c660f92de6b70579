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
    Store() = std::make_unique<TFastIniFile>(dataFolder / name);
}

void CloseSettings() {
    Store().reset();
}

TFastIniFile* Settings() {
    return Store().get();
}

}  // namespace nocturna
