#pragma once

#include <functional>

#include "tools/ReportDocument.h"
#include "ui/PlacedDialog.h"

class QAction;
class QPrintPreviewWidget;
class QPrinter;
class QToolBar;

namespace nocturna::tools {

// The report's preview ("Отчёт", "FormReport"): the pages as they print, with printing and
// the exports (PDF, pictures, ODT, HTML) on its tool bar.
class TFormReport final : public app::PlacedDialog {
  public:
    struct Hooks {
        // The print dialog; false when cancelled. Default: the system's.
        std::function<bool(QPrinter&, QWidget* owner)> askPrinter;
        // The file to export to, for a filter such as "PDF (*.pdf)"; empty when cancelled.
        // Default: the save dialog.
        std::function<QString(const QString& title, const QString& filter, QWidget* owner)> askFile;
        // Tells the operator what went wrong. Default: the error message box.
        std::function<void(const QString&)> showError;
    };

    TFormReport(QWidget* owner, const SystemReport& report, const QDateTime& when,
                Hooks hooks = {});
    ~TFormReport() override;

    const ReportDocument& Document() const { return document_; }
    QPrintPreviewWidget* Preview() const { return preview_; }
    QAction* printItem = nullptr;
    QAction* pdfItem = nullptr;
    QAction* pictureItem = nullptr;
    QAction* odtItem = nullptr;
    QAction* htmlItem = nullptr;

  private:
    void BuildToolBar(QToolBar* bar);
    void Print();
    // The file from the operator, then `write`; `mayWrite` (when given) may still refuse it.
    void Export(const QString& title, const QString& filter,
                const std::function<bool(const QString&)>& write,
                const std::function<bool(const QString&)>& mayWrite = {});
    void ExportPictures();

    ReportDocument document_;
    Hooks hooks_;
    QPrinter* printer_;
    QPrintPreviewWidget* preview_;
};

}  // namespace nocturna::tools
