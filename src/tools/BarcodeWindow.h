#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <QString>

#include "tools/labels/LabelTemplate.h"
#include "ui/PlacedDialog.h"

class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

namespace nocturna::tools {

class LabelDesigner;

// The label window ("Штрих-код", "FormBarcode"): the label with the type line and the serial
// number filled in, shown as it will print, with "Печать" and, in edit mode, the designer.
class TFormBarcode final : public app::PlacedDialog {
  public:
    enum class Mode { Print, Edit };

    struct Hooks {
        // Lets the operator choose the printer and its settings; false when cancelled.
        // Default: the system's print dialog.
        std::function<bool(QPrinter&, QWidget* owner)> askPrinter;
        // Runs the designer modally. Default: exec().
        std::function<void(LabelDesigner&)> runDesigner;
        // Tells the operator what went wrong. Default: the error message box.
        std::function<void(const QString&)> showError;
    };

    TFormBarcode(QWidget* owner, std::filesystem::path dataFolder, std::string typeText,
                 std::string serialText, Mode mode, Hooks hooks = {});
    ~TFormBarcode() override;

    // Shows the window; in edit mode the designer opens on the template file (written first
    // from the label in use when there is none) and the window closes with it.
    int Run();

    // The template in use, with the two texts filled in.
    const LabelTemplate& Label() const { return label_; }
    // Why the template file could not be read; empty when it could (or there is none).
    const std::string& LoadError() const { return loadError_; }
    QPrintPreviewWidget* Preview() const { return preview_; }
    QPushButton* PrintButton() const { return print_; }
    QPushButton* EditButton() const { return edit_; }

    // "Печать": the print dialog, then the label printed and the window closed; cancelling
    // leaves the window open.
    void Print();
    // F3: the designer on the template file; afterwards the label is read again.
    void OpenDesigner();

  private:
    void Prepare();
    void PresetPrinter();
    bool WriteTemplateFileIfMissing();

    std::filesystem::path file_;
    std::string typeText_;
    std::string serialText_;
    Mode mode_;
    Hooks hooks_;
    LabelTemplate label_;
    std::string loadError_;
    QPrinter* printer_;
    QPrintPreviewWidget* preview_;
    QPushButton* print_;
    QPushButton* edit_;
};

}  // namespace nocturna::tools
