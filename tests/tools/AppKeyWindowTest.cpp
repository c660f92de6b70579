// The key generator window, offscreen: what it opens with, what typing and "Создать" give,
// the copy buttons, what it keeps when it closes, and a secret that cannot be opened.
//
// The expected AppKeys were computed outside the program with Python's hashlib
// (hashlib.md5(bytes(range(16)) + deveui).hexdigest()) and checked with `openssl md5`.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "app/MainMenus.h"
#include "storage/SecretProtector.h"
#include "storage/Settings.h"
#include "support/TempDir.h"
#include "tools/AppKeyWindow.h"

using namespace nocturna;
using nocturna::testing::TempDir;
using nocturna::tools::TFormAppKey;

namespace {

// 00 01 02 ... 0f, as an older installation might have written it by hand.
constexpr const char* kClearSecret = "009e604a6e419cd6a010ed980eea3d8a";

// Replaces the text through key events rather than setText, so the field's validators and change
// handlers run as they would for a user.
void Retype(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

}  // namespace

// Each slot gets a fresh temporary folder, secret key file and settings store from init, torn down
// in cleanup, so no test sees another's settings or secret.
class AppKeyWindowTest : public QObject {
    Q_OBJECT

  private:
    // The process-wide store opened by OpenSettings; usable only between init and cleanup.
    TFastIniFile& Store() { return *Settings(); }
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<SecretProtector> secrets_;

  private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        // The protector's key file lives in the test's own folder, so sealing done in one test
        // cannot affect another.
        secrets_ = std::make_unique<SecretProtector>(dir_->Path() / "secret.key");
        OpenSettings(dir_->Path(), "Kandela.ini");
    }

    void cleanup() {
        // Teardown runs in the reverse order of init: settings, then protector, then the folder
        // both live in.
        CloseSettings();
        secrets_.reset();
        dir_.reset();
    }

    void opensWithThePrefixAndTheLastSerial() {
        // OUI1 0x1A is shown as "1A", OUI4 0x1FF shows only its low byte "FF", and the two middle
        // fields show 02 and 03 even though nothing was written for them.
        Store().WriteInteger("SETUP", "OUI1", 0x1A);
        Store().WriteInteger("SETUP", "OUI4", 0x1FF);
        Store().WriteInteger("FormAppKey", "SerNum", 4711);
        TFormAppKey window(nullptr, Store(), *secrets_);
        QCOMPARE(window.windowTitle(), QString("Создание ключа приложения"));
        QCOMPARE(window.OrganisationEdit(0)->text(), QString("1A"));
        QCOMPARE(window.OrganisationEdit(1)->text(), QString("02"));
        QCOMPARE(window.OrganisationEdit(2)->text(), QString("03"));
        QCOMPARE(window.OrganisationEdit(3)->text(), QString("FF"));
        QCOMPARE(window.OrganisationEdit(0)->toolTip(),
                 QString("Введите значение в HEX виде 00...FF"));
        QCOMPARE(window.SerialEdit()->text(), QString("4711"));
        QVERIFY(window.DevEuiEdit()->text().isEmpty());
        // Opening the window alone makes no secret.
        QVERIFY(!Store().KeyExists("SETUP", "DevKeySecret"));
    }

    // An empty settings file gives the defaults that the first data row below also relies on.
    void aFreshSettingsFileStartsAtSerialOne() {
        TFormAppKey window(nullptr, Store(), *secrets_);
        QCOMPARE(window.SerialEdit()->text(), QString("1"));
        QCOMPARE(window.OrganisationEdit(0)->text(), QString("01"));
        QCOMPARE(window.OrganisationEdit(3)->text(), QString("00"));
    }

    // Each row pairs typed input with the serial shown afterwards and the expected DevEui and
    // AppKey; the DevEui is the four prefix bytes followed by the serial as four big-endian bytes,
    // printed in lowercase hex.
    void createMakesTheKeysFromWhatWasTyped_data() {
        QTest::addColumn<QStringList>("prefix");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("serialShown");
        QTest::addColumn<QString>("devEui");
        QTest::addColumn<QString>("appKey");
        QTest::newRow("standard prefix, serial 1")
            << QStringList{"01", "02", "03", "00"} << "1"
            << "1"
            << "01 02 03 00 00 00 00 01"
            << "8f 57 f5 40 5e 02 cd 68 d3 eb b4 b9 c6 91 76 dd";
        // Only the leading digits count: "12ab" is read as 12, shown back as "12", and gives the
        // serial bytes 00 00 00 0c.
        QTest::newRow("12ab is 12") << QStringList{"01", "02", "03", "00"} << "12ab"
                                    << "12"
                                    << "01 02 03 00 00 00 00 0c"
                                    << "51 5e da 31 bc 3b d6 7b ff 70 17 c9 69 5e cb c9";
        // 12345 is 0x3039, hence the final bytes 00 00 30 39.
        QTest::newRow("other prefix, serial 12345")
            << QStringList{"1a", "02", "03", "ff"} << "12345"
            << "12345"
            << "1a 02 03 ff 00 00 30 39"
            << "f2 d9 1f 92 c8 26 fa e7 3c ba ab ef 7b 8b 76 34";
    }

    void createMakesTheKeysFromWhatWasTyped() {
        QFETCH(QStringList, prefix);
        QFETCH(QString, serial);
        QFETCH(QString, serialShown);
        QFETCH(QString, devEui);
        QFETCH(QString, appKey);
        // A known clear secret is stored first so that the AppKey is fixed and can be compared
        // with the expected values.
        Store().WriteString("SETUP", "DevKeySecret", kClearSecret);
        TFormAppKey window(nullptr, Store(), *secrets_);
        window.show();
        // Waiting until the window is exposed ensures the key and mouse events reach a shown
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 4; ++i) {
            Retype(window.OrganisationEdit(static_cast<std::size_t>(i)), prefix[i]);
        }
        Retype(window.SerialEdit(), serial);
        QTest::mouseClick(window.CreateButton(), Qt::LeftButton);
        QCOMPARE(window.SerialEdit()->text(), serialShown);
        QCOMPARE(window.DevEuiEdit()->text(), devEui);
        QCOMPARE(window.AppKeyEdit()->text(), appKey);
        // A hidden error label marks a successful Create.
        QVERIFY(window.ErrorLabel()->isHidden());
        // The secret found in clear is now sealed.
        QVERIFY(SecretProtector::IsProtected(Store().ReadString("SETUP", "DevKeySecret", "")));
    }

    void copyButtonsPutTheFieldsOnTheClipboard() {
        Store().WriteString("SETUP", "DevKeySecret", kClearSecret);
        TFormAppKey window(nullptr, Store(), *secrets_);
        window.show();
        // Nothing is typed, so the defaults (serial 1) reproduce the first data row's DevEui and
        // AppKey.
        QTest::mouseClick(window.CreateButton(), Qt::LeftButton);
        QTest::mouseClick(window.CopyDevEuiButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("01 02 03 00 00 00 00 01"));
        QTest::mouseClick(window.CopyAppKeyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("8f 57 f5 40 5e 02 cd 68 d3 eb b4 b9 c6 91 76 dd"));
    }

    // With no secret stored, Create makes a new one; the key must differ from the one the clear
    // test secret gives, yet stay the same after a reload.
    void firstCreateMakesASecretThatLasts() {
        QString firstKey;
        {
            TFormAppKey window(nullptr, Store(), *secrets_);
            window.show();
            QTest::mouseClick(window.CreateButton(), Qt::LeftButton);
            firstKey = window.AppKeyEdit()->text();
            // 16 bytes of two hex digits each, plus 15 separating spaces: 48 - 1 = 47 characters.
            QCOMPARE(firstKey.size(), 16 * 3 - 1);
            // Different from the key the clear test secret gives for the same default DevEui,
            // which shows a new secret was made.
            QVERIFY(firstKey != "8f 57 f5 40 5e 02 cd 68 d3 eb b4 b9 c6 91 76 dd");
        }
        const std::string stored = Store().ReadString("SETUP", "DevKeySecret", "");
        QVERIFY(SecretProtector::IsProtected(stored));
        // Closed and reopened, as after a restart of the program.
        CloseSettings();
        // Reopening from disk shows the sealed secret was written to the file, not only held in
        // memory.
        OpenSettings(dir_->Path(), "Kandela.ini");
        TFormAppKey again(nullptr, Store(), *secrets_);
        again.show();
        QTest::mouseClick(again.CreateButton(), Qt::LeftButton);
        QCOMPARE(again.AppKeyEdit()->text(), firstKey);
        // The stored value is unchanged, so the second Create reused the secret rather than making
        // another.
        QCOMPARE(Store().ReadString("SETUP", "DevKeySecret", ""), stored);
    }

    void closeKeepsTheSerial() {
        {
            TFormAppKey window(nullptr, Store(), *secrets_);
            window.show();
            // The trailing x is dropped, and 3000000000, above the signed 32-bit maximum of
            // 2147483647, must still come back whole after the window closes.
            Retype(window.SerialEdit(), "3000000000x");
            QTest::mouseClick(window.CloseButton(), Qt::LeftButton);
            QVERIFY(!window.isVisible());
        }
        TFormAppKey again(nullptr, Store(), *secrets_);
        QCOMPARE(again.SerialEdit()->text(), QString("3000000000"));
        // Closing also saves the window's position under its own section.
        QVERIFY(Store().KeyExists("FormAppKey", "Left"));
    }

    void aSecretThatCannotBeOpenedLeavesTheAppKeyEmpty() {
        // A stored value that the protector cannot open.
        Store().WriteString("SETUP", "DevKeySecret", "nocturna:1:AAAA");
        TFormAppKey window(nullptr, Store(), *secrets_);
        window.show();
        QTest::mouseClick(window.CreateButton(), Qt::LeftButton);
        // The DevEui is still built from the defaults; only the AppKey, which needs the secret,
        // stays empty.
        QCOMPARE(window.DevEuiEdit()->text(), QString("01 02 03 00 00 00 00 01"));
        QVERIFY(window.AppKeyEdit()->text().isEmpty());
        QVERIFY(!window.ErrorLabel()->isHidden());
        QVERIFY(window.ErrorLabel()->text().startsWith("Секрет ключей устройств"));
        // The value that could not be opened is left in place rather than replaced by a new
        // secret.
        QCOMPARE(Store().ReadString("SETUP", "DevKeySecret", ""), std::string("nocturna:1:AAAA"));
    }

    void everyCreateFailsWhileTheSecretCannotBeSaved() {
        // The settings file's folder disappears under the open store.
        CloseSettings();
        const std::filesystem::path folder = dir_->Path() / "settings";
        std::filesystem::create_directories(folder);
        OpenSettings(folder, "Kandela.ini");
        // Removing the folder while the store is open makes every later save fail.
        std::filesystem::remove_all(folder);
        TFormAppKey window(nullptr, Store(), *secrets_);
        window.show();
        // Each of three clicks must fail the same way, so a secret that could not be saved is
        // never put to use on a later click.
        for (int click = 1; click <= 3; ++click) {
            QTest::mouseClick(window.CreateButton(), Qt::LeftButton);
            QCOMPARE(window.DevEuiEdit()->text(), QString("01 02 03 00 00 00 00 01"));
            QVERIFY2(window.AppKeyEdit()->text().isEmpty(), qPrintable(QString::number(click)));
            QVERIFY(!window.ErrorLabel()->isHidden());
            QCOMPARE(window.ErrorLabel()->text(),
                     QString("Секрет ключей устройств не удалось записать в файл настроек"));
        }
        // Once the file can be written the secret is made, kept and used.
        std::filesystem::create_directories(folder);
        QTest::mouseClick(window.CreateButton(), Qt::LeftButton);
        QCOMPARE(window.AppKeyEdit()->text().size(), 16 * 3 - 1);
        QVERIFY(window.ErrorLabel()->isHidden());
        const std::string onDisk = testing::ReadBytes(folder / "Kandela.ini");
        // On failure the file content is shown as the message, so the test output reveals what was
        // written.
        QVERIFY2(onDisk.find("DevKeySecret=nocturna:1:") != std::string::npos, onDisk.c_str());
    }

    void theMainMenuOffersTheWindow() {
        QMainWindow main;
        // The last argument is left empty; only the menu item's text and enabled state are
        // checked.
        app::MainMenus menus(main, &main, {});
        QCOMPARE(menus.createKey->text(), QString("Создать ключ ..."));
        QVERIFY(menus.createKey->isEnabled());
    }
};

// QTEST_MAIN creates the application object that the windows and the clipboard need, then runs
// every private slot.
QTEST_MAIN(AppKeyWindowTest)
#include "AppKeyWindowTest.moc"
