#include "tools/labels/LabelTemplateFile.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "storage/FileReplace.h"
#include "tools/labels/LabelTemplateText.h"

namespace nocturna {

std::filesystem::path LabelTemplatePath(const std::filesystem::path& dataFolder) {
    return dataFolder / kLabelTemplateFile;
}

LabelLoad LoadLabelTemplate(const std::filesystem::path& file, LabelTemplate& label,
                            std::string& error) {
    label = BuiltinLabelTemplate();
    error.clear();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return LabelLoad::Builtin;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "не удалось открыть " + file.string();
        return LabelLoad::Failed;
    }
    // One byte beyond the limit tells a file that is too large from one that just fits.
    std::string text(kMaxLabelFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        error = "не удалось прочитать " + file.string();
        return LabelLoad::Failed;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    LabelParseError parseError;
    LabelTemplate parsed;
    if (!ParseLabelTemplate(text, parsed, parseError)) {
        error = file.filename().string() + ": " + parseError.Text();
        return LabelLoad::Failed;
    }
    label = std::move(parsed);
    return LabelLoad::File;
}

bool SaveLabelTemplate(const std::filesystem::path& file, const LabelTemplate& label,
                       std::string& error) {
    int code = 0;
    if (!ReplaceFileContent(file, WriteLabelTemplate(label), std::nullopt, &code)) {
        error = "не удалось записать " + file.string() + ": " + std::strerror(code);
        return false;
    }
    error.clear();
    return true;
}

bool RemoveLabelTemplate(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec) {
        error = "не удалось удалить " + file.string() + ": " + ec.message();
        return false;
    }
    error.clear();
    return true;
}

}  // namespace nocturna
