#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tools/labels/LabelTemplate.h"

namespace nocturna {

// The operator's label template in the data folder; without it the built-in label is used.
inline constexpr std::string_view kLabelTemplateFile = "Barcode.fr3";

std::filesystem::path LabelTemplatePath(const std::filesystem::path& dataFolder);

enum class LabelLoad {
    Builtin,  // no file: the built-in label
    File,     // read from the file
    Failed,   // the file is there but cannot be read; the built-in label, error set
};

// The template the label window uses: the file if it exists, otherwise the built-in one.
// A file that cannot be read or parsed gives the built-in label and the reason.
LabelLoad LoadLabelTemplate(const std::filesystem::path& file, LabelTemplate& label,
                            std::string& error);

// Replaces the file in one step (never half-written). False with a reason otherwise.
bool SaveLabelTemplate(const std::filesystem::path& file, const LabelTemplate& label,
                       std::string& error);

// Deletes the file if it exists, so the built-in label is used again. False with a reason
// when it exists and cannot be deleted.
bool RemoveLabelTemplate(const std::filesystem::path& file, std::string& error);

}  // namespace nocturna
