// The map's setup dialog, the image-set editors and the image-set choices, driven as the
// operator drives them from the map window: the values applied after OK, sets made, changed,
// deleted and cloned in the data folder, and the units' and stations' sets chosen.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <filesystem>

#include "AppTestSupport.h"
#include "MapTestFixture.h"
#include "ModalAnswers.h"
#include "map/ImageSetFolders.h"
#include "map/images/ImageLists.h"
#include "storage/Settings.h"
#include "ui/MessageDialog.h"
#include "ui/TextDialog.h"
#include "views/FormCalendar.h"
#include "views/FormCalendarList.h"
#include "views/map/FormImageSet.h"
#include "views/map/FormMapObjProp.h"
#include "views/map/FormMapSetup.h"
#include "views/map/FormSelIml.h"
#include "views/map/FrameImage.h"
#include "views/map/ImageSetBrowser.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::DevEuiOf;
using nocturna::testing::MapTestFixture;
using nocturna::testing::WhenModal;

class MapSetupTest : public QObject, public MapTestFixture {
    Q_OBJECT

    std::filesystem::path PictureFile(const std::string& name, int width, int height,
                                      QColor colour = Qt::blue) {
        // Pictures are kept under Dir()/pictures and named by the caller, so a second call with
        // the same name writes over the first file; each one is a plain fill of one colour at the
        // asked size.
        const std::filesystem::path path = Dir() / "pictures" / name;
        std::filesystem::create_directories(path.parent_path());
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        // QVERIFY returns from the function it sits in when it fails, which a function returning a
        // path cannot do, so it runs in a lambda called on the spot; a failed save still marks the
        // test failed, and the path is returned all the same.
        [&] { QVERIFY(image.save(QString::fromStdString(path.string()))); }();
        return path;
    }

    // A set made on disk as the editor would write it.
    void MakeSet(ImageSetKind kind, const std::string& name, QColor colour = Qt::blue) {
        // The content starts with no files and is given the same 16 and 16 as the pictures
        // appended below.
        ImageSetContent content{{}, 16, 16};
        // ImagesOfKind decides how many pictures a set of this kind holds; each one gets a file of
        // its own, so a set "Lamps" is made from Lamps0.png, Lamps1.png and so on, which the clone
        // test later looks for.
        for (std::size_t i = 0; i < ImagesOfKind(kind); ++i) {
            content.files.push_back(PictureFile(name + std::to_string(i) + ".png", 16, 16, colour));
        }
        // The set goes into the kind's folder under Dir(); the tests below find unit sets under
        // "Images" and station sets under "ImagesBs".
        QVERIFY(WriteImageSet(ImageSetKindFolder(Dir(), kind), name, content));
    }

    // Answers the next file dialog with the file.
    static void WhenFileAsked(const std::filesystem::path& file) {
        // WhenModal has to be armed before the action that opens the dialog, because a modal
        // dialog blocks that action until it closes.
        WhenModal<QFileDialog>([file](QFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(file.string()));
            // accept() is called through QDialog's public interface, and the call is virtual, so
            // the file dialog's own accept still runs and takes the selected file.
            static_cast<QDialog&>(dialog).accept();
        });
    }

    static void ShowTab(TFormMapSetup& dialog, int tab) {
        QTabBar* bar = dialog.tabs->tabBar();
        // The tab is clicked at its centre, as an operator would click it, rather than being set
        // by index.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        // If the click did not change the tab, for example because the tab is disabled, the test
        // fails here and not at a later, less clear check.
        QCOMPARE(dialog.tabs->currentIndex(), tab);
    }

    static void ClickSet(ImageSetBrowser& sets, const QString& name) {
        QListWidget* list = sets.List();
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        // Exactly one item may carry the name; a set listed twice or not at all fails the test
        // before any click is made.
        QCOMPARE(found.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.front()).center());
        // The browser's own selection is checked, so the click has to reach the browser and not
        // only highlight a row of the list.
        QCOMPARE(sets.SelectedName(), name.toStdString());
    }

    // "Настройки ..." from the map's menu, `act` driving the dialog.
    void Setup(std::function<void(TFormMapSetup&)> act) {
        bool shown = false;
        // The handler is armed before the menu item is triggered; `act` is captured by value,
        // while `shown` can be captured by reference because the dialog runs and closes inside
        // trigger() below, while this frame is still alive.
        WhenModal<TFormMapSetup>([&shown, act](TFormMapSetup& dialog) {
            shown = true;
            act(dialog);
        });
        Map().setupItem->trigger();
        // Without this check, a menu item that opened no dialog would pass the test without
        // running any of `act`.
        QVERIFY(shown);
    }

    // Typing: QTest::keyClicks takes Latin-1 only.
    static void Type(QWidget* widget, const QString& text) {
        for (const QChar character : text) {
            // Each character goes as its own key event carrying the character as text, so Cyrillic
            // names such as "Парк" reach the widget.
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), {});
        }
    }

    static std::vector<std::string> Listed(const ImageSetBrowser& sets) {
        std::vector<std::string> names = sets.Names();
        // The names are sorted so that comparisons with a literal list do not depend on the order
        // the browser shows them in.
        std::sort(names.begin(), names.end());
        return names;
    }

  private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void setupDialogResultIsApplied_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("minutes");
        QTest::newRow("number") << "45" << 45;
        // A typed zero, like text that is not a number, is expected to end as a timeout of 1
        // minute.
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("text") << "abc" << 1;
    }

    void setupDialogResultIsApplied() {
        QFETCH(QString, typed);
        QFETCH(int, minutes);
        OpenMapFromMenu();
        // The reference to the placed unit is kept so its icon can be checked after the dialog has
        // changed its pictures.
        MAP_OBJECT& unit = Place(51, {40, 40});
        const std::filesystem::path unknown = PictureFile("unknown24.png", 24, 24);
        const std::filesystem::path plan = PictureFile("plan.png", 320, 240);
        Setup([&](TFormMapSetup& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Управление"));
            QCOMPARE(dialog.timeoutEdit->text(), QString("30"));
            dialog.nameEdit->selectAll();
            Type(dialog.nameEdit, "Парк");
            dialog.timeoutEdit->selectAll();
            // selectAll makes the typed value replace the default 30 instead of being appended to
            // it.
            QTest::keyClicks(dialog.timeoutEdit, typed);
            ShowTab(dialog, TFormMapSetup::BackgroundTab);
            WhenFileAsked(plan);
            dialog.backgroundButton->click();
            QCOMPARE(dialog.backgroundEdit->text(), QString::fromStdString(plan.string()));
            ShowTab(dialog, TFormMapSetup::UnitPicturesTab);
            WhenFileAsked(unknown);
            // Picture 0 is taken through the file dialog; its preview turning 24 x 24 shows that
            // the file was read, not just its path stored.
            dialog.pictureButtons[0]->click();
            QCOMPARE(dialog.pictureViews[0]->pixmap().size(), QSize(24, 24));
            ShowTab(dialog, TFormMapSetup::LinksTab);
            dialog.linkTypeButtons[static_cast<int>(LinkType::Wedge)]->click();
            dialog.valueButtons[static_cast<int>(LinkValueChoice::Rssi)]->click();
            // Every choice is made on its own tab, after ShowTab, so a widget on a hidden tab is
            // never clicked.
            dialog.linksOnStartBox->click();
            dialog.okButton->click();
        });
        // The timeout is checked both where the map's objects use it and where Settings store it
        // under Map/UnknownTimeout.
        QCOMPARE(Map().Objects().UnknownTimeout(), minutes);
        QCOMPARE(Settings()->ReadInteger("Map", "UnknownTimeout", 0), minutes);
        QCOMPARE(Map().Setup().linkType, LinkType::Wedge);
        QCOMPARE(Map().Objects().ValueChoice(), LinkValueChoice::Rssi);
        QCOMPARE(Settings()->ReadInteger("Map", "Marker", 0), 1);
        QCOMPARE(Settings()->ReadString("Map", "LinksOnStart", ""), std::string("1"));
        QCOMPARE(Map().windowTitle(), QString("Карта: Парк"));
        QCOMPARE(Map().Background()->pixmap().size(), QSize(320, 240));
        // The unit placed above takes the size of the new picture 0, which shows the setup reached
        // objects that were already on the map.
        QCOMPARE(unit.icon->Size(), (MapSize{24, 24}));
        QVERIFY(Map().Modified());
        // The dialog keeps its placement.
        QVERIFY(Settings()->KeyExists("FormMapSetup", "Left"));
    }

    void cancelChangesNothingAndStandardPicturesComeBack() {
        OpenMapFromMenu();
        MAP_OBJECT& unit = Place(52, {40, 40});
        // The pictures are set through ApplySetup without the dialog, so the dialog opens below
        // with non-standard pictures already in place.
        MapSetupValues values = Map().SetupValues();
        values.pictures[0] = PictureFile("big.png", 30, 30).string();
        values.pictures[4] = PictureFile("mast.png", 22, 22).string();
        Map().ApplySetup(values);
        QCOMPARE(unit.icon->Size(), (MapSize{30, 30}));

        Setup([](TFormMapSetup& dialog) {
            dialog.timeoutEdit->selectAll();
            QTest::keyClicks(dialog.timeoutEdit, "7");
            // Cancelling drops the typed 7; the timeout stays at the default 30 that
            // setupDialogResultIsApplied also reads in the dialog.
            dialog.reject();
        });
        QCOMPARE(Map().Objects().UnknownTimeout(), 30);

        Setup([](TFormMapSetup& dialog) {
            ShowTab(dialog, TFormMapSetup::UnitPicturesTab);
            // The unit defaults button brings back the built-in 16 x 16 picture in the dialog's
            // preview before anything is applied.
            dialog.unitDefaultsButton->click();
            QCOMPARE(dialog.pictureViews[0]->pixmap().size(), QSize(16, 16));
            dialog.okButton->click();
        });
        // An empty path stands for the standard picture once OK has applied the setup.
        QVERIFY(Map().Setup().pictures[0].empty());
        // The station pictures have their own button.
        QVERIFY(!Map().Setup().pictures[4].empty());
        QCOMPARE(unit.icon->Size(), (MapSize{16, 16}));
    }

    void createdSetGetsACleanedName() {
        OpenMapFromMenu();
        const std::filesystem::path first = PictureFile("a.png", 32, 32);
        Setup([&](TFormMapSetup& dialog) {
            ShowTab(dialog, TFormMapSetup::UnitSetsTab);
            // With no set selected the change button is off.
            QVERIFY(!dialog.unitSets.changeButton->isEnabled());
            // The editor's handler is armed inside the setup dialog's handler, before the create
            // button that opens the editor.
            WhenModal<TFormImageSet>([&](TFormImageSet& editor) {
                QCOMPARE(editor.windowTitle(), QString("Набор картинок БУС"));
                QCOMPARE(editor.Frames().size(), std::size_t{4});
                QCOMPARE(editor.Frames()[1]->title(), QString("БУС включён"));
                WhenFileAsked(first);
                editor.Frames()[0]->LoadButton()->click();
                QCOMPARE(editor.Frames()[0]->SizeLabel()->text(), QString("32x32"));
                for (std::size_t i = 1; i < 4; ++i) {
                    // The other three frames are loaded directly through LoadFile, without a file
                    // dialog.
                    editor.Frames()[i]->LoadFile(
                        PictureFile("p" + std::to_string(i) + ".png", 32, 32));
                }
                QVERIFY(!editor.OkButton()->isEnabled());  // no name yet
                QTest::keyClicks(editor.NameEdit(), "Street lights #1");
                QVERIFY(editor.OkButton()->isEnabled());
                editor.OkButton()->click();
            });
            dialog.unitSets.createButton->click();
            // The typed name is cleaned: "Street lights #1" lists as "Street_lights__1", the space
            // and the '#' each becoming '_'.
            QCOMPARE(Listed(*dialog.unitSets.sets), std::vector<std::string>{"Street_lights__1"});
            // The setup dialog is cancelled, yet the set stays on disk, as the checks below show:
            // the editor writes the set when its own OK is pressed.
            dialog.reject();
        });
        const std::filesystem::path set = Dir() / "Images" / "Street_lights__1";
        const TFastIniFile ini(set / "images.ini");
        QCOMPARE(ini.ReadInteger("info", "width", 0), 32);
        // The ini keeps only the file name, and the picture itself is copied into the set's
        // folder, as the check for p2.png shows.
        QCOMPARE(ini.ReadString("0", "file", ""), std::string("a.png"));
        QCOMPARE(ini.ReadString("3", "file", ""), std::string("p3.png"));
        QVERIFY(std::filesystem::exists(set / "p2.png"));
    }

    void okStaysOffForPicturesOfAnotherSize() {
        // The editor is built alone, with no parent and no map, and is driven through its frames
        // directly.
        TFormImageSet editor(nullptr);
        editor.NameEdit()->setText("Lamps");
        for (std::size_t i = 0; i < 3; ++i) {
            editor.Frames()[i]->LoadFile(PictureFile("s" + std::to_string(i) + ".png", 32, 32));
        }
        // A 32 x 24 picture differs from the other frames only in height, and that is enough to
        // keep OK off.
        editor.Frames()[3]->LoadFile(PictureFile("short.png", 32, 24));
        QVERIFY(!editor.OkButton()->isEnabled());
        editor.Frames()[3]->LoadFile(PictureFile("s3.png", 32, 32));
        QVERIFY(editor.OkButton()->isEnabled());
        // A file that holds no picture empties its frame.
        const std::filesystem::path broken = Dir() / "broken.png";
        nocturna::testing::WriteBytes(broken, "not a picture");
        // LoadFile reports the failure by returning false, and it also clears whatever the frame
        // held before.
        QVERIFY(!editor.Frames()[3]->LoadFile(broken));
        QVERIFY(editor.Frames()[3]->File().empty());
        QVERIFY(editor.Frames()[3]->SizeLabel()->text().isEmpty());
        QCOMPARE(editor.Frames()[3]->PictureWidth(), 0);
        QVERIFY(!editor.OkButton()->isEnabled());
    }

    void aNameBeginningWithADigitOrTakenIsAskedAgain() {
        MakeSet(ImageSetKind::Station, "Masts");
        OpenMapFromMenu();
        // Every frame gets the same 20 x 20 file, so the sizes agree and only the name decides
        // whether the set is made.
        const auto fill = [this](ImageSetEditor& editor, const QString& name) {
            for (TFrameImage* frame : editor.Frames()) {
                frame->LoadFile(PictureFile("m.png", 20, 20));
            }
            QTest::keyClicks(editor.NameEdit(), name);
            editor.OkButton()->click();
        };
        QStringList prompts;
        // Each prompt is answered in turn; the next answer waits for the next prompt.
        std::function<void(QStringList)> answer = [&prompts, &answer](QStringList typed) {
            WhenModal<TextDialog>([&prompts, &answer, typed](TextDialog& dialog) {
                // The label of each prompt is recorded so the order of the two refusals can be
                // compared after the setup dialog closes.
                prompts << dialog.findChild<QLabel*>()->text();
                dialog.Edit()->selectAll();
                QTest::keyClicks(dialog.Edit(), typed.front());
                if (typed.size() > 1) {
                    // The rest of the answers is armed before this prompt's OK, because pressing
                    // OK is what brings the next prompt, which would otherwise block.
                    answer(typed.mid(1));
                }
                dialog.OkButton()->click();
            });
        };
        Setup([&](TFormMapSetup& dialog) {
            ShowTab(dialog, TFormMapSetup::StationSetsTab);
            // "1st" is asked again, and so is the taken "Masts"; "Poles" is made.
            WhenModal<TFormImageSetBs>([&](TFormImageSetBs& editor) {
                // The answers are armed inside the editor's handler, before fill presses the
                // editor's OK, which is what raises the first prompt.
                answer({"Masts", "Poles"});
                fill(editor, "1st");
            });
            dialog.stationSets.createButton->click();
            QCOMPARE(Listed(*dialog.stationSets.sets),
                     (std::vector<std::string>{"Masts", "Poles"}));
            dialog.reject();
        });
        QCOMPARE(prompts,
                 (QStringList{"Первый символ не может быть цифрой...", "Набор уже существует..."}));
        QVERIFY(std::filesystem::exists(Dir() / "ImagesBs" / "Poles" / "images.ini"));
    }

    void changingAStationSetKeepsItsNameAndShowsTheNewPictures() {
        MakeSet(ImageSetKind::Station, "Masts", Qt::blue);
        OpenMapFromMenu();
        window_->AddStationToMap(kGateway);
        // The station comes from AddStationToMap, and the set is attached by name; AttachImageSet
        // returns true only when it finds the set.
        BS_OBJECT& station = *Map().Objects().FindStation(kGateway);
        station.imageSetName = "Masts";
        QVERIFY(Map().Objects().AttachImageSet(station));
        const std::filesystem::path red = PictureFile("red.png", 16, 16, Qt::red);
        Setup([&](TFormMapSetup& dialog) {
            ShowTab(dialog, TFormMapSetup::StationSetsTab);
            ClickSet(*dialog.stationSets.sets, "Masts");
            QVERIFY(dialog.stationSets.changeButton->isEnabled());
            WhenModal<TFormImageSetBs>([&](TFormImageSetBs& editor) {
                QCOMPARE(editor.NameEdit()->text(), QString("Masts"));
                // While a set is being changed its name cannot be edited, and OK is on at once
                // because the set is already complete.
                QVERIFY(!editor.NameEdit()->isEnabled());
                QVERIFY(editor.OkButton()->isEnabled());
                WhenFileAsked(red);
                editor.Frames()[1]->LoadButton()->click();
                editor.OkButton()->click();
            });
            dialog.stationSets.changeButton->click();
            // The setup dialog is closed with OK here, not cancelled, so the changed set also
            // reaches the station on the map.
            dialog.okButton->click();
        });
        const std::filesystem::path set = Dir() / "ImagesBs" / "Masts";
        QCOMPARE(TFastIniFile(set / "images.ini").ReadString("1", "file", ""),
                 std::string("red.png"));
        // The change leaves no folder named $$$ beside the set.
        QVERIFY(!std::filesystem::exists(Dir() / "ImagesBs" / "$$$"));
        // The cached set took the new picture; the station shows it.
        const auto* cached = dynamic_cast<const TPngList*>(station.imageSet);
        QVERIFY(cached != nullptr);
        QCOMPARE(QColor(cached->Image(1).pixel(4, 4)), QColor(Qt::red));
        // Only frame 1 was replaced; frame 0 keeps the blue that MakeSet gave it.
        QCOMPARE(QColor(cached->Image(0).pixel(4, 4)), QColor(Qt::blue));
        // The station's drawn icon shows the new red picture, so the cached set was updated and
        // not only the file on disk.
        const QImage drawn = static_cast<const MapPictureItem&>(*station.icon).pixmap().toImage();
        QCOMPARE(QColor(drawn.pixel(4, 4)), QColor(Qt::red));
    }

    void deleteAsksFirst() {
        MakeSet(ImageSetKind::Unit, "Lamps");
        OpenMapFromMenu();
        Setup([&](TFormMapSetup& dialog) {
            ShowTab(dialog, TFormMapSetup::UnitSetsTab);
            ClickSet(*dialog.unitSets.sets, "Lamps");
            QString asked;
            WhenModal<TFOkDialog>([&asked](TFOkDialog& sure) {
                asked = sure.findChild<QLabel*>()->text();
                // Answering No must leave the set's folder in place.
                sure.NoButton()->click();
            });
            dialog.unitSets.deleteButton->click();
            QCOMPARE(asked, QString("Действительно удалить набор картинок:\nLamps ?..."));
            QVERIFY(std::filesystem::exists(Dir() / "Images" / "Lamps"));
            // A new handler is armed for the second press, because each WhenModal answers one
            // dialog.
            WhenModal<TFOkDialog>([](TFOkDialog& sure) { sure.YesButton()->click(); });
            dialog.unitSets.deleteButton->click();
            QVERIFY(dialog.unitSets.sets->Names().empty());
            // With the only set gone nothing is selected, so the delete button turns off.
            QVERIFY(!dialog.unitSets.deleteButton->isEnabled());
            dialog.reject();
        });
        // The folder stays deleted even though the setup dialog was cancelled.
        QVERIFY(!std::filesystem::exists(Dir() / "Images" / "Lamps"));
    }

    void cloneProposesANameAndRefusesATakenOne() {
        MakeSet(ImageSetKind::Unit, "Lamps");
        MakeSet(ImageSetKind::Unit, "Lamps_1");
        OpenMapFromMenu();
        QString proposed;
        QString refused;
        Setup([&](TFormMapSetup& dialog) {
            ShowTab(dialog, TFormMapSetup::UnitSetsTab);
            ClickSet(*dialog.unitSets.sets, "Lamps");
            QVERIFY(dialog.unitSets.cloneItem->isEnabled());
            // The handlers are nested because each dialog opens only when the previous one's
            // button is pressed: OK on the proposed name raises the refusal, and closing the
            // refusal asks again.
            WhenModal<TextDialog>([&](TextDialog& ask) {
                proposed = ask.Edit()->text();
                WhenModal<MessageDialog>([&](MessageDialog& box) {
                    refused = box.findChild<QLabel*>()->text();
                    WhenModal<TextDialog>([](TextDialog& again) {
                        again.Edit()->selectAll();
                        // Spaces around the typed name are dropped: "  Lamps_2 " becomes the set
                        // "Lamps_2".
                        QTest::keyClicks(again.Edit(), "  Lamps_2 ");
                        again.OkButton()->click();
                    });
                    box.Button()->click();
                });
                ask.OkButton()->click();
            });
            dialog.unitSets.cloneItem->trigger();
            QCOMPARE(Listed(*dialog.unitSets.sets),
                     (std::vector<std::string>{"Lamps", "Lamps_1", "Lamps_2"}));
            dialog.reject();
        });
        // The proposed name is "Lamps_1", and the refusal shows that it is already taken.
        QCOMPARE(proposed, QString("Lamps_1"));
        QCOMPARE(refused, QString("Набор уже существует..."));
        QVERIFY(std::filesystem::exists(Dir() / "Images" / "Lamps_2" / "images.ini"));
        // The clone copies the source set's picture files, Lamps0.png among them.
        QVERIFY(std::filesystem::exists(Dir() / "Images" / "Lamps_2" / "Lamps0.png"));
    }

    void propertiesSetLocationAndStandardPictures() {
        MakeSet(ImageSetKind::Unit, "Lamps");
        OpenMapFromMenu();
        MAP_OBJECT& unit = Place(61, {50, 50});
        unit.imageSetName = "Lamps";
        QVERIFY(Map().Objects().AttachImageSet(unit));
        // A right-click on the single unit makes it the clicked unit, and that turns the
        // properties item on.
        RightClick(Inside(unit));
        QVERIFY(Map().propertiesItem->isEnabled());
        WhenModal<TFormMapObjProp>([](TFormMapObjProp& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Свойства БУС"));
            QCOMPARE(dialog.Sets()->SelectedName(), std::string("Lamps"));
            QVERIFY(dialog.Sets()->Preview(3)->isVisible());
            Type(dialog.LocationEdit(), "ул. Мира, 5");
            // The default button detaches the set: afterwards the unit has no set name, no
            // attached set, and shows the built-in unknown picture.
            dialog.DefaultButton()->click();
            dialog.OkButton()->click();
        });
        Pick(Map().unitMenu, Map().propertiesItem);
        QCOMPARE(unit.location, std::string("ул. Мира, 5"));
        QVERIFY(unit.imageSetName.empty());
        QVERIFY(Shown(unit) == BuiltinPicture::BusUnknown);
        QVERIFY(static_cast<const MapPictureItem&>(*unit.icon).Shown().set == nullptr);
        QVERIFY(
            static_cast<const MapPictureItem&>(*unit.icon).Hint().starts_with("БУС: ул. Мира, 5"));
        QVERIFY(Map().Modified());
        QVERIFY(Settings()->KeyExists("FormMapObjProp", "Left"));
    }

    void imageSetChoiceGoesToEverySelectedUnit() {
        MakeSet(ImageSetKind::Unit, "Lamps");
        OpenMapFromMenu();
        Place(1, {20, 20});
        Place(2, {60, 20});
        Place(3, {100, 20});
        // The Shift-clicks select units 1 and 2; unit 3 is never selected and must keep no set.
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, Inside(*UnitOf(1)));
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, Inside(*UnitOf(2)));
        RightClick(Inside(*UnitOf(2)));
        QVERIFY(Map().unitImageSetItem->isVisible());
        // With two units selected the properties item is off, while the image-set item stays
        // visible.
        QVERIFY(!Map().propertiesItem->isEnabled());
        WhenModal<TFormSelIml>([](TFormSelIml& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Выбор набора картинок БУС"));
            QVERIFY(dialog.ChosenName().empty());
            ClickSet(*dialog.Sets(), "Lamps");
            dialog.OkButton()->click();
        });
        Pick(Map().unitMenu, Map().unitImageSetItem);
        QCOMPARE(UnitOf(1)->imageSetName, std::string("Lamps"));
        QCOMPARE(UnitOf(2)->imageSetName, std::string("Lamps"));
        QVERIFY(UnitOf(3)->imageSetName.empty());
        // Selected units show image 3 of their set.
        const PictureChoice shown = static_cast<const MapPictureItem&>(*UnitOf(1)->icon).Shown();
        QVERIFY(shown.set != nullptr);
        QCOMPARE(shown.index, std::size_t{3});
        QVERIFY(Settings()->KeyExists("FormSelIml", "Left"));
    }

    void stationImageSetChoice() {
        MakeSet(ImageSetKind::Station, "Masts");
        OpenMapFromMenu();
        window_->AddStationToMap(kGateway);
        BS_OBJECT& station = *Map().Objects().FindStation(kGateway);
        // ClickedStation confirms that the right-click at this point landed on the station that
        // was just added.
        RightClick(ViewPoint({12, 12}));
        QCOMPARE(Map().ClickedStation(), &station);
        WhenModal<TFormSelImlBs>([](TFormSelImlBs& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Выбор набора картинок БС"));
            ClickSet(*dialog.Sets(), "Masts");
            QVERIFY(dialog.Sets()->Preview(1)->isVisible());
            dialog.OkButton()->click();
        });
        Pick(Map().stationMenu, Map().stationImageSetItem);
        QCOMPARE(station.imageSetName, std::string("Masts"));
        QVERIFY(station.imageSet != nullptr);
        QVERIFY(Map().Modified());
    }

    void scheduleOpensTheEditorWithTheSelectedUnits() {
        OpenMain();
        // The uplinks put units 71 and 72 into the registry; 73 gets none, so the registry does
        // not know it.
        Uplink(71, {0x02, 0xC8});
        Uplink(72, {0x02, 0xC8});
        OpenMapFromMenu();
        Place(71, {20, 20});
        Place(72, {60, 20});
        Place(73, {100, 20});  // not in the registry
        for (std::uint32_t serial : {71u, 72u, 73u}) {
            QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              Inside(*UnitOf(serial)));
        }
        RightClick(Inside(*UnitOf(72)));
        Pick(Map().unitMenu, Map().scheduleItem);
        views::FORM_CALENDAR_LIST& editors = *window_->ScheduleEditors();
        // One editor is opened for the selection, and it edits only the two units the registry
        // knows.
        QCOMPARE(editors.Count(), std::size_t{1});
        views::TFormCalendar* editor =
            editors.FindEditor(*window_->Core()->registry.FindByDevEUI(UnitOf(72)->devEui));
        QVERIFY(editor != nullptr);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->Editing().SelectedUnits(), std::size_t{2});

        // A unit the registry does not know has no schedule to open.
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, ViewPoint({300, 300}));
        RightClick(Inside(*UnitOf(73)));
        QString shown;
        WhenModal<MessageDialog>([&shown](MessageDialog& box) {
            shown = box.findChild<QLabel*>()->text();
            // The box is closed with reject, since only its text matters here.
            box.reject();
        });
        Pick(Map().unitMenu, Map().scheduleItem);
        QCOMPARE(shown, "БУС " + QString::fromStdString(DevEuiOf(73)) + " сейчас недоступен ...");
        // No editor is added for the unknown unit.
        QCOMPARE(editors.Count(), std::size_t{1});
        // The editor is a window that stays open on its own, so it is closed here.
        editor->close();
    }
};

// QTEST_MAIN builds main() to run the slots, and the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(MapSetupTest)
#include "MapSetupTest.moc"
