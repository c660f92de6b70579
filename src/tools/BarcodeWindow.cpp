/*
 * Shows a label template with the type and serial texts set, in a print preview that repaints from
 * label_ each time it is updated. Prepare rereads the template file, sets both texts, applies the
 * page and printer and refreshes the preview. It runs at construction, after the designer and
 * after a missing template file is written. Hooks stand in for the print dialog, the designer run
 * and the error box, and empty ones get defaults before Prepare first needs them.
 */
#include "tools/BarcodeWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "tools/LabelDesigner.h"
#include "tools/LabelPainter.h"
#include "tools/labels/LabelTemplateFile.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"

namespace nocturna::tools {
namespace {

using app::Q;

constexpr QSize kDesignSize(520, 360);

bool AskPrinterWithDialog(QPrinter& printer, QWidget* owner) {
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

TFormBarcode::TFormBarcode(QWidget* owner, std::filesystem::path dataFolder, std::string typeText,
                           std::string serialText, Mode mode, Hooks hooks)
    : PlacedDialog(owner, "FormBarcode"),
      file_(LabelTemplatePath(dataFolder)),
      typeText_(std::move(typeText)),
      serialText_(std::move(serialText)),
      mode_(mode),
      hooks_(std::move(hooks)),
      printer_(new QPrinter(QPrinter::HighResolution)) {
    if (!hooks_.askPrinter) {
        hooks_.askPrinter = AskPrinterWithDialog;
    }
    if (!hooks_.showError) {
        hooks_.showError = [this](const QString& text) {
            app::ShowMessage(this, text, "Ошибка", app::MessageKind::Error);
        };
    }
    if (!hooks_.runDesigner) {
        hooks_.runDesigner = [](LabelDesigner& designer) { designer.exec(); };
    }
    setWindowTitle("Штрих-код");
    resize(kDesignSize);
    preview_ = new QPrintPreviewWidget(printer_, this);
    preview_->setZoomMode(QPrintPreviewWidget::FitInView);
    print_ = new QPushButton("Печать", this);
    edit_ = new QPushButton("Редактирование", this);
    edit_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(edit_);
    buttons->addWidget(print_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview_, 1);
    layout->addLayout(buttons);

    // Each updatePreview ends here and paints the current label_, so changes to label_ show only
    // after the next updatePreview.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { PrintLabel(*printer, label_); });
    connect(print_, &QPushButton::clicked, this, &TFormBarcode::Print);
    connect(edit_, &QPushButton::clicked, this, &TFormBarcode::OpenDesigner);
    auto* designerKey = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(designerKey, &QShortcut::activated, this, &TFormBarcode::OpenDesigner);
    Prepare();
}

// The preview refers to printer_, so it is deleted first; printer_ has no parent and is freed only
// here.
TFormBarcode::~TFormBarcode() {
    delete preview_;
    delete printer_;
}

void TFormBarcode::Prepare() {
    // Only Failed is reported, and the message tells the operator the built-in template is in use;
    // any other outcome shows nothing.
    if (LoadLabelTemplate(file_, label_, loadError_) == LabelLoad::Failed) {
        hooks_.showError("Шаблон этикетки не прочитан, взят встроенный:\n" + Q(loadError_));
    }
    SetLabelObjectText(label_, kLabelTypeObject, typeText_);
    SetLabelObjectText(label_, kLabelSerialObject, serialText_);
    PresetPrinter();
    preview_->updatePreview();
}

void TFormBarcode::PresetPrinter() {
    SetLabelPage(*printer_, label_);
    // A printer named in the template is chosen only when the system knows it; otherwise the
    // printer stays as it was.
    if (!label_.printer.empty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(Q(label_.printer));
        if (!info.isNull()) {
            printer_->setPrinterName(info.printerName());
        }
    }
}

int TFormBarcode::Run() {
    if (mode_ == Mode::Print) {
        return exec();
    }
    // Edit mode shows the window so the designer has a visible owner. It runs the designer only
    // when the template file exists or could be written, then closes and returns the dialog's
    // result.
    show();
    if (WriteTemplateFileIfMissing()) {
        OpenDesigner();
    }
    close();
    return result();
}

bool TFormBarcode::WriteTemplateFileIfMissing() {
    std::error_code ec;
    // An error while checking counts as a missing file, so a save is attempted.
    if (std::filesystem::exists(file_, ec)) {
        return true;
    }
    std::string error;
    if (!SaveLabelTemplate(file_, label_, error)) {
        hooks_.showError("Шаблон этикетки не сохранён:\n" + Q(error));
        return false;
    }
    // Rereads the file just written, so label_ and loadError_ match it.
    Prepare();
    return true;
}

void TFormBarcode::Print() {
    if (!hooks_.askPrinter(*printer_, this)) {
        return;
    }
    // A failed print keeps the window open; only a printed label accepts it.
    if (!PrintLabel(*printer_, label_)) {
        hooks_.showError("Этикетка не напечатана: принтер не готов.");
        return;
    }
    accept();
}

void TFormBarcode::OpenDesigner() {
    LabelDesigner designer(this, label_, file_);
    hooks_.runDesigner(designer);
    Prepare();
}

}  // namespace nocturna::tools
