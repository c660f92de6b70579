/*
 * Shows a Qt file dialog for choosing one existing picture file. When `start` names an existing
 * file, the dialog opens in that file's folder with the file preselected; otherwise it starts from
 * `start` as given.
 */
#include "views/map/PictureFileDialog.h"

#include <QFileDialog>

#include "ui/QtText.h"

namespace nocturna::app {
namespace {

const QString kPictureFilter =
    "All (*.png *.gif *.jpg *.jpeg *.bmp);;Portable Network Graphics (*.png);;"
    "GIF Image (*.gif);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp)";

}  // namespace

std::optional<std::filesystem::path> AskPictureFile(QWidget* owner,
                                                    const std::filesystem::path& start) {
    QFileDialog dialog(owner, "Открыть", Q(start.string()), kPictureFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The error_code overload keeps an unreadable or missing start from throwing; any error counts
    // as "not a file".
    std::error_code error;
    if (!start.empty() && std::filesystem::is_regular_file(start, error)) {
        dialog.setDirectory(Q(start.parent_path().string()));
        dialog.selectFile(Q(start.filename().string()));
    }
    // Cancelling, or accepting with nothing selected, both give no path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(S(dialog.selectedFiles().front()));
}

}  // namespace nocturna::app
