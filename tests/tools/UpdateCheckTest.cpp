// The update check against a local HTTP server on 127.0.0.1 that the test starts: what is
// offered, the messages, and that only a package with the publisher's signature for the
// offered version reaches the installer (injected here), while a refused one is deleted.
//
// The key pair and the signatures were made outside the program with OpenSSL and the
// release script:
//   openssl genpkey -algorithm ed25519 -out key.pem
//   scripts/sign-release.sh key.pem nocturna_amd64.deb history 1.2.3.5      (and 1.2.3.3)
//   openssl pkey -in key.pem -pubout -outform DER | tail -c 32 | base64 -w0
// the signature of the package alone, as releases were signed before the version was bound:
//   openssl pkeyutl -sign -rawin -inkey key.pem -in nocturna_amd64.deb -out sig  (base64 -w0)

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <optional>

#include "storage/Cp1251.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "tools/UpdateCheck.h"
#include "tools/UpgradeLoadWindow.h"
#include "tools/UpgradeWindow.h"

using namespace nocturna;
using namespace nocturna::tools;
using nocturna::testing::LocalHttpServer;
using nocturna::testing::TempDir;

namespace {

// Only history entries newer than this running version are offered.
constexpr ProgramVersion kRunning{1, 2, 3, 4};
// The history and the signature are fetched from the package's folder: the signature's name is the
// package's name plus ".sig".
constexpr const char* kPackagePath = "/update/kandela/nocturna_amd64.deb";
constexpr const char* kHistoryPath = "/update/kandela/release_r.txt";
constexpr const char* kSignaturePath = "/update/kandela/nocturna_amd64.deb.sig";
// The content only matters as the bytes the signatures were made over.
const QByteArray kPackage = "nocturna_0.1.0.0_amd64.deb stands in here\n";
// kPackage signed as release 1.2.3.5, as 1.2.3.3, and alone.
const QByteArray kSignature =
    "4OlmiY8mevP5gHIEpSLUcoSl05c8Ow38i518PXbtTqIGxvPwXQoDFQPlszRZhWNGbYCZgmj45VVx0w5cHvzvCQ==";
const QByteArray kSignatureAs1233 =
    "J3zD+Vp7NT8B6QWw4P1NJ58iVVWaxlnzVZvB246rjGvCif8+x5nL/xtc5qJ+5yeG+cKx35gbuxTo2zWIXQMmBw==";
// This signature covers the package bytes alone, without any version.
const QByteArray kPackageOnlySignature =
    "yNoqX0luKGRMdf9EUBI9BfhQgP23dibNL5hewdlYLQ2WMOlwKMv1aYRW4U2vyC2cdLEv5Q+0ilaFHqe1ho+2BA==";
// The base64 of the raw 32-byte public key made as the header describes, handed to every
// UpdateCheck.
constexpr const char* kPublicKey = "CEGT/MqOqoTc+jktSGWj1s/+ixs9A78NhAZFkqAvjgM=";

// The server keeps its history in code page 1251, so UTF-8 literals are converted before they are
// served.
QByteArray Cp1251(const char* utf8) {
    return QByteArray::fromStdString(Utf8ToCp1251(utf8));
}

// One newer version with two changes, then the running version, where reading stops.
const QByteArray kNewerHistory = Cp1251(
    "1.2.3.5 (12.05.2020)\r\n+ Новая команда\r\n- Исправлен сбой\r\n1.2.3.4 (01.01.2020)\r\n");

}  // namespace

// Each slot gets a fresh temporary folder, HTTP server and network manager from init(), and they
// are released by cleanup(), so no state crosses tests.
class UpdateCheckTest : public QObject {
    Q_OBJECT

  private:
    // Everything the hooks report during one run, compared after it ends.
    struct Outcome {
        QStringList messages;  // title + ": " + text
        // Each call of the offer hook adds one entry, so the size counts how many offers were
        // made.
        std::vector<std::vector<HistoryVersion>> offers;
        // Set only when the installer hook was called.
        std::optional<std::filesystem::path> installed;
        QByteArray installedContent;
        // Set by the close hook, which the check calls only after the installer has started.
        bool closed = false;
        // Set by the finished hook, which RunToEnd waits for.
        bool finished = false;
    };

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QNetworkAccessManager> network_;
    Outcome outcome_;
    // The answer the offer hook gives, so a test can decline the update.
    bool agree_ = true;
    // What the installer hook returns, so a test can make the start fail.
    bool installerStarts_ = true;

    // The folder inside the temporary directory where the package is downloaded.
    std::filesystem::path UpdateFolder() const { return dir_->Path() / "Update"; }

    // The hooks stand in for message boxes, the offer window, the installer and closing the
    // program, and each records into outcome_; default Limits apply unless a test passes others.
    std::unique_ptr<UpdateCheck> MakeCheck(UpdateCheck::Limits limits = {}) {
        UpdateCheck::Hooks hooks;
        // The text is recorded as title + ": " + text, so a test can check both parts with one
        // string.
        hooks.message = [this](const QString& text, const QString& title) {
            outcome_.messages << title + ": " + text;
        };
        hooks.offer = [this](const std::vector<HistoryVersion>& newer) {
            outcome_.offers.push_back(newer);
            return agree_;
        };
        // The file is read at the moment it is handed over, so the test can compare its bytes with
        // what was served.
        hooks.startInstaller = [this](const std::filesystem::path& file) {
            outcome_.installed = file;
            QFile content(QString::fromStdString(file.string()));
            if (content.open(QIODevice::ReadOnly)) {
                outcome_.installedContent = content.readAll();
            }
            return installerStarts_;
        };
        hooks.closeProgram = [this] { outcome_.closed = true; };
        hooks.finished = [this] { outcome_.finished = true; };
        // The source is built from the local server's base address, and it is dereferenced below
        // without a check.
        const std::optional<UpdateSource> source =
            MakeUpdateSource(server_->Base().toStdString(), kPackagePath);
        return std::make_unique<UpdateCheck>(nullptr, *network_, *source, kPublicKey, kRunning,
                                             UpdateFolder(), std::move(hooks), limits);
    }

    // Check() only starts the work, which runs through the event loop; QTRY_VERIFY keeps
    // processing events for up to 20 seconds until the finished hook has run.
    void RunToEnd(UpdateCheck& check) {
        check.Check();
        QTRY_VERIFY_WITH_TIMEOUT(outcome_.finished, 20000);
    }

    void ServeGoodRelease() {
        server_->Set(kHistoryPath, {200, kNewerHistory});
        server_->Set(kPackagePath, {200, kPackage});
        server_->Set(kSignaturePath, {200, kSignature});
    }

  private slots:
    // Runs before each test slot.
    void init() {
        dir_ = std::make_unique<TempDir>();
        server_ = std::make_unique<LocalHttpServer>();
        // Without a listening server none of the requests could be answered, so the test stops
        // here.
        QVERIFY(server_->Listening());
        network_ = std::make_unique<QNetworkAccessManager>();
        outcome_ = {};
        agree_ = true;
        installerStarts_ = true;
    }

    // Runs after each test slot; the network manager goes before the server it talks to, and the
    // temporary folder goes last.
    void cleanup() {
        network_.reset();
        server_.reset();
        dir_.reset();
    }

    // An empty or blank base gives no source; otherwise the history and the signature sit beside
    // the package, and the slash between base and path appears once.
    void sourcePathsBesideThePackage() {
        QVERIFY(!MakeUpdateSource("", kPackagePath));
        QVERIFY(!MakeUpdateSource(" / ", kPackagePath));
        const std::optional<UpdateSource> source =
            MakeUpdateSource("http://updates.example:8080/", "update/kandela/n.deb");
        QVERIFY(source);
        QCOMPARE(source->history.toString(),
                 QString("http://updates.example:8080/update/kandela/release_r.txt"));
        QCOMPARE(source->package.toString(),
                 QString("http://updates.example:8080/update/kandela/n.deb"));
        QCOMPARE(source->signature.toString(),
                 QString("http://updates.example:8080/update/kandela/n.deb.sig"));
        QCOMPARE(source->packageName, QString("n.deb"));
    }

    void aNewerVersionIsOffered() {
        server_->Set(kHistoryPath, {200, kNewerHistory});
        // Declining still counts as a completed check, so RunToEnd ends without a message.
        agree_ = false;
        auto check = MakeCheck();
        RunToEnd(*check);
        // No message is shown, because the offer itself tells the operator.
        QCOMPARE(outcome_.messages, QStringList{});
        QCOMPARE(outcome_.offers.size(), std::size_t{1});
        const std::vector<HistoryVersion>& newer = outcome_.offers[0];
        QCOMPARE(newer.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(HistoryTitle(newer[0])),
                 QString("Версия: 1.2.3.5  Дата: (12.05.2020)"));
        // Declined: nothing more is fetched.
        QCOMPARE(server_->Requests(), QStringList{kHistoryPath});

        // The upgrade window shows one top-level item per newer version, titled by HistoryTitle,
        // with one child per change, expanded and made current.
        TFormUpgrade window(nullptr, kRunning, newer);
        QCOMPARE(window.windowTitle(), QString("Обновление программы"));
        QCOMPARE(window.VersionLabel()->text(), QString("Установлена версия 1.2.3.4"));
        QCOMPARE(window.UpdateButton()->text(), QString("Обновить"));
        QCOMPARE(window.Tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* top = window.Tree()->topLevelItem(0);
        QCOMPARE(top->text(0), QString("Версия: 1.2.3.5  Дата: (12.05.2020)"));
        QCOMPARE(top->childCount(), 2);
        QCOMPARE(top->child(1)->text(0), QString("Исправлен сбой"));
        QVERIFY(top->isExpanded());
        QCOMPARE(window.Tree()->currentItem(), top);
    }

    // Because the first version is the running one, nothing is offered and the "no update needed"
    // message is shown.
    void noNewerVersionNeedsNoUpdate() {
        server_->Set(kHistoryPath, {200, Cp1251("1.2.3.4 (12.05.2020)\r\n+ a\r\n")});
        auto check = MakeCheck();
        RunToEnd(*check);
        QCOMPARE(outcome_.messages, QStringList{"Сообщение: Обновление не требуется..."});
        QVERIFY(outcome_.offers.empty());
    }

    // The body of a failed response follows the message after a line break, so the operator sees
    // the server's text.
    void historyFailuresTellTheServersText() {
        server_->Set(kHistoryPath, {404, "no history here"});
        auto check = MakeCheck();
        RunToEnd(*check);
        QCOMPARE(outcome_.messages,
                 QStringList{"Ошибка: Не удалось получить историю версий...\nno history here"});

        // The same check object runs a second time after outcome_ is cleared.
        outcome_ = {};
        // An empty history counts as a failure too, and the message then ends without any server
        // text.
        server_->Set(kHistoryPath, {200, ""});
        RunToEnd(*check);
        QCOMPARE(outcome_.messages, QStringList{"Ошибка: Не удалось получить историю версий..."});
    }

    void aSignedPackageIsHandedToTheInstaller() {
        ServeGoodRelease();
        auto check = MakeCheck();
        RunToEnd(*check);
        QCOMPARE(outcome_.messages, QStringList{});
        QVERIFY(outcome_.installed);
        // The installer gets the package under its final name, not the ".part" name.
        QCOMPARE(*outcome_.installed, UpdateFolder() / "nocturna_amd64.deb");
        QCOMPARE(outcome_.installedContent, kPackage);
        // The program is closed only because the installer started.
        QVERIFY(outcome_.closed);
        // The small signature first, so a release without one costs no package download.
        QCOMPARE(server_->Requests(), (QStringList{kHistoryPath, kSignaturePath, kPackagePath}));
        // Nothing is left beside the package.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(UpdateFolder()),
                               std::filesystem::directory_iterator()),
                 std::ptrdiff_t{1});
    }

    // Each row breaks the pairing of package and signature in one way: a changed package byte, a
    // changed signature byte, or no signature.
    void aPackageWithABadSignatureIsDeletedAndNotStarted_data() {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QByteArray>("signature");
        QByteArray changed = kPackage;
        // Changing one byte of the package is enough to fail the signature check.
        changed[0] = 'N';
        QTest::newRow("package changed") << changed << kSignature;
        QByteArray otherSignature = kSignature;
        otherSignature[0] = 'J';
        QTest::newRow("signature changed") << kPackage << otherSignature;
        QTest::newRow("signature empty") << kPackage << QByteArray();
    }

    // Every row must end in the same refusal, with the package deleted and the installer never
    // called.
    void aPackageWithABadSignatureIsDeletedAndNotStarted() {
        QFETCH(QByteArray, package);
        QFETCH(QByteArray, signature);
        ServeGoodRelease();
        server_->Set(kPackagePath, {200, package});
        server_->Set(kSignaturePath, {200, signature});
        // An old package left from an earlier download goes too.
        std::filesystem::create_directories(UpdateFolder());
        // A file with the package's name is there before the check, and it must not survive a
        // refusal either.
        testing::WriteBytes(UpdateFolder() / "nocturna_amd64.deb", "old");
        auto check = MakeCheck();
        RunToEnd(*check);
        QVERIFY(!outcome_.installed);
        QVERIFY(!outcome_.closed);
        QVERIFY(!std::filesystem::exists(UpdateFolder() / "nocturna_amd64.deb"));
        // The refusal is reported in a single message.
        QCOMPARE(outcome_.messages.size(), 1);
        QVERIFY2(outcome_.messages[0].startsWith(
                     "Ошибка: Обновление не прошло проверку подлинности и удалено"),
                 qPrintable(outcome_.messages[0]));
    }

    // A 404 response adds its body after the line break, an empty 200 response adds nothing, and a
    // package over the byte limit adds the size text.
    void packageFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found")
            << 404 << QByteArray("gone") << qint64{1 << 20}
            << "Ошибка: Не удалось загрузить файл обновленияnocturna_amd64.deb...\ngone";
        QTest::newRow("empty")
            << 200 << QByteArray() << qint64{1 << 20}
            << "Ошибка: Не удалось загрузить файл обновленияnocturna_amd64.deb...\n";
        QTest::newRow("too large")
            << 200 << kPackage << qint64{10}
            << "Ошибка: Не удалось загрузить файл обновленияnocturna_amd64.deb...\n"
               "Файл больше допустимого размера";
    }

    void packageFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, limit);
        QFETCH(QString, message);
        ServeGoodRelease();
        server_->Set(kPackagePath, {status, body});
        UpdateCheck::Limits limits;
        // Only the package's byte limit is changed; the other limits keep their defaults.
        limits.package.maxBytes = limit;
        auto check = MakeCheck(limits);
        RunToEnd(*check);
        QCOMPARE(outcome_.messages, QStringList{message});
        QVERIFY(!outcome_.installed);
        // No package file is left behind after any of these failures.
        QVERIFY(!std::filesystem::exists(UpdateFolder() / "nocturna_amd64.deb"));
    }

    // The signature binds the version: an older signed package offered under a newer
    // version (a downgrade) is refused and deleted, and the installer is not started.
    void anOlderReleaseOfferedAsNewerIsRefused_data() {
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("signed as 1.2.3.3") << kSignatureAs1233;
        QTest::newRow("signed as 1.2.3.5") << kSignature;
        QTest::newRow("the package alone signed") << kPackageOnlySignature;
    }

    void anOlderReleaseOfferedAsNewerIsRefused() {
        QFETCH(QByteArray, signature);
        ServeGoodRelease();
        server_->Set(kHistoryPath, {200, Cp1251("9.9.9.9 (01.01.2030)\r\n+ Всё новое\r\n")});
        server_->Set(kSignaturePath, {200, signature});
        auto check = MakeCheck();
        RunToEnd(*check);
        // The offer is made and accepted, so the refusal comes from the signature check after
        // download and not from the history.
        QCOMPARE(outcome_.offers.size(), std::size_t{1});
        QVERIFY(!outcome_.installed);
        QVERIFY(!outcome_.closed);
        QVERIFY(!std::filesystem::exists(UpdateFolder() / "nocturna_amd64.deb"));
        QCOMPARE(outcome_.messages.size(), 1);
        QVERIFY2(outcome_.messages[0].startsWith(
                     "Ошибка: Обновление не прошло проверку подлинности и удалено"),
                 qPrintable(outcome_.messages[0]));
    }

    // An error page is shown by its start only: a page of 20 MB used to go whole into the
    // message box and freeze the window.
    void aLargeErrorPageGivesAShortText_data() {
        // One row for each of the three fetches, with the message each one gives.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("history") << QString(kHistoryPath)
                                 << QString("Не удалось получить историю версий...");
        QTest::newRow("signature")
            << QString(kSignaturePath) << QString("Не удалось получить подпись обновления...");
        QTest::newRow("package")
            << QString(kPackagePath)
            << QString("Не удалось загрузить файл обновленияnocturna_amd64.deb...");
    }

    void aLargeErrorPageGivesAShortText() {
        QFETCH(QString, path);
        QFETCH(QString, text);
        ServeGoodRelease();
        // A 404 response whose page is "<html>" followed by 20 << 20 (20,971,520) bytes.
        server_->Set(path, {404, "<html>" + QByteArray(20 << 20, 'x')});
        auto check = MakeCheck();
        RunToEnd(*check);
        QCOMPARE(outcome_.messages.size(), 1);
        // The page's start follows the fetch's message after a line break.
        const QString expectedStart = "Ошибка: " + text + "\n<html>xxxx";
        QVERIFY2(outcome_.messages[0].startsWith(expectedStart),
                 qPrintable(outcome_.messages[0].left(200)));
        // A kilobyte of the page at most.
        QVERIFY(outcome_.messages[0].size() <= expectedStart.size() + 1024);
        // No installer is started after a failed fetch.
        QVERIFY(!outcome_.installed);
    }

    // A transfer cut short (13 bytes of 1000 announced, then the connection closed) is a
    // failure: neither a history nor a package is taken from it.
    void aCutTransferIsAFailure_data() {
        // Each row cuts one of the three downloads at its first 13 bytes.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("history") << QString(kHistoryPath) << kNewerHistory.left(13)
                                 << QString("Не удалось получить историю версий...\n");
        QTest::newRow("signature") << QString(kSignaturePath) << kSignature.left(13)
                                   << QString("Не удалось получить подпись обновления...\n");
        QTest::newRow("package")
            << QString(kPackagePath) << kPackage.left(13)
            << QString("Не удалось загрузить файл обновленияnocturna_amd64.deb...\n");
    }

    void aCutTransferIsAFailure() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        ServeGoodRelease();
        // The fourth field is the announced length of 1000 bytes, while only the 13 bytes of body
        // are sent before the connection closes.
        server_->Set(path, {200, body, false, 1000});
        auto check = MakeCheck();
        RunToEnd(*check);
        QCOMPARE(outcome_.messages.size(), 1);
        QVERIFY2(outcome_.messages[0].startsWith("Ошибка: " + text),
                 qPrintable(outcome_.messages[0]));
        // Only a cut history prevents the offer; for the other two paths the offer was already
        // made.
        if (path == kHistoryPath) {
            QVERIFY(outcome_.offers.empty());
        }
        QVERIFY(!outcome_.installed);
        // Even a cut package download leaves no file behind.
        QVERIFY(!std::filesystem::exists(UpdateFolder() / "nocturna_amd64.deb"));
    }

    // A server that sends a byte now and then never trips the silence limit; the limit on
    // the whole transfer ends it.
    void aTricklingServerIsCutOffByTheTotalLimit() {
        // The fifth field, 500, makes the server trickle the history instead of sending it at
        // once.
        server_->Set(kHistoryPath, {200, kNewerHistory, false, -1, 500});
        UpdateCheck::Limits limits;
        // Short history limits keep the test quick; the expected result is the timeout message,
        // not a size or status error.
        limits.history = {5000, 1 << 20, 1000};
        auto check = MakeCheck(limits);
        RunToEnd(*check);
        QCOMPARE(outcome_.messages, QStringList{"Ошибка: Не удалось получить историю версий...\n"
                                                "Время ожидания ответа сервера истекло"});
        QVERIFY(outcome_.offers.empty());
    }

    // While the history is awaited a window offers "Отмена", which ends the check quietly.
    void cancellingTheHistoryEndsItQuietly() {
        // The third field makes the server hold back the history, so the check is still waiting
        // when cancel is clicked.
        server_->Set(kHistoryPath, {200, {}, true});
        auto check = MakeCheck();
        check->Check();
        // QPointer becomes null when the window is deleted, which the last line waits for.
        QPointer<QProgressDialog> wait = check->WaitWindow();
        QVERIFY(wait);
        QVERIFY(wait->isVisible());
        QCOMPARE(wait->windowTitle(), QString("Проверка обновления"));
        QPushButton* cancel = nullptr;
        // The cancel button is found by its text, since the dialog creates it itself.
        for (QPushButton* button : wait->findChildren<QPushButton*>()) {
            if (button->text() == "Отмена") {
                cancel = button;
            }
        }
        QVERIFY(cancel);
        // Waiting until the server has seen the request means the click cancels a running
        // transfer, not one not yet sent.
        QTRY_VERIFY_WITH_TIMEOUT(server_->Requests().contains(kHistoryPath), 20000);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(outcome_.finished, 20000);
        QCOMPARE(outcome_.messages, QStringList{});
        QVERIFY(outcome_.offers.empty());
        // After cancelling, the wait window is deleted, not just hidden.
        QTRY_VERIFY(!wait);
    }

    // The package goes to the disk as it arrives, so its size costs no memory, under a
    // ".part" name until its check has passed.
    void thePackageIsWrittenAsItArrives() {
        ServeGoodRelease();
        // The package is sent slowly (the fifth field is 40), so a partly written file can be seen
        // before the transfer ends.
        server_->Set(kPackagePath, {200, kPackage, false, -1, 40});
        auto check = MakeCheck();
        check->Check();
        const std::filesystem::path partial = UpdateFolder() / "nocturna_amd64.deb.part";
        // file_size with an error_code does not throw, and the lambda treats a file that does not
        // exist yet as size 0.
        const auto partialSize = [&partial] {
            std::error_code error;
            const auto size = std::filesystem::file_size(partial, error);
            return error ? std::uintmax_t{0} : size;
        };
        QTRY_VERIFY_WITH_TIMEOUT(partialSize() > 0, 20000);
        // A partial file that is non-empty but smaller than the package shows the bytes are
        // written as they arrive.
        QVERIFY(partialSize() < static_cast<std::uintmax_t>(kPackage.size()));
        QVERIFY(!outcome_.finished);
        QTRY_VERIFY_WITH_TIMEOUT(outcome_.finished, 20000);
        QCOMPARE(outcome_.messages, QStringList{});
        QCOMPARE(outcome_.installedContent, kPackage);
        // After the check has passed, the ".part" file is gone, and the installer saw the whole
        // package under its final name.
        QVERIFY(!std::filesystem::exists(partial));
    }

    // A release without its signature is not downloaded at all.
    void aMissingSignatureStopsBeforeThePackage() {
        ServeGoodRelease();
        // Only the signature fails; the history and the package are still served.
        server_->Set(kSignaturePath, {404, "no signature"});
        auto check = MakeCheck();
        RunToEnd(*check);
        QCOMPARE(outcome_.messages,
                 QStringList{"Ошибка: Не удалось получить подпись обновления...\nno signature"});
        // The package is never requested, because the signature failed first.
        QCOMPARE(server_->Requests(), (QStringList{kHistoryPath, kSignaturePath}));
        QVERIFY(!outcome_.installed);
    }

    // When the installer hook returns false, the error message is shown and the program is not
    // closed.
    void anInstallerThatDoesNotStartIsReported() {
        ServeGoodRelease();
        installerStarts_ = false;
        auto check = MakeCheck();
        RunToEnd(*check);
        QCOMPARE(outcome_.messages, QStringList{"Ошибка: Ошибка при запуске обновления..."});
        QVERIFY(!outcome_.closed);
    }

    void cancellingTheDownloadEndsItQuietly() {
        ServeGoodRelease();
        // The package is held back, so the download is still running when the button is clicked.
        server_->Set(kPackagePath, {200, {}, true});
        auto check = MakeCheck();
        check->Check();
        // The load window exists only after the offer is accepted and the signature fetched, so it
        // is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(check->LoadWindow() != nullptr, 20000);
        TFormUpgradeLoad* load = check->LoadWindow();
        QCOMPARE(load->windowTitle(), QString("Загрузка обновления..."));
        QCOMPARE(load->TextLabel()->text(),
                 QString("Выполняется загрузка обновления программы Kandela  v1.2.3.5"));
        QCOMPARE(load->ProgressLabel()->text(), QString("0 %"));
        QCOMPARE(load->Button()->text(), QString("Прервать"));
        QTRY_VERIFY_WITH_TIMEOUT(server_->Requests().contains(kPackagePath), 20000);
        // The check has not finished while the package is held, so the click below is what ends
        // it.
        QVERIFY(!outcome_.finished);
        QTest::mouseClick(load->Button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(outcome_.finished, 20000);
        QCOMPARE(outcome_.messages, QStringList{});
        QVERIFY(!outcome_.installed);
    }

    // ShowProgress takes bytes done and total and shows a whole per cent: 300 of 1200 gives 25 %,
    // and 1200 of 1200 gives 100 % with the bar at its maximum.
    void theLoadWindowShowsTheShare() {
        TFormUpgradeLoad load(nullptr, "2.0.0.0", {});
        load.ShowProgress(300, 1200);
        QCOMPARE(load.ProgressLabel()->text(), QString("25 %"));
        load.ShowProgress(1200, 1200);
        QCOMPARE(load.ProgressLabel()->text(), QString("100 %"));
        QCOMPARE(load.ProgressBar()->value(), load.ProgressBar()->maximum());
        // Finished() turns the abort button into a close button.
        load.Finished();
        QCOMPARE(load.Button()->text(), QString("Закрыть"));
    }
};

// QTEST_MAIN creates the application and runs the slots in declaration order, with init() and
// cleanup() around each; the moc include is needed because the Q_OBJECT class is declared in this
// file.
QTEST_MAIN(UpdateCheckTest)
#include "UpdateCheckTest.moc"
