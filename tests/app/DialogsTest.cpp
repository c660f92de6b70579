// The small dialogs and the windows of their own, each on a private settings store: what
// they open with, what their controls do, and what they write back.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "AppTestSupport.h"
#include "ModalAnswers.h"
#include "app/AboutDialog.h"
#include "app/ModeSetGrid.h"
#include "app/ModeSetWindow.h"
#include "app/MqttLogWindow.h"
#include "app/PeriodDialog.h"
#include "app/QtTranslations.h"
#include "app/SetupWindow.h"
#include "app/TextViewWindow.h"
#include "device/LinkSettings.h"
#include "storage/Cp1251.h"
#include "storage/Limitations.h"
#include "storage/ManualClock.h"
#include "storage/SecretProtector.h"
#include "storage/Settings.h"
#include "support/TempDir.h"
#include "ui/ConfirmDialog.h"
#include "ui/FormPlacement.h"
#include "ui/MessageDialog.h"
#include "ui/ModeDialog.h"
#include "ui/NumberDialog.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"
#include "ui/TextDialog.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::TempDir;

// Registers ModeOption and ModeChoice as metatypes, so the data tables below can use them as QTest
// column types and QFETCH can read them back.
Q_DECLARE_METATYPE(ModeOption)
Q_DECLARE_METATYPE(ModeChoice)

class DialogsTest : public QObject {
    Q_OBJECT

  private:
    // Dereferences the store that init opens for each test, so it is only usable between init and
    // cleanup.
    TFastIniFile& Store() { return *Settings(); }
    // Reads with the default "<missing>", so a check can tell a key that was never written apart
    // from one written as an empty string.
    std::string Stored(std::string_view section, std::string_view key) {
        return Store().ReadString(section, key, "<missing>");
    }

    // Each test gets a fresh directory holding the settings file, the key file and any profile
    // file. cleanup closes the store before resetting this, so the file is no longer held open
    // when the directory goes.
    std::unique_ptr<TempDir> dir_;

    // Writes the store to disk and tells whether the file holds the text in clear.
    bool CloseAndReopenHolds(const std::string& text) {
        // Closing first flushes the store to disk, so the raw bytes read next include everything
        // written so far. Reopening afterwards lets the test go on reading values through Store().
        CloseSettings();
        const std::string bytes = testing::ReadBytes(dir_->Path() / "Kandela.ini");
        OpenSettings(dir_->Path(), "Kandela.ini");
        // The search runs on the raw file bytes, so it finds the text only if it was written in
        // clear.
        return bytes.find(text) != std::string::npos;
    }

  private slots:
    // Every test starts on an empty store in a new directory, so values one test writes never
    // reach another.
    void init() {
        dir_ = std::make_unique<TempDir>();
        OpenSettings(dir_->Path(), "Kandela.ini");
    }

    void cleanup() {
        // Runs while the store is still open, before the store and the directory are dropped.
        nocturna::testing::ExpectModalsAnswered();
        CloseSettings();
        dir_.reset();
    }

    // The groups column holds one character per group in the order dimming, time, photosensor: its
    // letter when that group is shown, '-' when hidden. With no report the dialog opens on
    // Schedule with all three hidden, even for mode 2. Mode 2 picks Off when dimming is 0 and On
    // when it is 200.
    void modeDialogOpensOnTheReportedMode_data() {
        QTest::addColumn<bool>("received");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("dimming");
        QTest::addColumn<ModeOption>("option");
        QTest::addColumn<QString>("groups");  // dimming, time, photosensor shown
        QTest::newRow("not received") << false << 2 << 200 << ModeOption::Schedule << "---";
        QTest::newRow("schedule") << true << 0 << 200 << ModeOption::Schedule << "---";
        QTest::newRow("photosensor") << true << 1 << 0 << ModeOption::Photosensor << "DTP";
        QTest::newRow("manual, dimmed to 0") << true << 2 << 0 << ModeOption::Off << "-T-";
        QTest::newRow("manual, dimming 200") << true << 2 << 200 << ModeOption::On << "DT-";
    }

    void modeDialogOpensOnTheReportedMode() {
        QFETCH(bool, received);
        QFETCH(int, mode);
        QFETCH(int, dimming);
        QFETCH(ModeOption, option);
        QFETCH(QString, groups);
        // std::nullopt stands for "no mode reported yet"; otherwise the reported mode number goes
        // in.
        ModeDialog dialog(nullptr, received ? std::optional<std::int32_t>(mode) : std::nullopt,
                          static_cast<std::uint8_t>(dimming));
        QCOMPARE(dialog.Selection(), std::optional<ModeOption>(option));
        // Builds the string in the same D, T, P order as the data column, so a single compare
        // covers all three groups.
        const QString shown = QString(dialog.DimmingGroup()->isHidden() ? "-" : "D") +
                              (dialog.TimeGroup()->isHidden() ? "-" : "T") +
                              (dialog.PhotoGroup()->isHidden() ? "-" : "P");
        QCOMPARE(shown, groups);
    }

    // Each row sets the four boxes and gives the expected ModeChoice. The minutes box ends up in
    // seconds: 10 gives 600 and 5 gives 300. On with dimming "0" gives 255, and Off gives 0
    // dimming and 0 time. In the lenient row, "300x" reads as 300 and keeps its low byte 44 (300 −
    // 256), "abc" reads as 0, "7 " as 7, and "-1" gives 255.
    void modeDialogResult_data() {
        QTest::addColumn<ModeOption>("option");
        QTest::addColumn<QStringList>("boxes");  // dimming, minutes, on, off
        QTest::addColumn<ModeChoice>("choice");
        QTest::newRow("on with dimming 0")
            << ModeOption::On << QStringList{"0", "10", "1", "2"} << ModeChoice{2, 255, 600, 1, 2};
        QTest::newRow("off") << ModeOption::Off << QStringList{"200", "0", "1", "2"}
                             << ModeChoice{2, 0, 0, 1, 2};
        QTest::newRow("photosensor")
            << ModeOption::Photosensor << QStringList{"100", "0", "10", "40"}
            << ModeChoice{1, 100, 0, 10, 40};
        QTest::newRow("lenient numbers, low byte")
            << ModeOption::On << QStringList{"300x", "abc", "7 ", "-1"}
            << ModeChoice{2, 44, 0, 7, 255};
        QTest::newRow("schedule") << ModeOption::Schedule << QStringList{"5", "5", "5", "5"}
                                  << ModeChoice{0, 5, 300, 5, 5};
    }

    void modeDialogResult() {
        QFETCH(ModeOption, option);
        QFETCH(QStringList, boxes);
        QFETCH(ModeChoice, choice);
        // No reported mode here; Select sets the option directly so only the typed boxes decide
        // the result.
        ModeDialog dialog(nullptr, std::nullopt, 0);
        dialog.Select(option);
        dialog.DimmingEdit()->setText(boxes[0]);
        dialog.TimeEdit()->setText(boxes[1]);
        dialog.LevelOnEdit()->setText(boxes[2]);
        dialog.LevelOffEdit()->setText(boxes[3]);
        QCOMPARE(dialog.Choice(), choice);
    }

    void modeDialogRemembersItsNumbersEvenWhenCancelled() {
        // With nothing stored, the dimming box opens on 255 even though the dimming argument is 0.
        QCOMPARE(ModeDialog(nullptr, std::nullopt, 0).DimmingEdit()->text(), QString("255"));
        ModeDialog dialog(nullptr, std::nullopt, 0);
        dialog.DimmingEdit()->setText("77");
        // Only the leading number of "15 min" is kept, as the stored "15" below shows.
        dialog.TimeEdit()->setText("15 min");
        // Cancelling still writes the boxes back to the FormMode section, including the level box
        // the test never touched. The next dialog then opens on the remembered 15.
        dialog.reject();
        QCOMPARE(Stored("FormMode", "Dimm"), std::string("77"));
        QCOMPARE(Stored("FormMode", "Time"), std::string("15"));
        QCOMPARE(Stored("FormMode", "LevelOn"), std::string("118"));
        QCOMPARE(ModeDialog(nullptr, std::nullopt, 0).TimeEdit()->text(), QString("15"));
    }

    // Rows trace the limits applied on accept. A procent of 300 keeps its low byte 44, and 95 is
    // cut to 90. A period of 29 falls back to 1800 while 30 is kept as is. Text that is not a
    // number gives period 1800 and procent 0.
    void periodDialogAppliesItsLimits_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("procent");
        QTest::addColumn<int>("busPeriod");
        QTest::addColumn<int>("busProcent");
        QTest::newRow("300 percent") << "1800"
                                     << "300" << 1800 << 44;
        QTest::newRow("95 percent") << "600"
                                    << "95" << 600 << 90;
        QTest::newRow("period below 30") << "29"
                                         << "5" << 1800 << 5;
        QTest::newRow("period 30") << "30"
                                   << "0" << 30 << 0;
        QTest::newRow("not numbers") << "abc"
                                     << "x" << 1800 << 0;
    }

    void periodDialogAppliesItsLimits() {
        QFETCH(QString, period);
        QFETCH(QString, procent);
        QFETCH(int, busPeriod);
        QFETCH(int, busProcent);
        LinkSettings settings;
        settings.busPeriod = 900;
        settings.busProcent = 10;
        // The dialog fills its boxes from the settings passed in (900 shows as "900"), and accept
        // writes the edited values back into that same object.
        PeriodDialog dialog(nullptr, settings);
        QCOMPARE(dialog.PeriodEdit()->text(), QString("900"));
        QVERIFY(!dialog.EnableBox()->isChecked());
        dialog.PeriodEdit()->setText(period);
        dialog.ProcentEdit()->setText(procent);
        // Ticking the box before accept is what makes busPeriodEnable true afterwards.
        dialog.EnableBox()->setChecked(true);
        dialog.accept();
        QCOMPARE(settings.busPeriod, busPeriod);
        QCOMPARE(settings.busProcent, busProcent);
        QVERIFY(settings.busPeriodEnable);
    }

    void periodDialogExclusionList() {
        // Exclusions are kept as numbered keys. A leading minus marks a serial that is in the list
        // but not ticked, so "-7" opens as {7, false} and "12" as {12, true}.
        Store().WriteString("PeriodExclude", "0", "-7");
        Store().WriteString("PeriodExclude", "1", "12");
        LinkSettings settings;
        {
            PeriodDialog dialog(nullptr, settings);
            QCOMPARE(dialog.Exclusions(), (std::vector<PeriodExclusion>{{7, false}, {12, true}}));
            // Adding a serial that is already listed returns false and makes the existing item
            // current instead of adding a second copy.
            QVERIFY(!dialog.AddSerial(7));
            QCOMPARE(dialog.List()->currentItem()->text(), QString("7"));
            dialog.List()->item(0)->setCheckState(Qt::Unchecked);
            // Cancelling leaves the stored list as it was.
            dialog.reject();
        }
        QCOMPARE(Stored("PeriodExclude", "0"), std::string("-7"));
        QCOMPARE(settings.busPeriod, 1800);

        PeriodDialog dialog(nullptr, settings);
        // Serial 5 is new, so it is added and sorts first: the list becomes 5, 7, 12.
        QVERIFY(dialog.AddSerial(5));
        dialog.TickAll(false);
        // After unticking everything, only 5 is ticked again. Row 2 is 12, which RemoveSelected
        // then drops.
        dialog.List()->item(0)->setCheckState(Qt::Checked);  // 5, 7, 12
        dialog.List()->setCurrentRow(2);
        dialog.RemoveSelected();
        // Accept rewrites the list from index 0 in list order: 5 ticked, 7 unticked. Key "2" from
        // the earlier three-item list does not survive.
        dialog.accept();
        QCOMPARE(Stored("PeriodExclude", "0"), std::string("5"));
        QCOMPARE(Stored("PeriodExclude", "1"), std::string("-7"));
        QCOMPARE(Stored("PeriodExclude", "2"), std::string("<missing>"));
    }

    // The exclusions are serial numbers and sort as numbers: 7, 12, 100, also after the
    // operator adds one with the "+" button.
    void periodExclusionsSortAsNumbers() {
        // Stored out of order on purpose. A string sort would give "100", "12", "7"; the dialog
        // shows 7, 12, 100.
        Store().WriteString("PeriodExclude", "0", "100");
        Store().WriteString("PeriodExclude", "1", "12");
        Store().WriteString("PeriodExclude", "2", "-7");
        LinkSettings settings;
        PeriodDialog dialog(nullptr, settings);
        // The dialog must be shown so that the "+" button's modal number dialog opens over it and
        // the handler below can answer it.
        dialog.show();
        QCOMPARE(dialog.Exclusions(),
                 (std::vector<PeriodExclusion>{{7, false}, {12, true}, {100, true}}));
        // Registers an answer for the next NumberDialog that opens. Ctrl+A selects the prefilled
        // number, so typing replaces it with 50 instead of appending.
        testing::WhenModal<NumberDialog>([](NumberDialog& asked) {
            QCOMPARE(asked.windowTitle(), QString("Поиск БУС"));
            QTest::keyClick(asked.Edit(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(asked.Edit(), "50");
            QTest::mouseClick(asked.OkButton(), Qt::LeftButton);
        });
        QToolButton* add = nullptr;
        // The add button is found by its tooltip. If several buttons match, the last one found is
        // used.
        for (QToolButton* button : dialog.findChildren<QToolButton*>()) {
            if (button->toolTip() == "Добавить в список исключений") {
                add = button;
            }
        }
        QVERIFY(add != nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(dialog.Exclusions(),
                 (std::vector<PeriodExclusion>{{7, false}, {12, true}, {50, true}, {100, true}}));
        // On OK the list is written in sorted order: index 0 "-7", 1 "12", 2 "50", 3 "100".
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(Stored("PeriodExclude", "0"), std::string("-7"));
        QCOMPARE(Stored("PeriodExclude", "2"), std::string("50"));
        QCOMPARE(Stored("PeriodExclude", "3"), std::string("100"));
    }

    void numberDialogArrowsWrapAndTheNumberIsRemembered() {
        // Stores 0 as the remembered number, so the dialog opens on "0" and the arrows can be
        // checked at the lower edge.
        Store().WriteString("FormBusSerNum", "Num", "0");
        NumberDialog dialog(nullptr, "");
        QCOMPARE(dialog.windowTitle(), QString("Номер БУС"));
        QCOMPARE(dialog.Edit()->text(), QString("0"));
        // The arrows wrap over the 32-bit unsigned range: down from 0 gives 4294967295, and up
        // from there returns to 0.
        dialog.DownButton()->click();
        QCOMPARE(dialog.Edit()->text(), QString("4294967295"));
        dialog.UpButton()->click();
        QCOMPARE(dialog.Edit()->text(), QString("0"));
        // Only the leading number of the text counts. Up turns 12345 into 12346, and cancelling
        // still stores that number.
        dialog.Edit()->setText("12345 и дальше");
        dialog.UpButton()->click();
        QCOMPARE(dialog.Number(), 12346u);
        dialog.reject();
        QCOMPARE(Stored("FormBusSerNum", "Num"), std::string("12346"));
        // An empty title argument gives the default title; a given title is used as is.
        QCOMPARE(NumberDialog(nullptr, "Поиск БУС").windowTitle(), QString("Поиск БУС"));
    }

    // LeadingUnsigned reads leading digits after blanks and ignores the rest. Values wrap modulo
    // 2^32: 4294967296 gives 0 and -1 gives 4294967295.
    void leadingUnsignedNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("value");
        QTest::newRow("plain") << "12345" << 12345u;
        QTest::newRow("leading blanks and junk") << "  77abc" << 77u;
        QTest::newRow("none") << "abc" << 0u;
        QTest::newRow("largest") << "4294967295" << 4294967295u;
        QTest::newRow("wraps") << "4294967296" << 0u;
        QTest::newRow("negative") << "-1" << 4294967295u;
    }

    void leadingUnsignedNumbers() {
        QFETCH(QString, text);
        QFETCH(uint, value);
        QCOMPARE(LeadingUnsigned(S(text)), value);
    }

    void setupWindowKeepsThePasswordHidden() {
        const SecretProtector secrets(dir_->Path() / "secret.key");
        const LIMITATIONS noProfile(dir_->Path() / "lim.ini");
        // An OUI byte stored as "1" shows as two hex digits, "01".
        Store().WriteString("SETUP", "OUI1", "1");
        {
            TFormSetup setup(nullptr, Store(), secrets, noProfile);
            QCOMPARE(setup.OuiEdit(0)->text(), QString("01"));
            QCOMPARE(setup.PasswordEdit()->echoMode(), QLineEdit::Password);
            // The show-password box switches the echo mode both ways: ticked shows the text,
            // unticked hides it again.
            setup.ShowPasswordBox()->setChecked(true);
            QCOMPARE(setup.PasswordEdit()->echoMode(), QLineEdit::Normal);
            setup.ShowPasswordBox()->setChecked(false);
            QCOMPARE(setup.PasswordEdit()->echoMode(), QLineEdit::Password);
            setup.PasswordEdit()->setText("s3cret-пароль");
            setup.ServerEdit()->setText("broker.local");
            // "1FF" does not fit one byte and is stored as 255. "zz" is not hex and is stored as
            // 0.
            setup.OuiEdit(0)->setText("1FF");
            setup.OuiEdit(1)->setText("zz");
            setup.accept();
        }
        // The file on disk must not contain the password in clear. The stored value is marked as
        // protected and turns back into the full password, Cyrillic part included, with the same
        // key file.
        QVERIFY(!CloseAndReopenHolds("s3cret"));
        const std::string stored = Stored("SETUP", "Password");
        QVERIFY(SecretProtector::IsProtected(stored));
        QCOMPARE(secrets.Unprotect(stored).secret, std::string("s3cret-пароль"));
        QCOMPARE(Stored("SETUP", "Server"), std::string("broker.local"));
        QCOMPARE(Stored("SETUP", "OUI1"), std::string("255"));
        QCOMPARE(Stored("SETUP", "OUI2"), std::string("0"));

        // Shown again, the field holds the password; cancelling writes nothing.
        TFormSetup again(nullptr, Store(), secrets, noProfile);
        // A new window shows the stored password unprotected in the field. Reject leaves the
        // stored server unchanged.
        QCOMPARE(again.PasswordEdit()->text(), QString("s3cret-пароль"));
        again.ServerEdit()->setText("elsewhere");
        again.reject();
        QCOMPARE(Stored("SETUP", "Server"), std::string("broker.local"));
    }

    // The "ssl" box works: clicking it moves the standard port and opens the file fields;
    // OK keeps the choices for the next connection.
    void setupWindowSslBoxAndItsFiles() {
        const SecretProtector secrets(dir_->Path() / "secret.key");
        const LIMITATIONS noProfile(dir_->Path() / "lim.ini");
        TFormSetup setup(nullptr, Store(), secrets, noProfile);
        // The window must be shown and exposed before mouse and key events reach its widgets.
        setup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&setup));
        QVERIFY(setup.SslBox()->isEnabled());
        QCOMPARE(setup.PortEdit()->text(), QString("1883"));
        QVERIFY(!setup.CaFileEdit()->isEnabled());
        // Clicks 8 pixels from the left edge, on the check indicator rather than the label text.
        QTest::mouseClick(setup.SslBox(), Qt::LeftButton, {},
                          QPoint(8, setup.SslBox()->height() / 2));
        QVERIFY(setup.SslBox()->isChecked());
        // Ticking SSL moves the standard port from 1883 to 8883 and enables the CA file field.
        // Unticking in the second window moves it back and disables the field.
        QCOMPARE(setup.PortEdit()->text(), QString("8883"));
        QVERIFY(setup.CaFileEdit()->isEnabled());
        setup.CaFileEdit()->setFocus();
        // The focus is set first so the typed path lands in the CA file field.
        QTest::keyClicks(setup.CaFileEdit(), "/srv/ca.pem");
        QTest::mouseClick(setup.OkButton(), Qt::LeftButton);
        QCOMPARE(Stored("SETUP", "SSL"), std::string("1"));
        QCOMPARE(Stored("SETUP", "Port"), std::string("8883"));
        QCOMPARE(Stored("SETUP", "SSLCAFile"), std::string("/srv/ca.pem"));

        TFormSetup again(nullptr, Store(), secrets, noProfile);
        QVERIFY(again.SslBox()->isChecked());
        QTest::mouseClick(again.SslBox(), Qt::LeftButton, {},
                          QPoint(8, again.SslBox()->height() / 2));
        QCOMPARE(again.PortEdit()->text(), QString("1883"));
        QVERIFY(!again.CaFileEdit()->isEnabled());
    }

    // "Формат сервера": the operator picks the network server; OK keeps it for the next
    // connection and the window shows it again.
    void setupWindowServerFormatChoice() {
        const SecretProtector secrets(dir_->Path() / "secret.key");
        const LIMITATIONS noProfile(dir_->Path() / "lim.ini");
        TFormSetup setup(nullptr, Store(), secrets, noProfile);
        setup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&setup));
        // The box opens on its first entry and holds four. Two Down presses move the selection two
        // entries on.
        QComboBox* format = setup.NetworkServerBox();
        QCOMPARE(format->currentText(), QString("ChirpStack до v3.11"));
        QCOMPARE(format->count(), 4);
        format->setFocus();
        QTest::keyClick(format, Qt::Key_Down);
        QTest::keyClick(format, Qt::Key_Down);
        QCOMPARE(format->currentText(), QString("ChirpStack v4"));
        QTest::mouseClick(setup.OkButton(), Qt::LeftButton);
        // The stored value is a short key rather than the text shown in the box. The next window
        // maps it back to that shown text.
        QCOMPARE(Stored("SETUP", "NetworkServer"), std::string("v4"));

        TFormSetup again(nullptr, Store(), secrets, noProfile);
        QCOMPARE(again.NetworkServerBox()->currentText(), QString("ChirpStack v4"));
    }

    void setupWindowUnderASiteProfile() {
        {
            // The profile is written in its own scope, so that file is closed before LIMITATIONS
            // reads it.
            TFastIniFile profile(dir_->Path() / "lim.ini");
            profile.WriteString("SETUP", "ACTIVE", "1");
            profile.WriteString("SETUP", "APPID", "4");
        }
        const SecretProtector secrets(dir_->Path() / "secret.key");
        const LIMITATIONS profile(dir_->Path() / "lim.ini");
        TFormSetup setup(nullptr, Store(), secrets, profile);
        // With an active profile, the application field is locked and the show-password box is
        // hidden.
        QVERIFY(!setup.ApplicationEdit()->isEnabled());
        QVERIFY(setup.ShowPasswordBox()->isHidden());
    }

    void unitMqttLogShowsTheUnitsTraffic() {
        // The stored serial and the stored Last flag prefill the window: the serial goes into the
        // title and Serial(), and Last ticks the follow box.
        Store().WriteInteger("FormMqttLog", "SerNum", 12345);
        Store().WriteBool("FormMqttLog", "Last", true);
        ManualClock clock;
        // A fixed clock makes the timestamps predictable. Its last field, 31, appears as the
        // four-digit "0031" after the seconds.
        clock.SetLocal(LocalDateTime{2024, 5, 3, 14, 7, 9, 31});
        bool closed = false;
        auto* window = new TFormMqttLog(nullptr, clock, [&closed] { closed = true; });
        QCOMPARE(window->windowTitle(), QString("Протокол MQTT БУС №12345"));
        QCOMPARE(window->Serial(), 12345u);
        QVERIFY(window->FollowBox()->isChecked());
        window->ShowMessage("application/1/device/0102030400003039/ack",
                            R"({"acknowledged":false})");
        window->ShowMessage("application/1/device/0102030400003039/tx", R"({"data":"QQ=="})");
        const QStringList lines = window->Text()->toPlainText().split('\n');
        QCOMPARE(lines.value(0), QString("MSG: 14:07:09.0031 "));
        QCOMPARE(lines.value(1), QString("TOPIC: application/1/device/0102030400003039/ack"));
        QCOMPARE(lines.value(3), QString("ACNOWLEDGED: false"));
        QCOMPARE(lines.value(4), QString());
        QCOMPARE(lines.value(5), QString("PUBLISH: 14:07:09.0031 "));

        // Only the leading number of the serial text counts, and the title follows it at once.
        window->SerialEdit()->setText("77 abc");
        QCOMPARE(window->windowTitle(), QString("Протокол MQTT БУС №77"));
        window->FollowBox()->setChecked(false);
        // Closing runs the callback passed at construction and writes the current serial and
        // follow state back.
        window->close();
        QVERIFY(closed);
        QCOMPARE(Stored("FormMqttLog", "SerNum"), std::string("77"));
        QCOMPARE(Stored("FormMqttLog", "Last"), std::string("0"));
    }

    void textViewShowsTheTailFromALineStart() {
        const auto file = dir_->Path() / "Nocturna.log";
        std::string text;
        // Builds a log of more than 250000 bytes with CRLF endings, so the 100000-byte tail starts
        // partway through a line.
        for (int i = 0; text.size() < 250000; ++i) {
            text += "line " + std::to_string(i) + " of the program log\r\n";
        }
        testing::WriteBytes(file, text);
        TTextViewForm* view = ShowTextView("Протокол работы программы", file);
        QVERIFY(view != nullptr);
        QCOMPARE(view->windowTitle(), "Протокол работы программы  [" + Q(file.string()) + "]");
        // The view starts with the first whole line of the last 100000 bytes.
        const std::size_t tail = text.size() - 100000;
        const std::size_t firstLine = text.find('\n', tail) + 1;
        const std::string expectedStart =
            text.substr(firstLine, text.find('\r', firstLine) - firstLine);
        const QStringList shown = view->Text()->toPlainText().split('\n');
        QCOMPARE(shown.first(), Q(expectedStart));
        // Searching back from size − 3 skips the final CRLF, finding the start of the last whole
        // line. The line itself then excludes the trailing CRLF.
        const std::size_t lastLine = text.rfind('\n', text.size() - 3) + 1;
        QCOMPARE(shown.value(shown.size() - 2),
                 Q(text.substr(lastLine, text.size() - 2 - lastLine)));
        QCOMPARE(shown.last(), QString());  // the text ends with its line break
        view->close();
        // A missing file opens no view and returns nullptr.
        QVERIFY(ShowTextView("Нет файла", dir_->Path() / "missing.log") == nullptr);
    }

    void modeSetWindowEditsAWorkingCopy() {
        BUS_SET_MODE_LIST modeSets;
        modeSets.Put(ModeSetEntry{5, 0, 255, 10, 40});
        {
            // The window edits a working copy. Closing without Apply leaves modeSets with its
            // single entry.
            ModeSetWindow window(nullptr, modeSets, {});
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // "7 - 9" adds serials 7, 8 and 9, giving 4 rows together with serial 5. "7-" has no
            // upper bound and is refused as not a range.
            QCOMPARE(window.AddGroup("7 - 9"), ModeSetWindow::GroupResult::Added);
            QCOMPARE(window.AddGroup("7-"), ModeSetWindow::GroupResult::NotARange);
            QCOMPARE(window.GridModel()->rowCount(), 4);
            QCOMPARE(window.StatusLabel(0)->text(), QString("ВСЕГО БУС: 4"));
            // The group's rows are selected: switching them to manual mode changes them all.
            window.ModeChoice()->button(2)->click();
            QCOMPARE(window.StatusLabel(3)->text(), QString("Ручной: 3"));
            QCOMPARE(window.GridModel()->CellText(1, 2), QString("Ручной"));
            QVERIFY(!window.DimmingGroup()->isHidden());
            QVERIFY(window.PhotoGroup()->isHidden());
            // The window lives on the stack, so delete-on-close is turned off before close to
            // avoid a second destruction.
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            window.close();  // "Отмена"
        }
        QCOMPARE(modeSets.Count(), std::size_t{1});

        ModeSetWindow window(nullptr, modeSets, {});
        window.show();
        // Rows sort by serial, so 3 lands in row 0 ahead of 5 and 12. Apply copies the working set
        // into modeSets, giving three entries.
        window.AddSerial(12);
        window.AddSerial(3);
        QCOMPARE(window.GridModel()->CellText(0, 1), QString("3"));
        window.Apply();
        QCOMPARE(modeSets.Count(), std::size_t{3});
        QVERIFY(*modeSets.FindBySerial(12) == (ModeSetEntry{12, 0, 255, 10, 40}));
        window.setAttribute(Qt::WA_DeleteOnClose, false);
    }

    // Entries that differ in every value: the editor writes the one value the operator
    // changed into the selected entries and nothing else, and only once the field is left
    // or confirmed, never while the number is being typed.
    void modeSetEditorWritesOnlyTheChangedField() {
        BUS_SET_MODE_LIST modeSets;
        modeSets.Put(ModeSetEntry{5, 1, 100, 11, 41});
        modeSets.Put(ModeSetEntry{6, 2, 200, 12, 42});
        modeSets.Put(ModeSetEntry{7, 0, 150, 13, 43});
        ModeSetWindow window(nullptr, modeSets, {});
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Returns the centre of a row's serial cell in viewport coordinates, where the mouse
        // clicks must land.
        const auto rowCentre = [&window](int row) {
            return window.Grid()->visualRect(window.GridModel()->index(row, 1)).center();
        };
        QWidget* cells = window.Grid()->viewport();
        QTest::mouseClick(cells, Qt::LeftButton, {}, rowCentre(0));
        // Ctrl-click adds row 1 to the selection. The fields show the current row, serial 6, which
        // is why dimming reads 200.
        QTest::mouseClick(cells, Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
        QCOMPARE(window.DimmingEdit()->text(), QString("200"));  // the current row: serial 6

        QLineEdit* dimming = window.DimmingEdit();
        QTest::mouseClick(dimming, Qt::LeftButton);
        QTest::keyClick(dimming, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dimming, "300");
        QCOMPARE(dimming->text(), QString("300"));  // typed, not yet applied
        QCOMPARE(window.Working().FindBySerial(5)->dimming, 100);
        // Return confirms the value: 300 becomes its low byte 44 and is written only to the
        // dimming of the selected serials 5 and 6. Mode and levels stay, and serial 7 is
        // untouched.
        QTest::keyClick(dimming, Qt::Key_Return);
        QCOMPARE(dimming->text(), QString("44"));  // the low byte, once confirmed
        QCOMPARE(*window.Working().FindBySerial(5), (ModeSetEntry{5, 1, 44, 11, 41}));
        QCOMPARE(*window.Working().FindBySerial(6), (ModeSetEntry{6, 2, 44, 12, 42}));
        QCOMPARE(*window.Working().FindBySerial(7), (ModeSetEntry{7, 0, 150, 13, 43}));
        QCOMPARE(window.GridModel()->CellText(0, 3), QString("44"));

        // Emptied, the field stays empty while the operator is in it.
        QTest::keyClick(dimming, Qt::Key_A, Qt::ControlModifier);
        // An emptied field is not refilled while focused. Typing 9 and tabbing out applies 9.
        QTest::keyClick(dimming, Qt::Key_Backspace);
        QCOMPARE(dimming->text(), QString());
        QTest::keyClicks(dimming, "9");
        QTest::keyClick(dimming, Qt::Key_Tab);  // leaving it applies the value
        QCOMPARE(window.Working().FindBySerial(6)->dimming, 9);

        // A mode choice writes the mode only.
        QTest::mouseClick(window.ModeChoice()->button(1), Qt::LeftButton);
        QCOMPARE(*window.Working().FindBySerial(5), (ModeSetEntry{5, 1, 9, 11, 41}));
        QCOMPARE(*window.Working().FindBySerial(6), (ModeSetEntry{6, 1, 9, 12, 42}));
        QCOMPARE(*window.Working().FindBySerial(7), (ModeSetEntry{7, 0, 150, 13, 43}));

        // Showing another entry is not an edit: nothing is written on the way.
        QTest::mouseClick(cells, Qt::LeftButton, {}, rowCentre(0));
        QCOMPARE(window.LevelOnEdit()->text(), QString("11"));
        QTest::mouseClick(window.LevelOnEdit(), Qt::LeftButton);
        QTest::keyClick(window.LevelOnEdit(), Qt::Key_Tab);
        QCOMPARE(*window.Working().FindBySerial(5), (ModeSetEntry{5, 1, 9, 11, 41}));
        QCOMPARE(*window.Working().FindBySerial(6), (ModeSetEntry{6, 1, 9, 12, 42}));
    }

    // "Добавить группу" takes at most 10,000 serials; beyond that the operator is told and
    // nothing is added. A full group is selected as one block.
    void modeSetGroupIsBounded() {
        BUS_SET_MODE_LIST modeSets;
        ModeSetWindow window(nullptr, modeSets, {});
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        // Types the range into the group dialog; a refused range is answered by a message.
        const auto askGroup = [&window](const QString& text, bool refused) {
            // Shared so the message text outlives the handler and can be returned after the click.
            auto told = std::make_shared<QString>();
            testing::WhenModal<TextDialog>([text, told, refused](TextDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QString("Добавить группу"));
                dialog.Edit()->setText(text);
                if (refused) {
                    testing::WhenModal<MessageDialog>([told](MessageDialog& box) {
                        *told = box.findChild<QLabel*>()->text();
                        box.Button()->click();
                    });
                }
                dialog.OkButton()->click();
            });
            // The button is found by its text, and each button with that text is clicked.
            for (QPushButton* button : window.findChildren<QPushButton*>()) {
                if (button->text() == "Добавить группу") {
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            }
            return *told;
        };
        // 1 to 2000000000 is refused. 20 to 10020 is 10001 serials and is refused too. 20 to 10019
        // is exactly 10000 and is added, all selected as one block, with 10019 in the last row.
        QVERIFY(askGroup("1-2000000000", true).contains("10000"));
        QCOMPARE(window.Working().Count(), std::size_t{0});
        QVERIFY(askGroup("20-10020", true).contains("10000"));  // 10,001 serials
        QCOMPARE(window.Working().Count(), std::size_t{0});
        QCOMPARE(askGroup("20-10019", false), QString());
        QCOMPARE(window.Working().Count(), std::size_t{10000});
        QCOMPARE(window.Grid()->selectionModel()->selectedRows().size(), 10000);
        QCOMPARE(window.StatusLabel(0)->text(), QString("ВСЕГО БУС: 10000"));
        QCOMPARE(window.GridModel()->CellText(9999, 1), QString("10019"));
        // Selecting every row and deleting empties the working set again.
        window.SelectAllRows();
        window.DeleteSelected();
        QCOMPARE(window.Working().Count(), std::size_t{0});
    }

    void placementIsKeptOnTheScreens() {
        QWidget window;
        // The object name is the settings section that LoadFormPlacement and SaveFormPlacement
        // use.
        window.setObjectName("FormSample");
        window.move(40, 50);
        LoadFormPlacement(window);  // nothing stored: the window stays where it is
        QCOMPARE(window.pos(), QPoint(40, 50));

        // A Left of 99999 is past every screen, so the window is moved to 0. Top 20 and the stored
        // size are applied as they are.
        Store().WriteInteger("FormSample", "Left", 99999);
        Store().WriteInteger("FormSample", "Top", 20);
        Store().WriteInteger("FormSample", "Width", 300);
        Store().WriteInteger("FormSample", "Height", 200);
        LoadFormPlacement(window);
        QCOMPARE(window.pos(), QPoint(0, 20));  // left of every screen's right edge again
        QCOMPARE(window.size(), QSize(300, 200));

        window.move(15, 25);
        window.resize(320, 240);
        // Saving writes the current position and size to the section under the same key names.
        SaveFormPlacement(window);
        QCOMPARE(Stored("FormSample", "Left"), std::string("15"));
        QCOMPARE(Stored("FormSample", "Top"), std::string("25"));
        QCOMPARE(Stored("FormSample", "Width"), std::string("320"));
        QCOMPARE(Stored("FormSample", "Height"), std::string("240"));
    }

    // Message boxes share one placement section: a box with a longer text than the one
    // that left its size there still shows all of it; the position is restored, and a
    // stored size with room enough is kept.
    void aDialogIsNeverSmallerThanItsText() {
        // The stored 200×90 is too small for the six lines. The box keeps the stored position
        // 30,40 and at least the stored width, but grows taller than 90.
        Store().WriteInteger("MessageForm", "Left", 30);
        Store().WriteInteger("MessageForm", "Top", 40);
        Store().WriteInteger("MessageForm", "Width", 200);
        Store().WriteInteger("MessageForm", "Height", 90);
        QString lines;
        for (const char* line : {"Подключений к серверу: 3", "Получено пакетов:      120345",
                                 "Получено сообщений:    120001", "Ошибочных пакетов:     0",
                                 "Отправлено сообщений:  77", "Ошибок отправления:    0"}) {
            lines += QString(lines.isEmpty() ? "" : "\n") + line;
        }
        // Answers the next message box by recording its rectangle and whether both the label and
        // the box are at least as tall as their height-for-width at the current width, then
        // presses its button.
        const auto shown = [&lines] {
            QRect at;
            bool whole = false;
            testing::WhenModal<MessageDialog>([&](MessageDialog& box) {
                at = QRect(box.pos(), box.size());
                QLabel* label = box.findChild<QLabel*>();
                whole = label->height() >= label->heightForWidth(label->width()) &&
                        box.height() >= box.heightForWidth(box.width());
                box.Button()->click();
            });
            ShowMessage(nullptr, lines, "Статистика");
            return std::pair{at, whole};
        };
        const auto [small, wholeInSmall] = shown();
        QVERIFY(wholeInSmall);
        QCOMPARE(small.topLeft(), QPoint(30, 40));
        QVERIFY(small.height() > 90);
        QVERIFY(small.width() >= 200);

        // A stored 640×480 has room for the text and is kept exactly.
        Store().WriteInteger("MessageForm", "Width", 640);
        Store().WriteInteger("MessageForm", "Height", 480);
        const auto [large, wholeInLarge] = shown();
        QVERIFY(wholeInLarge);
        QCOMPARE(large.size(), QSize(640, 480));
    }

    // Qt's own texts speak Russian like the rest: the file dialogs' buttons, the standard
    // buttons and the edit fields' context menu.
    void qtTextsAreRussian() {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // When the translations do not install, the test fails only if the Russian base
        // translation file is present; otherwise it is skipped.
        if (!InstallQtTranslations(*QCoreApplication::instance())) {
            QVERIFY2(!QFile::exists(folder + "/qtbase_ru.qm"), "the translation did not load");
            QSKIP("Qt's Russian translations (qt6-translations-l10n) are not installed");
        }
        QFileDialog dialog(nullptr, "Файл обновления ПО БУС");
        // A non-native dialog is made of Qt widgets, so its button box can be found and its texts
        // read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.show();
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons != nullptr);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("Отмена"));
        // '&' is removed because the translated text may carry a mnemonic marker.
        QCOMPARE(buttons->button(QDialogButtonBox::Open)->text().remove('&'), QString("Открыть"));
        dialog.close();

        QLineEdit edit;
        edit.setText("текст");
        // The caller owns the menu that createStandardContextMenu returns, so unique_ptr deletes
        // it.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        for (const QAction* action : menu->actions()) {
            // Drops the mnemonic '&' and anything after a tab, such as a shortcut hint, before
            // comparing item texts.
            items << action->text().remove('&').section('\t', 0, 0);
        }
        QVERIFY2(items.contains("Копировать"), qPrintable(items.join('|')));
        QVERIFY2(items.contains("Вставить"), qPrintable(items.join('|')));
    }

    void exportGridWritesTheChosenFileAndAsksToOpenIt() {
        const auto file = dir_->Path() / "report.csv";
        QString question;
        // The confirm-box handler is registered before the file dialog accepts, since the question
        // appears only after the file is written. Answering No makes ExportGrid return false.
        testing::WhenModal<QFileDialog>([&file, &question](QFileDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Экспорт данных в CSV файл"));
            testing::WhenModal<TFOkDialog>([&question](TFOkDialog& box) {
                question = box.findChild<QLabel*>()->text();
                box.NoButton()->click();
            });
            dialog.selectFile(Q(file.string()));
            // Accepts by calling the slot by name through the meta-object system.
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        QVERIFY(!ExportGrid(nullptr, {{"Серийный номер", "Мощность"}, {"12345", "2.5"}}, true));
        QCOMPARE(question, ExportOpenQuestion(true));
        // Output is CP1251 with ';' between cells and CRLF line ends, and a decimal point becomes
        // a comma: 2.5 is written as 2,5.
        QCOMPARE(testing::ReadBytes(file),
                 Utf8ToCp1251("Серийный номер;Мощность\r\n12345;2,5\r\n"));
    }

    void messageBoxesAndAbout() {
        MessageDialog information(nullptr, "Текст", "Внимание", MessageKind::Information);
        // The expected text has two leading spaces and is written with a Unicode escape. Error
        // boxes get a different button text.
        QCOMPARE(information.Button()->text(), QString("  \u041eK"));
        MessageDialog error(nullptr, "Текст", "Ошибка", MessageKind::Error);
        QCOMPARE(error.Button()->text(), QString("  Закрыть"));
        // Each line of a message keeps its words together: none is wrapped.
        const QString text =
            "Строка номер 366 содержит ошибочные данные !\nЗапись строки не выполнена !";
        MessageDialog rowError(nullptr, text, "Ошибка", MessageKind::Error);
        rowError.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rowError));
        const QLabel* label = rowError.findChild<QLabel*>();
        // The label must be at least as wide as the first line, and adding 1000 pixels of width
        // must not lower its height-for-width, which holds only if no line is wrapped.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text.section('\n', 0, 0)));
        QCOMPARE(label->heightForWidth(label->width()),
                 label->heightForWidth(label->width() + 1000));
        AboutDialog about(nullptr);
        // The version must be four dot-separated numbers after the label text.
        QVERIFY(QRegularExpression("^Версия ПО:\\d+\\.\\d+\\.\\d+\\.\\d+$")
                    .match(about.VersionLabel()->text())
                    .hasMatch());
    }
};

// Creates the application object and runs every private slot as a test. The moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
