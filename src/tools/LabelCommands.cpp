/*
 * Carries out the main window's three label commands. Each command asks the operator what it needs
 * through modal prompts, then opens the label window or deletes the template file. The type and
 * serial number are read from the settings and written back to them. As a result each prompt
 * starts from the last values, and the edit command reuses them without asking. The data folder is
 * passed through to the label window and to the template path.
 */
#include "tools/LabelCommands.h"

#include <optional>

#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "tools/BarcodeWindow.h"
#include "tools/labels/LabelTemplateFile.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "ui/TextDialog.h"

namespace nocturna::tools {

using app::Q;
using app::S;

void PrintLabelAsked(QWidget* owner, TFastIniFile& settings,
                     const std::filesystem::path& dataFolder) {
    // The prompt starts from the last type kept in the settings. An empty optional means the
    // operator cancelled, which ends the command before anything is written.
    const std::optional<QString> type =
        app::AskText(owner, "Тип", "Введите тип ", Q(Read(settings, settings::kBarType)));
    if (!type) {
        return;
    }
    // The type is stored before the serial number is asked for, so cancelling the second prompt
    // still keeps the new type.
    Write(settings, settings::kBarType, S(*type));
    const std::optional<QString> serial = app::AskText(
        owner, "Серийный номер", "Введите серийный номер", Q(Read(settings, settings::kBarSerNum)));
    if (!serial) {
        return;
    }
    Write(settings, settings::kBarSerNum, S(*serial));
    // The window lives on the stack and is destroyed when Run returns.
    TFormBarcode window(owner, dataFolder, S(*type), S(*serial), TFormBarcode::Mode::Print);
    window.Run();
}

void EditLabelTemplate(QWidget* owner, TFastIniFile& settings,
                       const std::filesystem::path& dataFolder) {
    // No prompts here: the last type and serial number from the settings fill the label.
    TFormBarcode window(owner, dataFolder, Read(settings, settings::kBarType),
                        Read(settings, settings::kBarSerNum), TFormBarcode::Mode::Edit);
    window.Run();
}

void RestoreLabelTemplateAsked(QWidget* owner, const std::filesystem::path& dataFolder) {
    // Nothing is removed unless the operator confirms.
    if (!app::Confirm(owner, "Действительно восстановить отчёт\nк исходному состоянию ?...",
                      "Внимание")) {
        return;
    }
    std::string error;
    // A failed removal is reported with the error text it returned; success shows nothing.
    if (!RemoveLabelTemplate(LabelTemplatePath(dataFolder), error)) {
        app::ShowMessage(owner, Q(error), "Ошибка", app::MessageKind::Error);
    }
}

}  // namespace nocturna::tools
