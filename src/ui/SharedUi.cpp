/*
 * Clipboard and table-export helpers for the windows. ExportGrid chains a save-file dialog,
 * WriteGridExport, a question and the system's opener.
 */
#include "ui/SharedUi.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

#include "ui/ConfirmDialog.h"
#include "ui/QtText.h"

namespace nocturna::app {

bool CopyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    clipboard->setText(text);
    return true;
}

QString ExportOpenQuestion(bool csv) {
    return csv ? QString(
                     "Отчет сохранен в виде файла \nдля Microsoft Excel или "
                     "OpenOffice...\nОткрыть сохраненный файл ?")
               : QString("Отчет сохранен в виде текстового файла...\nОткрыть сохраненный файл ?");
}

bool ExportGrid(QWidget* owner, const GridRows& table, bool csv) {
    QFileDialog dialog(owner, csv ? "Экспорт данных в CSV файл" : "Экспорт данных в текстовый файл",
                       QDir::currentPath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(csv ? "Файл экспорта (*.csv)" : "Текстовый файл (*.txt)");
    dialog.setDefaultSuffix(csv ? "csv" : "txt");
    // Qt asks before overwriting an existing file; the old file is then removed before
    // WriteGridExport writes the new one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // A cancel, a failed write or declining the question returns false, and so does a failed open.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    const QString fileName = dialog.selectedFiles().first();
    QFile::remove(fileName);
    if (!WriteGridExport(std::filesystem::path(S(fileName)), table, csv)) {
        return false;
    }
    if (!Confirm(owner, ExportOpenQuestion(csv), fileName)) {
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

}  // namespace nocturna::app
