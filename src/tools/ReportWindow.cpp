/*
 * Shows the report in a print preview, with printing and file exports on a tool bar. The preview
 * paints through the same ReportDocument::Print as real printing, onto one printer object set to
 * margin-free landscape A4 in full-page mode. The dialogs and error messages go through hooks; the
 * system print dialog, the save dialog and an error box stand in for any the caller leaves empty.
 * Each export runs Export: ask for a file, let an optional check refuse it, write, and report a
 * failed write.
 */
#include "tools/ReportWindow.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"

namespace nocturna::tools {
namespace {

constexpr QSize kDesignSize(1000, 720);

bool AskPrinterWithDialog(QPrinter& printer, QWidget* owner) {
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

QString AskFileWithDialog(const QString& title, const QString& filter, QWidget* owner) {
    return QFileDialog::getSaveFileName(owner, title, QString(), filter);
}

}  // namespace

TFormReport::TFormReport(QWidget* owner, const SystemReport& report, const QDateTime& when,
                         Hooks hooks)
    : PlacedDialog(owner, "FormReport"),
      document_(report, when),
      hooks_(std::move(hooks)),
      printer_(new QPrinter(QPrinter::HighResolution)) {
    // Empty hooks are filled here, so every later call can invoke them without a check.
    if (!hooks_.askPrinter) {
        hooks_.askPrinter = AskPrinterWithDialog;
    }
    if (!hooks_.askFile) {
        hooks_.askFile = AskFileWithDialog;
    }
    if (!hooks_.showError) {
        hooks_.showError = [this](const QString& text) {
            app::ShowMessage(this, text, "Ошибка", app::MessageKind::Error);
        };
    }
    setWindowTitle("Отчёт о качестве работы системы");
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(kDesignSize);
    // The page and full-page mode are set before the preview widget is built on this printer, so
    // its pages start as the whole landscape sheet.
    ReportDocument::SetPage(*printer_);
    printer_->setFullPage(true);
    preview_ = new QPrintPreviewWidget(printer_, this);
    preview_->setZoomMode(QPrintPreviewWidget::FitToWidth);
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { document_.Print(*printer); });
    auto* bar = new QToolBar(this);
    BuildToolBar(bar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(preview_, 1);
    preview_->updatePreview();
}

// preview_ is deleted here, before the dialog's own child cleanup, while printer_, which it was
// built on, still exists; printer_ has no other owner.
TFormReport::~TFormReport() {
    delete preview_;
    delete printer_;
}

void TFormReport::BuildToolBar(QToolBar* bar) {
    // The print and export actions are kept in the public fields; the four zoom actions are not
    // kept.
    printItem = bar->addAction("Печать ...", this, &TFormReport::Print);
    bar->addSeparator();
    pdfItem = bar->addAction("PDF ...", this, [this] {
        Export("Сохранить отчёт в PDF", "PDF (*.pdf)",
               [this](const QString& file) { return document_.WritePdf(file); });
    });
    pictureItem = bar->addAction("Картинка ...", this, &TFormReport::ExportPictures);
    odtItem = bar->addAction("ODT ...", this, [this] {
        Export("Сохранить отчёт для редактирования", "OpenDocument (*.odt)",
               [this](const QString& file) { return document_.WriteOdt(file); });
    });
    htmlItem = bar->addAction("HTML ...", this, [this] {
        Export("Сохранить отчёт в HTML", "HTML (*.html *.htm)",
               [this](const QString& file) { return document_.WriteHtml(file); });
    });
    bar->addSeparator();
    bar->addAction("Увеличить", preview_, [this] { preview_->zoomIn(); });
    bar->addAction("Уменьшить", preview_, [this] { preview_->zoomOut(); });
    bar->addAction("По ширине", preview_, [this] { preview_->fitToWidth(); });
    bar->addAction("Страница целиком", preview_, [this] { preview_->fitInView(); });
}

void TFormReport::Print() {
    // A cancelled print dialog ends quietly; only a false from Print, meaning the printer could
    // not start, add a page or finish, shows the error.
    if (!hooks_.askPrinter(*printer_, this)) {
        return;
    }
    if (!document_.Print(*printer_)) {
        hooks_.showError("Отчёт не напечатан: принтер не готов.");
    }
}

void TFormReport::Export(const QString& title, const QString& filter,
                         const std::function<bool(const QString&)>& write,
                         const std::function<bool(const QString&)>& mayWrite) {
    const QString file = hooks_.askFile(title, filter, this);
    // An empty name means the operator cancelled. mayWrite runs only after a name is chosen, and a
    // refusal stops the export without a message.
    if (file.isEmpty() || (mayWrite && !mayWrite(file))) {
        return;
    }
    if (!write(file)) {
        hooks_.showError("Не удалось сохранить отчёт:\n" + file);
    }
}

void TFormReport::ExportPictures() {
    // The save dialog asks about the chosen file only; the pages after the first go to
    // files beside it, which are replaced only when the operator says so.
    const auto mayWrite = [this](const QString& file) {
        // The loop starts at 1 because files[0] is the chosen file itself. For a three-page report
        // saved as 'r.png', only existing 'r-2.png' and 'r-3.png' are listed, by name without
        // folder.
        QStringList taken;
        const QStringList files = document_.ImageFiles(file);
        for (qsizetype page = 1; page < files.size(); ++page) {
            if (QFileInfo::exists(files[page])) {
                taken << QFileInfo(files[page]).fileName();
            }
        }
        // When nothing is taken, no question is asked; otherwise the confirm box's answer decides.
        return taken.isEmpty() || app::Confirm(this,
                                               "Страницы отчёта будут записаны поверх файлов:\n" +
                                                   taken.join("\n") + "\nЗаменить их ?",
                                               "Внимание");
    };
    Export(
        "Сохранить отчёт картинкой", "PNG (*.png);;JPEG (*.jpg *.jpeg)",
        [this](const QString& file) { return document_.WriteImages(file); }, mayWrite);
}

}  // namespace nocturna::tools
