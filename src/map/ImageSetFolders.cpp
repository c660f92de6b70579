#include "map/ImageSetFolders.h"

#include <algorithm>
#include <system_error>

#include "map/ImageSetIni.h"
#include "storage/Cp1251.h"
#include "storage/FileUtils.h"
#include "storage/IniFile.h"

namespace nocturna {
namespace {

// Where a changed set is built before it takes the old one's place, and where the old set
// waits until the new one is in place. A backslash is a path separator in the set names
// that map files from Windows carry, so no set can be named so (ImageSetFolder refuses it),
// whatever the operator types when cloning.
constexpr std::string_view kTemporarySetName = "\\$$$";
constexpr std::string_view kReplacedSetName = "\\$$$-old";
constexpr std::string_view kInfoSection = "info";
constexpr char kNameFiller = '_';

bool IsNameByte(unsigned char byte) {
    const bool digit = byte >= '0' && byte <= '9';
    const bool latin = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    // А..я in code page 1251.
    const bool cyrillic = byte >= 0xC0;
    return digit || latin || cyrillic;
}

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::exists(b, error) && std::filesystem::equivalent(a, b, error);
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// name.png, name_2.png, name_3.png, ...
std::string NumberedName(const std::filesystem::path& name, int number) {
    if (number < 2) {
        return name.string();
    }
    return name.stem().string() + "_" + std::to_string(number) + name.extension().string();
}

// The name each picture takes in the set's folder: its own file name, unless a picture from
// another file took it already; then the first free of name_2, name_3, ... . The same file
// chosen for two images is one file in the set.
std::vector<std::string> SetFileNames(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string chosen;
        for (std::size_t before = 0; before < i && chosen.empty(); ++before) {
            if (files[before] == files[i] || SameFile(files[before], files[i])) {
                chosen = names[before];
            }
        }
        for (int number = 1; chosen.empty(); ++number) {
            const std::string candidate = NumberedName(files[i].filename(), number);
            if (std::find(names.begin(), names.end(), candidate) == names.end()) {
                chosen = candidate;
            }
        }
        names.push_back(chosen);
    }
    return names;
}

// A new "images.ini" in the set's folder, which exists, and the pictures copied beside it.
bool WriteSetFolder(const std::filesystem::path& setFolder, const ImageSetContent& content) {
    const std::filesystem::path iniPath = setFolder / std::string(kImageSetIniName);
    std::error_code error;
    std::filesystem::remove(iniPath, error);
    const std::vector<std::string> names = SetFileNames(content.files);
    {
        TFastIniFile ini(iniPath);
        ini.WriteInteger(kInfoSection, "width", content.width);
        ini.WriteInteger(kInfoSection, "height", content.height);
        for (std::size_t n = 0; n < names.size(); ++n) {
            ini.WriteString(std::to_string(n), "file", names[n]);
        }
        if (!ini.Save()) {
            return false;
        }
    }
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::filesystem::path target = setFolder / names[n];
        if (!SameFile(content.files[n], target)) {
            std::filesystem::copy_file(content.files[n], target,
                                       std::filesystem::copy_options::overwrite_existing, error);
        }
    }
    return true;
}

}  // namespace

std::filesystem::path ImageSetKindFolder(const std::filesystem::path& dataFolder,
                                         ImageSetKind kind) {
    return dataFolder / std::string(ImageSetFolderName(kind));
}

std::vector<std::filesystem::path> ListImageSets(const std::filesystem::path& kindFolder) {
    std::vector<std::filesystem::path> sets;
    std::error_code error;
    std::filesystem::directory_iterator entry(kindFolder, error);
    if (error) {
        return sets;
    }
    for (; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (error) {
            break;
        }
        // A folder no set can be named after (a change cut short) is no set.
        if (entry->is_directory(error) && IsImageSetFolderName(entry->path().filename().string()) &&
            IsRegularFile(entry->path() / std::string(kImageSetIniName))) {
            sets.push_back(entry->path());
        }
    }
    return sets;
}

std::string CleanImageSetName(std::string_view name) {
    std::string bytes = Utf8ToCp1251(name);
    for (char& byte : bytes) {
        if (!IsNameByte(static_cast<unsigned char>(byte))) {
            byte = kNameFiller;
        }
    }
    return Cp1251ToUtf8(bytes);
}

bool StartsWithDigit(std::string_view name) {
    return !name.empty() && name.front() >= '0' && name.front() <= '9';
}

bool IsImageSetFolderName(std::string_view name) {
    return ImageSetFolder({}, ImageSetKind::Unit, name).has_value();
}

std::vector<std::optional<std::filesystem::path>> ImageSetFiles(
    const std::filesystem::path& setFolder, std::size_t count) {
    std::vector<std::optional<std::filesystem::path>> files(count);
    const std::filesystem::path iniPath = setFolder / std::string(kImageSetIniName);
    if (!IsRegularFile(iniPath)) {
        return files;
    }
    const TFastIniFile ini(iniPath);
    for (std::size_t n = 0; n < count; ++n) {
        const std::string section = std::to_string(n);
        if (!ini.SectionExists(section)) {
            continue;
        }
        const auto file = SetImagePath(setFolder, ini.ReadString(section, "file", ""));
        if (file && IsRegularFile(*file)) {
            files[n] = *file;
        }
    }
    return files;
}

bool WriteImageSet(const std::filesystem::path& kindFolder, std::string_view name,
                   const ImageSetContent& content) {
    if (!IsImageSetFolderName(name)) {
        return false;
    }
    const std::filesystem::path setFolder = kindFolder / std::string(name);
    std::error_code error;
    std::filesystem::create_directories(setFolder, error);
    if (error) {
        return false;
    }
    return WriteSetFolder(setFolder, content);
}

bool ReplaceImageSet(const std::filesystem::path& kindFolder, std::string_view name,
                     const ImageSetContent& content) {
    if (!IsImageSetFolderName(name)) {
        return false;
    }
    const std::filesystem::path temporary = kindFolder / std::string(kTemporarySetName);
    const std::filesystem::path replaced = kindFolder / std::string(kReplacedSetName);
    // Left by a change cut short; no set lives under these names.
    for (const std::filesystem::path& stale : {temporary, replaced}) {
        if (Exists(stale) && !DeleteFolder(stale)) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::create_directories(temporary, error);
    if (error || !WriteSetFolder(temporary, content)) {
        DeleteFolder(temporary);
        return false;
    }
    // The old set steps aside before the new one takes its name, so a failure on the way
    // leaves one of them in place, never neither.
    const std::filesystem::path setFolder = kindFolder / std::string(name);
    const bool hadSet = Exists(setFolder);
    if (hadSet) {
        std::filesystem::rename(setFolder, replaced, error);
        if (error) {
            DeleteFolder(temporary);
            return false;
        }
    }
    std::filesystem::rename(temporary, setFolder, error);
    if (error) {
        if (hadSet) {
            std::filesystem::rename(replaced, setFolder, error);
        }
        DeleteFolder(temporary);
        return false;
    }
    if (hadSet) {
        DeleteFolder(replaced);
    }
    return true;
}

}  // namespace nocturna
