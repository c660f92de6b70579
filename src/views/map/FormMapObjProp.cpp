/*
 * Builds the unit-properties dialog: a location text field and an image-set browser over the data
 * folder's unit sets. The browser starts on the unit's current set. The "Стандартный" button
 * clears the selection, so ChosenName returns an empty name. Location and ChosenName are read
 * after the dialog closes.
 */
#include "views/map/FormMapObjProp.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "map/ImageSetFolders.h"
#include "ui/DialogButtons.h"
#include "ui/QtText.h"
#include "views/map/ImageSetBrowser.h"

namespace nocturna::app {
namespace {

// Spacing between set previews, passed to the browser.
constexpr int kPreviewGap = 8;

}  // namespace

TFormMapObjProp::TFormMapObjProp(QWidget* owner, const std::filesystem::path& dataFolder,
                                 const std::string& location, const std::string& imageSet)
    : PlacedDialog(owner, "FormMapObjProp") {
    setWindowTitle("Свойства БУС");
    auto* placeBox = new QGroupBox("Расположение", this);
    location_ = new QLineEdit(Q(location), placeBox);
    auto* placeLayout = new QVBoxLayout(placeBox);
    placeLayout->addWidget(location_);

    auto* setBox = new QGroupBox("Набор картинок", this);
    sets_ =
        new ImageSetBrowser(ImageSetKind::Unit, ImageSetKindFolder(dataFolder, ImageSetKind::Unit),
                            kPreviewGap, setBox);
    sets_->Select(imageSet);
    default_ = new QPushButton("Стандартный", setBox);
    // Clearing the selection is how the built-in pictures are chosen; no set name is stored for
    // them.
    connect(default_, &QPushButton::clicked, this, [this] { sets_->ClearSelection(); });
    auto* setLayout = new QVBoxLayout(setBox);
    // Stretch factor 1 gives the browser the box's spare height, and setBox gets the dialog's
    // spare height the same way below.
    setLayout->addWidget(sets_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(default_);
    row->addStretch(1);
    setLayout->addLayout(row);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(placeBox);
    layout->addWidget(setBox, 1);
    layout->addLayout(AcceptRejectRow(this, ok_));
}

std::string TFormMapObjProp::Location() const {
    return S(location_->text());
}

std::string TFormMapObjProp::ChosenName() const {
    return sets_->SelectedName();
}

}  // namespace nocturna::app
