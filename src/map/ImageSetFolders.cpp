#include "map/ImageSetFolders.h"

#include <system_error>

#include "map/ImageSetIni.h"
#include "storage/Cp1251.h"
#include "storage/FileUtils.h"
#include "storage/IniFile.h"

namespace nocturna {
namespace {

// Where a changed set is built before it takes the old one's place.
constexpr std::string_view kTemporarySetName = "$$$";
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
        if (entry->is_directory(error) &&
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
    const std::filesystem::path iniPath = setFolder / std::string(kImageSetIniName);
    std::filesystem::remove(iniPath, error);
    {
        TFastIniFile ini(iniPath);
        ini.WriteInteger(kInfoSection, "width", content.width);
        ini.WriteInteger(kInfoSection, "height", content.height);
        for (std::size_t n = 0; n < content.files.size(); ++n) {
            ini.WriteString(std::to_string(n), "file", content.files[n].filename().string());
        }
        if (!ini.Save()) {
            return false;
        }
    }
    for (const std::filesystem::path& file : content.files) {
        const std::filesystem::path target = setFolder / file.filename();
        if (!SameFile(file, target)) {
            std::filesystem::copy_file(file, target,
                                       std::filesystem::copy_options::overwrite_existing, error);
        }
    }
    return true;
}

bool ReplaceImageSet(const std::filesystem::path& kindFolder, std::string_view name,
                     const ImageSetContent& content) {
    if (!IsImageSetFolderName(name)) {
        return false;
    }
    const std::filesystem::path temporary = kindFolder / std::string(kTemporarySetName);
    std::error_code error;
    if (std::filesystem::exists(temporary, error)) {
        DeleteFolder(temporary);
    }
    if (!WriteImageSet(kindFolder, kTemporarySetName, content)) {
        return false;
    }
    const std::filesystem::path setFolder = kindFolder / std::string(name);
    if (std::filesystem::exists(setFolder, error) && !DeleteFolder(setFolder)) {
        return false;
    }
    std::filesystem::rename(temporary, setFolder, error);
    return !error;
}

}  // namespace nocturna
