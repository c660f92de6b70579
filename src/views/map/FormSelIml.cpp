/*
 * Builds the dialogs that pick one image set of a kind: a browser over that kind's folder with the
 * passed set preselected, a "Стандартный" button that empties the selection, and an accept/reject
 * row. The two final classes only fix the kind, object name and caption. The chosen name is read
 * from the browser after the dialog closes, so a cleared selection gives an empty name.
 */
#include "views/map/FormSelIml.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "map/ImageSetFolders.h"
#include "ui/DialogButtons.h"
#include "views/map/ImageSetBrowser.h"

namespace nocturna::app {
namespace {

// Passed to the browser as the vertical gap between stacked previews.
constexpr int kPreviewGap = 8;

}  // namespace

ImageSetChoiceDialog::ImageSetChoiceDialog(QWidget* owner, ImageSetKind kind,
                                           const QString& objectName, const QString& caption,
                                           const std::filesystem::path& dataFolder,
                                           const std::string& current)
    : PlacedDialog(owner, objectName) {
    setWindowTitle(caption);
    sets_ = new ImageSetBrowser(kind, ImageSetKindFolder(dataFolder, kind), kPreviewGap, this);
    // The browser has already listed the folder in its constructor. A current name missing from
    // the folder leaves nothing selected, so OK would then return an empty name.
    sets_->Select(current);
    default_ = new QPushButton("Стандартный", this);
    // Only the selection is cleared here. The dialog stays open, and OK still has to be pressed to
    // take the empty choice.
    connect(default_, &QPushButton::clicked, this, [this] { sets_->ClearSelection(); });
    auto* row = new QHBoxLayout;
    row->addWidget(default_);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sets_, 1);
    layout->addLayout(row);
    layout->addLayout(AcceptRejectRow(this, ok_));
}

std::string ImageSetChoiceDialog::ChosenName() const {
    return sets_->SelectedName();
}

TFormSelIml::TFormSelIml(QWidget* owner, const std::filesystem::path& dataFolder,
                         const std::string& current)
    : ImageSetChoiceDialog(owner, ImageSetKind::Unit, "FormSelIml", "Выбор набора картинок БУС",
                           dataFolder, current) {}

TFormSelImlBs::TFormSelImlBs(QWidget* owner, const std::filesystem::path& dataFolder,
                             const std::string& current)
    : ImageSetChoiceDialog(owner, ImageSetKind::Station, "FormSelImlBs", "Выбор набора картинок БС",
                           dataFolder, current) {}

}  // namespace nocturna::app
