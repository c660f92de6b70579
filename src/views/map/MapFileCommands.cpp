// The map window's files: opening a map with its background, saving it ("Сохранить карту
// ...", "Сохранить карту как ..."), and the links files. A file that cannot be written is
// reported with the system's reason and the map stays as it was in the window.

#include <system_error>

#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QPixmap>

#include "map/LinksFile.h"
#include "map/images/BackgroundPicture.h"
#include "map/images/ImageLists.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "views/map/MapView.h"
#include "views/map/MapWindow.h"

namespace nocturna::app {
namespace {

const QString kMapFilter = "Файлы карт (*.map)";
const QString kLinksFilter = "Файлы связей (*.links)";
const QString kErrorTitle = "Ошибка";

QString FileDialogStart(const std::filesystem::path& current, const std::filesystem::path& folder) {
    return Q((current.empty() ? folder : current).string());
}

// What the operator reads when a file was not written: what, where, and the system's reason.
QString WriteFailure(const QString& what, const std::filesystem::path& path, int errorCode) {
    QString text = what + ":\n" + Q(path.string());
    if (errorCode != 0) {
        text += "\n" + Q(std::generic_category().message(errorCode));
    }
    return text;
}

}  // namespace

void TFormMap::OpenMap(const std::filesystem::path& path) {
    ResetMap();
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        modified_ = false;
        UpdateSceneRect();
        return;
    }
    mapPath_ = path;
    const TFastIniFile file(path);
    MapReadReport report;
    setup_ = ReadMapSetup(file, report);
    const std::string background = SetBackground(setup_.picture);
    if (!background.empty()) {
        report.Add(kMapSetupSection, background);
    }
    builtins_.Apply(setup_.pictures, report);
    objects_.SetLinkType(setup_.linkType);
    UpdateCaption();
    LoadMapObjects(file, objects_, report);
    ReportNotes(report);
    ReportNotes(host_.imageSets.TakeReport());
    modified_ = false;
    if (showLinksItem->isChecked()) {
        objects_.ShowAllLinks(true);
    }
    UpdateSceneRect();
    view_->centerOn(0, 0);
}

std::string TFormMap::SetBackground(const std::string& path) {
    BackgroundPicture read = ReadBackgroundPicture(path);
    background_->setPixmap(QPixmap::fromImage(std::move(read.picture)));
    switch (read.outcome) {
        case BackgroundPicture::Outcome::Missing:
            // A map names no picture that is gone: the next save forgets it.
            setup_.picture.clear();
            return "Подложка " + path + " не найдена, путь к ней удалён";
        case BackgroundPicture::Outcome::Unreadable:
            // Kept: the plan may be read by a later version or after it is mended, and the
            // operator's map must not lose it.
            setup_.picture = path;
            return "Подложка " + path + " не прочитана: " + read.failure +
                   ". Путь к ней сохранён в карте.";
        default:
            setup_.picture = path;
            return {};
    }
}

bool TFormMap::SaveMapTo(const std::filesystem::path& path) {
    if (path.empty()) {
        return false;
    }
    int errorCode = 0;
    // Icons sit at picture coordinates in the scene, whatever the view shows.
    if (nocturna::SaveMap(path, setup_, objects_, MapPoint{0, 0}, &errorCode)) {
        return true;
    }
    ShowMessage(this, WriteFailure("Карта не сохранена", path, errorCode), kErrorTitle,
                MessageKind::Error);
    return false;
}

TFormMap::SaveOutcome TFormMap::SaveMap() {
    if (mapPath_.empty()) {
        return SaveMapAs();
    }
    return SaveMapTo(mapPath_) ? SaveOutcome::Saved : SaveOutcome::Failed;
}

TFormMap::SaveOutcome TFormMap::SaveMapAs() {
    QFileDialog dialog(this, "Сохранить карту как ...", FileDialogStart(mapPath_, host_.dataFolder),
                       kMapFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("map");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return SaveOutcome::Cancelled;
    }
    const std::filesystem::path path = S(dialog.selectedFiles().front());
    if (!SaveMapTo(path)) {
        return SaveOutcome::Failed;
    }
    mapPath_ = path;
    return SaveOutcome::Saved;
}

void TFormMap::OpenMapAsked() {
    QFileDialog dialog(this, "Открыть карту ...", FileDialogStart(mapPath_, host_.dataFolder),
                       kMapFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        OpenMap(S(dialog.selectedFiles().front()));
    }
}

void TFormMap::OpenLinksAsked() {
    QFileDialog dialog(this, "Открыть связи ...", Q(host_.dataFolder.string()), kLinksFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("links");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        MapReadReport report;
        LoadLinks(S(dialog.selectedFiles().front()), objects_, report);
        ReportNotes(report);
    }
}

void TFormMap::SaveLinksAsked() {
    QFileDialog dialog(this, "Сохранить связи ...", Q(host_.dataFolder.string()), kLinksFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("links");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const std::filesystem::path path = S(dialog.selectedFiles().front());
    int errorCode = 0;
    if (!SaveLinks(path, objects_, &errorCode)) {
        ShowMessage(this, WriteFailure("Связи не сохранены", path, errorCode), kErrorTitle,
                    MessageKind::Error);
    }
}

}  // namespace nocturna::app
