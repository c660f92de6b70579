#pragma once

#include <filesystem>

class QWidget;

namespace nocturna {
class TFastIniFile;
}  // namespace nocturna

namespace nocturna::tools {

// The main window's label items.

// "Этикетка ...": asks the type line and the serial number (each kept in the settings on
// OK; cancelling either ends the command), then the label window in print mode.
void PrintLabelAsked(QWidget* owner, TFastIniFile& settings,
                     const std::filesystem::path& dataFolder);

// "Редактировать шаблон штрих-кода ...": the label window in edit mode with the last texts.
void EditLabelTemplate(QWidget* owner, TFastIniFile& settings,
                       const std::filesystem::path& dataFolder);

// "Восстановить шаблон штрих-кода ...": on "Да" the template file is deleted, so the built-in
// label is used again.
void RestoreLabelTemplateAsked(QWidget* owner, const std::filesystem::path& dataFolder);

}  // namespace nocturna::tools
