/*
 * Builds the "Управление" map-setup dialog as tabs over a copy of MapSetupValues. Picture and
 * background paths are written into values_ as soon as they are chosen. Text fields, radio buttons
 * and the check box are read only when Values() merges them over that copy. The two image-set tabs
 * act on set folders on disk through ImageSetActions and rebuild their browser after each action
 * that reports success. The browsers are also rebuilt each time their tab is shown.
 */
#include "views/map/FormMapSetup.h"

#include <system_error>

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "map/ImageSetFolders.h"
#include "map/ImageSetIni.h"
#include "ui/DialogButtons.h"
#include "ui/QtText.h"
#include "views/map/ImageSetActions.h"
#include "views/map/ImageSetBrowser.h"
#include "views/map/PictureFileDialog.h"

namespace nocturna::app {
namespace {

// The setup dialog's previews stand further apart than the other dialogs'.
constexpr int kSetupPreviewGap = 16;
// Builtin picture indices below this belong to units; the rest, up to kBuiltinPictureCount, belong
// to stations. The picture tabs, the dialog start folders and DefaultPictures all split the
// indices here.
constexpr std::size_t kUnitPictures = 4;
// Where the picture dialogs start when there is no file yet, in the data folder.
constexpr std::string_view kPicturesFolder = "Картинки";
constexpr std::string_view kUnitPicturesFolder = "БУС";
constexpr std::string_view kStationPicturesFolder = "Базовая станция";

// Captions are indexed like the builtin pictures: the four unit captions first, then the station
// ones.
constexpr std::array<const char*, kBuiltinPictureCount> kPictureCaptions = {
    "Недоступен", "Включен", "Выключен", "Выбран", "Недоступна", "Доступна"};

// The parent may be null, because Page reparents the returned box.
QGroupBox* Group(const QString& title, QWidget* contents, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(contents);
    return group;
}

// Each part is reparented to the new page. The trailing stretch keeps the parts at the top when
// the tab is taller than they are.
QWidget* Page(std::initializer_list<QWidget*> parts) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (QWidget* part : parts) {
        part->setParent(page);
        layout->addWidget(part);
    }
    layout->addStretch(1);
    return page;
}

// An empty path, meaning no selection, is false without touching the file system. A failed check
// leaves error set and also gives false.
bool HasIni(const std::filesystem::path& folder) {
    std::error_code error;
    return !folder.empty() &&
           std::filesystem::is_regular_file(folder / std::string(kImageSetIniName), error);
}

}  // namespace

TFormMapSetup::TFormMapSetup(QWidget* owner, const MapSetupValues& values, Context context)
    : PlacedDialog(owner, "FormMapSetup"), context_(std::move(context)), values_(values) {
    setWindowTitle("Управление");
    tabs = new QTabWidget(this);
    // Every tab's caption in sight: the dialog grows to the tab bar.
    tabs->setUsesScrollButtons(false);
    tabs->addTab(MainPage(), " Основные ");
    tabs->addTab(BackgroundPage(), " Подложка ");
    tabs->addTab(PicturesPage(true), "  Картинки БУС ");
    tabs->addTab(PicturesPage(false), " Картинки БС ");
    tabs->addTab(LinksPage(), " Связи ");
    tabs->addTab(SetsPage(unitSets, ImageSetKind::Unit), " Наборы картинок БУС ");
    tabs->addTab(SetsPage(stationSets, ImageSetKind::Station), " Наборы картинок БС ");
    // The currently shown tab rebuilds its browser, so set folders changed since it was last built
    // are listed again. UnitSetsTab and StationSetsTab must match the order of the addTab calls
    // above.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == UnitSetsTab) {
            unitSets.sets->Rebuild();
        } else if (index == StationSetsTab) {
            stationSets.sets->Rebuild();
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(AcceptRejectRow(this, okButton));
}

QWidget* TFormMapSetup::MainPage() {
    // The editors start from the stored values and are read back only in Values().
    nameEdit = new QLineEdit(Q(values_.name));
    timeoutEdit = new QLineEdit(Q(values_.timeoutText));
    return Page(
        {Group("Название объекта", nameEdit, nullptr),
         Group("Переводить БУС в состояние \"Недоступен\" через, мин", timeoutEdit, nullptr)});
}

QWidget* TFormMapSetup::BackgroundPage() {
    auto* row = new QWidget;
    backgroundEdit = new QLineEdit(Q(values_.background), row);
    // The path changes only through the "..." button, which also stores it in values_.
    backgroundEdit->setReadOnly(true);
    backgroundButton = new QPushButton("...", row);
    connect(backgroundButton, &QPushButton::clicked, this, &TFormMapSetup::AskBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(backgroundEdit, 1);
    layout->addWidget(backgroundButton);
    return Page({Group("Подложка карты", row, nullptr)});
}

QWidget* TFormMapSetup::PicturesPage(bool units) {
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    // Units cover indices 0..3; stations cover 4 up to kBuiltinPictureCount − 1. Subtracting first
    // restarts each tab's grid rows at 0.
    const std::size_t first = units ? 0 : kUnitPictures;
    const std::size_t last = units ? kUnitPictures : kBuiltinPictureCount;
    for (std::size_t i = first; i < last; ++i) {
        const int row = static_cast<int>(i - first);
        pictureViews[i] = new QLabel(grid);
        pictureViews[i]->setMinimumSize(kStationPictureSide, kStationPictureSide);
        pictureButtons[i] = new QPushButton("...", grid);
        // i is captured by value, so each button opens the dialog for its own picture slot.
        connect(pictureButtons[i], &QPushButton::clicked, this, [this, i] { AskPicture(i); });
        layout->addWidget(new QLabel(kPictureCaptions[i], grid), row, 0);
        layout->addWidget(pictureViews[i], row, 1);
        layout->addWidget(pictureButtons[i], row, 2);
        ShowPicture(i);
    }
    layout->setColumnStretch(0, 1);
    // A reference to the member pointer lets one line fill either the unit or the station defaults
    // button.
    QPushButton*& defaults = units ? unitDefaultsButton : stationDefaultsButton;
    defaults = new QPushButton(units ? "Стандартные картинки 16x16" : "Стандартные картинки");
    connect(defaults, &QPushButton::clicked, this, [this, units] { DefaultPictures(units); });
    return Page(
        {Group(units ? "Картинки блока управления светильником БУС" : "Картинки базовой станции БС",
               grid, nullptr),
         defaults});
}

QWidget* TFormMapSetup::LinksPage() {
    auto* types = new QWidget;
    auto* typesLayout = new QVBoxLayout(types);
    for (std::int32_t i = 0; i < kLinkTypeCount; ++i) {
        const auto type = static_cast<LinkType>(i);
        // Radio buttons sharing one parent are mutually exclusive in Qt, so each group keeps one
        // choice.
        linkTypeButtons[i] = new QRadioButton(Q(LinkTypeCaption(type)), types);
        linkTypeButtons[i]->setChecked(type == values_.linkType);
        typesLayout->addWidget(linkTypeButtons[i]);
    }
    linksOnStartBox = new QCheckBox("Показывать связи после открытия карты");
    linksOnStartBox->setChecked(values_.linksOnStart);
    auto* choices = new QWidget;
    auto* choicesLayout = new QVBoxLayout(choices);
    for (std::int32_t i = 0; i < kLinkValueChoiceCount; ++i) {
        const auto choice = static_cast<LinkValueChoice>(i);
        valueButtons[i] = new QRadioButton(Q(LinkValueCaption(choice)), choices);
        valueButtons[i]->setChecked(choice == values_.valueChoice);
        choicesLayout->addWidget(valueButtons[i]);
    }
    return Page(
        {Group("Линия связи", types, nullptr), linksOnStartBox, Group("Маркер", choices, nullptr)});
}

QWidget* TFormMapSetup::SetsPage(SetTab& tab, ImageSetKind kind) {
    auto* page = new QWidget;
    tab.sets = new ImageSetBrowser(kind, ImageSetKindFolder(context_.dataFolder, kind),
                                   kSetupPreviewGap, page);
    tab.createButton = new QPushButton("Создать", page);
    tab.changeButton = new QPushButton("Изменить", page);
    tab.deleteButton = new QPushButton("Удалить", page);
    tab.cloneItem = new QAction("Клонировать набор картинок ...", page);
    tab.sets->List()->setContextMenuPolicy(Qt::ActionsContextMenu);
    tab.sets->List()->addAction(tab.cloneItem);

    // The lambdas keep a pointer to the member SetTab, which lives as long as the dialog.
    const SetTab* shown = &tab;
    tab.sets->onSelectionChanged = [shown] { UpdateSetButtons(*shown); };
    // Runs a set action with the dialog as parent, and rebuilds the list only when the action
    // returns true.
    const auto act = [this, shown](bool (*action)(QWidget*, const ImageSetBrowser&)) {
        if (action(this, *shown->sets)) {
            shown->sets->Rebuild();
        }
    };
    connect(tab.createButton, &QPushButton::clicked, this, [act] { act(&CreateImageSet); });
    connect(tab.deleteButton, &QPushButton::clicked, this, [act] { act(&DeleteImageSet); });
    connect(tab.cloneItem, &QAction::triggered, this, [act] { act(&CloneImageSet); });
    connect(tab.changeButton, &QPushButton::clicked, this, [this, shown] {
        // Changing a set also takes the context's imageSets, unlike the create, delete and clone
        // actions.
        if (ChangeImageSet(this, *shown->sets, context_.imageSets)) {
            shown->sets->Rebuild();
        }
    });
    // Sets the buttons for the browser's initial selection before any selection change arrives.
    UpdateSetButtons(tab);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(tab.createButton);
    buttons->addWidget(tab.changeButton);
    buttons->addWidget(tab.deleteButton);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(tab.sets, 1);
    layout->addLayout(buttons);
    return page;
}

// Change and delete need the selected folder's images.ini, while clone only needs the folder to
// exist. Example: an existing folder without images.ini enables only "Клонировать".
void TFormMapSetup::UpdateSetButtons(const SetTab& tab) {
    const std::filesystem::path folder = tab.sets->SelectedFolder();
    const bool usable = HasIni(folder);
    tab.changeButton->setEnabled(usable);
    tab.deleteButton->setEnabled(usable);
    std::error_code error;
    tab.cloneItem->setEnabled(!folder.empty() && std::filesystem::exists(folder, error));
}

void TFormMapSetup::AskBackground() {
    // With no background yet, the picture dialog opens in the data folder's "Картинки"; otherwise
    // it starts at the current file.
    const std::filesystem::path start = values_.background.empty()
                                            ? context_.dataFolder / std::string(kPicturesFolder)
                                            : std::filesystem::path(values_.background);
    // A cancelled dialog leaves the stored path and the field unchanged.
    if (const auto chosen = AskPictureFile(this, start)) {
        values_.background = chosen->string();
        backgroundEdit->setText(Q(values_.background));
    }
}

void TFormMapSetup::AskPicture(std::size_t index) {
    const std::string& current = values_.pictures[index];
    const std::string_view kindFolder =
        index < kUnitPictures ? kUnitPicturesFolder : kStationPicturesFolder;
    const std::filesystem::path start =
        current.empty()
            ? context_.dataFolder / std::string(kPicturesFolder) / std::string(kindFolder)
            : std::filesystem::path(current);
    if (const auto chosen = AskPictureFile(this, start)) {
        values_.pictures[index] = chosen->string();
        ShowPicture(index);
    }
}

void TFormMapSetup::DefaultPictures(bool units) {
    const std::size_t first = units ? 0 : kUnitPictures;
    const std::size_t last = units ? kUnitPictures : kBuiltinPictureCount;
    for (std::size_t i = first; i < last; ++i) {
        // An empty path makes ShowPicture fall back to the builtin picture for that index.
        values_.pictures[i].clear();
        ShowPicture(i);
    }
}

void TFormMapSetup::ShowPicture(std::size_t index) {
    QImage picture;
    if (!values_.pictures[index].empty()) {
        picture.load(Q(values_.pictures[index]));
    }
    // A path that is empty or does not load leaves picture null, and then the builtin default for
    // the index is shown.
    if (picture.isNull()) {
        picture = BuiltinPictures::DefaultPicture(static_cast<BuiltinPicture>(index));
    }
    pictureViews[index]->setPixmap(QPixmap::fromImage(picture));
}

MapSetupValues TFormMapSetup::Values() const {
    // Starting from values_ carries over the chosen pictures and background. The widgets' current
    // states are then laid over that copy; if no radio button in a group is checked, the copied
    // choice remains.
    MapSetupValues values = values_;
    values.name = S(nameEdit->text());
    values.timeoutText = S(timeoutEdit->text());
    for (std::int32_t i = 0; i < kLinkTypeCount; ++i) {
        if (linkTypeButtons[i]->isChecked()) {
            values.linkType = static_cast<LinkType>(i);
        }
    }
    values.linksOnStart = linksOnStartBox->isChecked();
    for (std::int32_t i = 0; i < kLinkValueChoiceCount; ++i) {
        if (valueButtons[i]->isChecked()) {
            values.valueChoice = static_cast<LinkValueChoice>(i);
        }
    }
    return values;
}

}  // namespace nocturna::app
