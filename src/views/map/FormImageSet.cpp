/*
 * Builds the dialog that edits an image set, with one picture frame per image of the kind, laid
 * out two per row, plus a name field. Frame changes and name edits both run UpdateOk, which
 * enables OK only when the whole set is consistent. OpenSet fills the dialog from an existing
 * folder, and Name and Content read the result back. Two subclasses fix the kind and caption, and
 * MakeImageSetEditor chooses between them.
 */
#include "views/map/FormImageSet.h"

#include <system_error>

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "map/ImageSetIni.h"
#include "ui/DialogButtons.h"
#include "ui/QtText.h"
#include "views/map/FrameImage.h"

namespace nocturna::app {
namespace {

// Frames side by side in rows of two.
constexpr int kFramesPerRow = 2;

}  // namespace

ImageSetEditor::ImageSetEditor(QWidget* owner, ImageSetKind kind, const QString& objectName,
                               const QString& caption)
    : PlacedDialog(owner, objectName), kind_(kind) {
    setWindowTitle(caption);
    auto* grid = new QGridLayout;
    // Example: frame index 3 goes to row 3/2 = 1, column 3%2 = 1.
    for (std::size_t i = 0; i < ImagesOfKind(kind); ++i) {
        auto* frame = new TFrameImage(Q(ImageCaption(kind, i)), this);
        frame->onChanged = [this] { UpdateOk(); };
        frames_.push_back(frame);
        grid->addWidget(frame, static_cast<int>(i) / kFramesPerRow,
                        static_cast<int>(i) % kFramesPerRow);
    }
    auto* nameBox = new QGroupBox("Название набора картинок", this);
    name_ = new QLineEdit(nameBox);
    auto* nameLayout = new QVBoxLayout(nameBox);
    nameLayout->addWidget(name_);
    connect(name_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(nameBox);
    layout->addLayout(AcceptRejectRow(this, ok_));
    // UpdateOk returns early while ok_ is still null, so this final call sets the button's initial
    // state. With an empty name, OK starts disabled.
    UpdateOk();
}

void ImageSetEditor::OpenSet(const std::filesystem::path& setFolder) {
    name_->setText(Q(setFolder.filename().string()));
    std::error_code error;
    // The name is locked only when images.ini exists as a regular file. If the check fails, error
    // is set and the field stays editable.
    name_->setEnabled(
        !std::filesystem::is_regular_file(setFolder / std::string(kImageSetIniName), error));
    const auto files = ImageSetFiles(setFolder, frames_.size());
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        // ImageSetFiles is asked for one entry per frame. A frame whose file is absent is cleared,
        // so no picture from an earlier set remains.
        if (files[i]) {
            frames_[i]->LoadFile(*files[i]);
        } else {
            frames_[i]->Clear();
        }
    }
    UpdateOk();
}

std::string ImageSetEditor::Name() const {
    return S(name_->text());
}

ImageSetContent ImageSetEditor::Content() const {
    ImageSetContent content;
    for (const TFrameImage* frame : frames_) {
        content.files.push_back(frame->File());
    }
    if (!frames_.empty()) {
        // Only the first frame's size is reported. UpdateOk enables OK only when every frame
        // matches that size.
        content.width = frames_.front()->PictureWidth();
        content.height = frames_.front()->PictureHeight();
    }
    return content;
}

void ImageSetEditor::UpdateOk() {
    if (ok_ == nullptr) {
        return;
    }
    bool ready = !name_->text().isEmpty() && !frames_.empty();
    const int width = frames_.empty() ? 0 : frames_.front()->PictureWidth();
    const int height = frames_.empty() ? 0 : frames_.front()->PictureHeight();
    for (const TFrameImage* frame : frames_) {
        // Example: sizes 64×64, 64×64 and 32×32 make ready false, and so does any frame with an
        // empty file.
        ready = ready && !frame->File().empty() && frame->PictureWidth() == width &&
                frame->PictureHeight() == height;
    }
    // A zero width or height also keeps OK disabled.
    ok_->setEnabled(ready && width != 0 && height != 0);
}

TFormImageSet::TFormImageSet(QWidget* owner)
    : ImageSetEditor(owner, ImageSetKind::Unit, "FormImageSet", "Набор картинок БУС") {}

TFormImageSetBs::TFormImageSetBs(QWidget* owner)
    : ImageSetEditor(owner, ImageSetKind::Station, "FormImageSetBs", "Набор картинок БС") {}

std::unique_ptr<ImageSetEditor> MakeImageSetEditor(QWidget* owner, ImageSetKind kind) {
    if (kind == ImageSetKind::Unit) {
        return std::make_unique<TFormImageSet>(owner);
    }
    return std::make_unique<TFormImageSetBs>(owner);
}

}  // namespace nocturna::app
