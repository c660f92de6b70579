/*
 * A group box that shows one picture loaded from a file, beside a load button and a
 * width-by-height label. The stored path and the image stay in step: a load that gives a null
 * image clears the path too. Every load, successful or not, calls onChanged so the owning editor
 * can recheck itself. Clear does not call it.
 */
#include "views/map/FrameImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "map/images/SetImage.h"
#include "views/map/PictureFileDialog.h"

namespace nocturna::app {
namespace {

// Room for a set picture of the usual sizes before the frame has one.
constexpr int kPictureRoom = 48;

}  // namespace

TFrameImage::TFrameImage(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
    picture_ = new QLabel(this);
    picture_->setAlignment(Qt::AlignCenter);
    // Keeps the frame from collapsing while no picture is shown.
    picture_->setMinimumSize(kPictureRoom, kPictureRoom);
    picture_->setFrameShape(QFrame::StyledPanel);
    load_ = new QPushButton("Загрузить", this);
    size_ = new QLabel(this);
    connect(load_, &QPushButton::clicked, this, &TFrameImage::AskFile);

    auto* side = new QVBoxLayout;
    side->addWidget(load_);
    side->addWidget(size_);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture_, 1);
    layout->addLayout(side);
}

bool TFrameImage::LoadFile(const std::filesystem::path& file) {
    image_ = LoadSetImage(file, false);
    // Keeping the path only for a loaded image means File() is empty whenever the picture's width
    // and height read 0.
    file_ = image_.isNull() ? std::filesystem::path() : file;
    Show();
    if (onChanged) {
        onChanged();
    }
    return !image_.isNull();
}

void TFrameImage::Clear() {
    image_ = QImage();
    file_.clear();
    Show();
}

void TFrameImage::Show() {
    if (image_.isNull()) {
        picture_->clear();
        size_->clear();
        return;
    }
    picture_->setPixmap(QPixmap::fromImage(image_));
    // For example, a 32 by 24 image shows "32x24".
    size_->setText(QString::number(image_.width()) + "x" + QString::number(image_.height()));
}

void TFrameImage::AskFile() {
    // Cancelling the file question leaves the frame as it was. Only a chosen file reaches
    // LoadFile, which also fires onChanged.
    if (const auto chosen = AskPictureFile(this, file_)) {
        LoadFile(*chosen);
    }
}

}  // namespace nocturna::app
