#include "tools/labels/LabelTemplateFile.h"

#include <cstring>
#include <system_error>

#include "storage/File.h"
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
    // TFile opens regular files only: a FIFO or a folder in the template's place is an
    // error at once, not a window waiting for ever.
    TFile in;
    if (!in.Open(file, FileAccess::Read)) {
        error = "не удалось открыть " + file.string() + ": " + std::strerror(in.LastError());
        return LabelLoad::Failed;
    }
    // One byte beyond the limit tells a file that is too large from one that just fits.
    std::string text(kMaxLabelFileBytes + 1, '\0');
    const std::size_t read = in.ReadUpTo(text.data(), text.size());
    if (in.Error()) {
        error = "не удалось прочитать " + file.string();
        return LabelLoad::Failed;
    }
    text.resize(read);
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
