// The map window's files when something goes wrong: a map or links file that cannot be
// written is reported with its reason and the window keeps the map (closing is cancelled),
// and a background picture that cannot be read, or is larger than Qt reads by default, keeps
// its place in the map file.

#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QtTest>

#include <filesystem>

#include "AppTestSupport.h"
#include "MapTestFixture.h"
#include "app/DebugPanel.h"
#include "storage/Settings.h"
#include "support/TempDir.h"
#include "ui/MessageDialog.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::DevEuiOf;
using nocturna::testing::MapTestFixture;
using nocturna::testing::WhenModal;

namespace {

QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The next message box's text, after which it is closed; `seen` tells that it came.
void ReadMessage(QString& text, bool& seen) {
    WhenModal<MessageDialog>([&text, &seen](MessageDialog& box) {
        seen = true;
        for (QLabel* label : box.findChildren<QLabel*>()) {
            text += label->text();
        }
        box.Button()->click();
    });
}

void WhenFileChosen(const std::filesystem::path& file) {
    WhenModal<QFileDialog>([file](QFileDialog& dialog) {
        dialog.selectFile(Q(file));
        static_cast<QDialog&>(dialog).accept();
    });
}

}  // namespace

class MapFilesTest : public QObject, public MapTestFixture {
    Q_OBJECT

  private:
    // The map "street.map" in its own folder, opened at the start.
    std::filesystem::path OpenMapInFolder(const std::string& picture = "") {
        const std::filesystem::path folder = Dir() / "maps";
        std::filesystem::create_directories(folder);
        const std::filesystem::path map = folder / "street.map";
        WriteMap(map, "Улица", picture);
        Preset([&](TFastIniFile& store) {
            store.WriteString("SETUP", "Map", map.string());
            store.WriteBool("SETUP", "DebugPanel", true);
        });
        OpenMapFromMenu();
        return map;
    }

    QString DebugText() { return window_->Debug()->Lines().join('\n'); }

  private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void aFailedSaveAtClosingSaysWhyAndKeepsTheWindow() {
        const std::filesystem::path map = OpenMapInFolder();
        std::filesystem::remove_all(map.parent_path());
        Place(3, {10, 10});

        QString shown;
        bool told = false;
        WhenModal<UnsavedMapDialog>([&](UnsavedMapDialog& dialog) {
            ReadMessage(shown, told);
            dialog.SaveButton()->click();
        });
        QVERIFY(!Map().close());
        QVERIFY(told);
        QVERIFY2(shown.contains("Карта не сохранена") && shown.contains(Q(map)) &&
                     shown.contains(Q(std::generic_category().message(ENOENT))),
                 qPrintable(shown));
        QVERIFY(window_->MapWindow() != nullptr);
        QVERIFY(Map().Modified());
        QCOMPARE(Map().MapPath(), map);

        // "Сохранить карту ..." says it as well.
        shown.clear();
        told = false;
        ReadMessage(shown, told);
        Map().saveMapItem->trigger();
        QVERIFY(told);
        QVERIFY(shown.contains(Q(map)));

        // With its folder back the map is saved and the window closes.
        std::filesystem::create_directories(map.parent_path());
        WhenModal<UnsavedMapDialog>([](UnsavedMapDialog& dialog) { dialog.SaveButton()->click(); });
        QVERIFY(Map().close());
        const TFastIniFile saved(map);
        QCOMPARE(saved.ReadString("OBJ1", "EUI", ""), DevEuiOf(3));
    }

    void saveAsToAFolderThatIsGoneKeepsTheMapPath() {
        const std::filesystem::path map = OpenMapInFolder();
        const std::filesystem::path elsewhere = Dir() / "gone" / "copy.map";
        QString shown;
        bool told = false;
        WhenFileChosen(elsewhere);
        ReadMessage(shown, told);
        QCOMPARE(Map().SaveMapAs(), TFormMap::SaveOutcome::Failed);
        QVERIFY(told);
        QVERIFY2(shown.contains(Q(elsewhere)), qPrintable(shown));
        QCOMPARE(Map().MapPath(), map);
    }

    void aLinksFileThatCannotBeWrittenIsReported() {
        OpenMapInFolder();
        Map().showLinksItem->trigger();
        const std::filesystem::path links = Dir() / "gone" / "street.links";
        QString shown;
        bool told = false;
        WhenFileChosen(links);
        ReadMessage(shown, told);
        Map().saveLinksItem->trigger();
        QVERIFY(told);
        QVERIFY2(shown.contains("Связи не сохранены") && shown.contains(Q(links)),
                 qPrintable(shown));
        QVERIFY(!std::filesystem::exists(links));
    }

    // Qt reads nothing above 128 MB by default: a 6000 x 6000 plan needs 144 MB.
    void aLargePlanIsShown() {
        const std::filesystem::path plan = Picture(6000, 6000);
        OpenMapInFolder(plan.string());
        QCOMPARE(Map().Background()->pixmap().size(), QSize(6000, 6000));
        QCOMPARE(Map().Setup().picture, plan.string());
    }

    void anUnreadablePlanKeepsItsPathAndIsReported() {
        const std::filesystem::path plan = Dir() / "plan.png";
        testing::WriteBytes(plan, "\x89PNG\r\n\x1a\n not a picture after all");
        const std::filesystem::path map = OpenMapInFolder(plan.string());
        QVERIFY(Map().Background()->pixmap().isNull());
        QCOMPARE(Map().Setup().picture, plan.string());
        QVERIFY2(DebugText().contains(Q(plan)), qPrintable(DebugText()));

        // Saved with the path, whatever else changed.
        Place(4, {30, 30});
        QVERIFY(Map().SaveMapTo(map));
        QCOMPARE(TFastIniFile(map).ReadString("SETUP", "Picture", ""), plan.string());

        // Chosen in the setup dialog, it is reported at once.
        const std::filesystem::path other = Dir() / "other.png";
        testing::WriteBytes(other, "GIF89a?");
        MapSetupValues values = Map().SetupValues();
        values.background = other.string();
        QString shown;
        bool told = false;
        ReadMessage(shown, told);
        Map().ApplySetup(values);
        QVERIFY(told);
        QVERIFY2(shown.contains(Q(other)), qPrintable(shown));
        QCOMPARE(Map().Setup().picture, other.string());
    }
};

QTEST_MAIN(MapFilesTest)
#include "MapFilesTest.moc"
