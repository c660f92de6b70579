#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "map/ImageSet.h"
#include "map/ImageSetFolders.h"
#include "ui/PlacedDialog.h"

class QLineEdit;
class QPushButton;

namespace nocturna::app {

class TFrameImage;

// The image-set editor: one picture frame per image of the kind and the set's name. OK only
// when every frame has a picture, all of one size, and the name is not empty.
class ImageSetEditor : public PlacedDialog {
  public:
    ImageSetKind Kind() const { return kind_; }

    // Change mode: the set's name in the field, which stays open only when the set has no
    // "images.ini", and its pictures in the frames (a missing one leaves its frame empty).
    void OpenSet(const std::filesystem::path& setFolder);

    std::string Name() const;
    // The frames' files and the first picture's size.
    ImageSetContent Content() const;

    const std::vector<TFrameImage*>& Frames() const { return frames_; }
    QLineEdit* NameEdit() const { return name_; }
    QPushButton* OkButton() const { return ok_; }

  protected:
    ImageSetEditor(QWidget* owner, ImageSetKind kind, const QString& objectName,
                   const QString& caption);

  private:
    void UpdateOk();

    ImageSetKind kind_;
    std::vector<TFrameImage*> frames_;
    QLineEdit* name_;
    QPushButton* ok_ = nullptr;
};

// "Набор картинок БУС": four pictures.
class TFormImageSet final : public ImageSetEditor {
  public:
    explicit TFormImageSet(QWidget* owner);
};

// "Набор картинок БС": two pictures.
class TFormImageSetBs final : public ImageSetEditor {
  public:
    explicit TFormImageSetBs(QWidget* owner);
};

std::unique_ptr<ImageSetEditor> MakeImageSetEditor(QWidget* owner, ImageSetKind kind);

}  // namespace nocturna::app
