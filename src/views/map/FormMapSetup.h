#pragma once

#include <array>
#include <filesystem>

#include "map/ImageSet.h"
#include "ui/PlacedDialog.h"
#include "views/map/MapSetupValues.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace nocturna {
class IMAGE_LISTS;
}

namespace nocturna::app {

class ImageSetBrowser;

// The map setup dialog ("Управление"): the map's name and time-out, its background, the
// built-in pictures, how links are drawn, and the unit and station image sets. The map
// window applies its values after OK; the image sets are made, changed, deleted and cloned
// at once.
class TFormMapSetup final : public PlacedDialog {
  public:
    struct Context {
        // Holds "Картинки", "Images" and "ImagesBs".
        std::filesystem::path dataFolder;
        // Reloads a set after it was changed.
        IMAGE_LISTS& imageSets;
    };

    TFormMapSetup(QWidget* owner, const MapSetupValues& values, Context context);

    MapSetupValues Values() const;

    // The tabs in their order.
    enum Tab {
        MainTab,
        BackgroundTab,
        UnitPicturesTab,
        StationPicturesTab,
        LinksTab,
        UnitSetsTab,
        StationSetsTab
    };

    QTabWidget* tabs = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* timeoutEdit = nullptr;
    QLineEdit* backgroundEdit = nullptr;
    QPushButton* backgroundButton = nullptr;
    // In BuiltinPicture order.
    std::array<QLabel*, kBuiltinPictureCount> pictureViews{};
    std::array<QPushButton*, kBuiltinPictureCount> pictureButtons{};
    QPushButton* unitDefaultsButton = nullptr;
    QPushButton* stationDefaultsButton = nullptr;
    std::array<QRadioButton*, kLinkTypeCount> linkTypeButtons{};
    QCheckBox* linksOnStartBox = nullptr;
    std::array<QRadioButton*, kLinkValueChoiceCount> valueButtons{};
    // A set tab: the list with its previews, its buttons and the list's popup item.
    struct SetTab {
        ImageSetBrowser* sets = nullptr;
        QPushButton* createButton = nullptr;
        QPushButton* changeButton = nullptr;
        QPushButton* deleteButton = nullptr;
        QAction* cloneItem = nullptr;
    };
    SetTab unitSets;
    SetTab stationSets;
    QPushButton* okButton = nullptr;

  private:
    QWidget* MainPage();
    QWidget* BackgroundPage();
    QWidget* PicturesPage(bool units);
    QWidget* LinksPage();
    QWidget* SetsPage(SetTab& tab, ImageSetKind kind);
    void AskBackground();
    void AskPicture(std::size_t index);
    void DefaultPictures(bool units);
    void ShowPicture(std::size_t index);
    static void UpdateSetButtons(const SetTab& tab);

    Context context_;
    MapSetupValues values_;
};

}  // namespace nocturna::app
