#pragma once

#include <filesystem>
#include <string>

#include "map/ImageSet.h"
#include "ui/PlacedDialog.h"

class QPushButton;

namespace nocturna::app {

class ImageSetBrowser;

// The image-set choice: the sets of one kind with the previews of the selected one, the
// passed set selected at opening. "Стандартный" clears the selection, which chooses the
// map's built-in pictures.
class ImageSetChoiceDialog : public PlacedDialog {
  public:
    // The selected set's name; empty for none.
    std::string ChosenName() const;

    ImageSetBrowser* Sets() const { return sets_; }
    QPushButton* DefaultButton() const { return default_; }
    QPushButton* OkButton() const { return ok_; }

  protected:
    ImageSetChoiceDialog(QWidget* owner, ImageSetKind kind, const QString& objectName,
                         const QString& caption, const std::filesystem::path& dataFolder,
                         const std::string& current);

  private:
    ImageSetBrowser* sets_;
    QPushButton* default_;
    QPushButton* ok_ = nullptr;
};

// "Выбор набора картинок БУС".
class TFormSelIml final : public ImageSetChoiceDialog {
  public:
    TFormSelIml(QWidget* owner, const std::filesystem::path& dataFolder,
                const std::string& current);
};

// "Выбор набора картинок БС".
class TFormSelImlBs final : public ImageSetChoiceDialog {
  public:
    TFormSelImlBs(QWidget* owner, const std::filesystem::path& dataFolder,
                  const std::string& current);
};

}  // namespace nocturna::app
