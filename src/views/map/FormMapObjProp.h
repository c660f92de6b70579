#pragma once

#include <filesystem>
#include <string>

#include "ui/PlacedDialog.h"

class QLineEdit;
class QPushButton;

namespace nocturna::app {

class ImageSetBrowser;

// A unit's properties on the map ("Свойства БУС"): its location text and its image set, the
// unit's set selected at opening; "Стандартный" chooses the map's built-in pictures.
class TFormMapObjProp final : public PlacedDialog {
  public:
    TFormMapObjProp(QWidget* owner, const std::filesystem::path& dataFolder,
                    const std::string& location, const std::string& imageSet);

    std::string Location() const;
    // The selected set's name; empty for none.
    std::string ChosenName() const;

    QLineEdit* LocationEdit() const { return location_; }
    ImageSetBrowser* Sets() const { return sets_; }
    QPushButton* DefaultButton() const { return default_; }
    QPushButton* OkButton() const { return ok_; }

  private:
    QLineEdit* location_;
    ImageSetBrowser* sets_;
    QPushButton* default_;
    QPushButton* ok_ = nullptr;
};

}  // namespace nocturna::app
