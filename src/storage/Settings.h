#pragma once

#include <filesystem>
#include <string_view>

#include "storage/IniFile.h"

namespace nocturna {

// The one settings store of the program ("Kandela.ini"), opened when the main window is
// made and closed, and thereby written, when it closes.

// Creates the store on dataFolder + fileName, and the file itself when missing, readable and
// writable by the owner only; an empty name means the program file's name with ".ini". A
// store already open is closed (and saved) first.
void OpenSettings(const std::filesystem::path& dataFolder, std::string_view fileName);
// Destroys the store, which saves it when changed. Harmless when none is open.
void CloseSettings();
// The open store, or null.
TFastIniFile* Settings();

}  // namespace nocturna
