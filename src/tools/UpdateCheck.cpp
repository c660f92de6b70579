/*
 * Runs the update as a chain of asynchronous steps, each started from the previous one's callback:
 * fetch the version history, offer the newer versions, fetch the signature, save the package to a
 * partial file, verify it on a worker thread, rename it and start it. Each callback first looks at
 * cancelled_, which Cancel sets from the wait or load window. Every path ends in End, which calls
 * the finished hook; failures go through Fail, which reports them and closes the load window.
 */
#include "tools/UpdateCheck.h"

#include <memory>

#include <QDesktopServices>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>

#include "tools/UpgradeLoadWindow.h"
#include "tools/UpgradeWindow.h"
#include "tools/update/PackageSignature.h"
#include "ui/QtText.h"

namespace nocturna::tools {
namespace {

constexpr std::string_view kHistoryName = "release_r.txt";
constexpr std::string_view kSignatureSuffix = ".sig";
constexpr std::string_view kPartialSuffix = ".part";

// What the server said, for the operator: the start of its page (the fetch keeps no more),
// or the transfer's error without one.
QString ServerText(const HttpResult& result) {
    return result.body.isEmpty() ? result.error : QString::fromUtf8(result.body);
}

void RemoveFile(const std::filesystem::path& file) {
    std::error_code ignored;
    // A missing file or a failed removal is ignored.
    std::filesystem::remove(file, ignored);
}

bool OpenWithSystem(const std::filesystem::path& file) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

}  // namespace

std::optional<UpdateSource> MakeUpdateSource(std::string_view baseAddress,
                                             std::string_view packagePath) {
    std::string base(baseAddress);
    // Trailing slashes and blanks are trimmed so that joining with a path that starts with '/'
    // gives a single slash; an address made only of these yields no source.
    while (!base.empty() && (base.back() == '/' || base.back() == ' ')) {
        base.pop_back();
    }
    if (base.empty()) {
        return std::nullopt;
    }
    std::string path(packagePath);
    // The path always starts with a slash, so rfind below finds one and slash + 1 stays in range;
    // an empty path becomes '/' with an empty package name.
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    // With base 'srv/upd/' and path 'app/setup.exe', the result is package
    // 'srv/upd/app/setup.exe', name 'setup.exe', signature 'srv/upd/app/setup.exe.sig' and history
    // 'srv/upd/app/release_r.txt'.
    const std::size_t slash = path.rfind('/');
    UpdateSource source;
    source.packageName = app::Q(path.substr(slash + 1));
    source.package = QUrl(app::Q(base + path));
    source.signature = QUrl(app::Q(base + path + std::string(kSignatureSuffix)));
    source.history = QUrl(app::Q(base + path.substr(0, slash + 1) + std::string(kHistoryName)));
    return source;
}

UpdateCheck::UpdateCheck(QWidget* owner, QNetworkAccessManager& network, UpdateSource source,
                         std::string publicKey, ProgramVersion running,
                         std::filesystem::path updateFolder, Hooks hooks, Limits limits)
    : QObject(owner),
      owner_(owner),
      source_(std::move(source)),
      publicKey_(std::move(publicKey)),
      running_(running),
      updateFolder_(std::move(updateFolder)),
      hooks_(std::move(hooks)),
      limits_(limits),
      fetch_(network, this) {}

UpdateCheck::~UpdateCheck() {
    if (checker_) {
        // The check only reads the file; it ends on its own and must not outlive its owner.
        checker_->wait();
    }
    if (wait_) {
        wait_->deleteLater();
    }
}

QProgressDialog* UpdateCheck::WaitWindow() const {
    return wait_;
}

TFormUpgradeLoad* UpdateCheck::LoadWindow() const {
    return load_;
}

std::filesystem::path UpdateCheck::PackageFile() const {
    return updateFolder_ / app::S(source_.packageName);
}

std::filesystem::path UpdateCheck::PartialFile() const {
    return updateFolder_ / (app::S(source_.packageName) + std::string(kPartialSuffix));
}

void UpdateCheck::Check() {
    // The flag is cleared and a new wait window is made on each call.
    cancelled_ = false;
    wait_ = new QProgressDialog("Запрос истории версий...", "Отмена", 0, 0, owner_);
    wait_->setObjectName("UpdateCheckWait");
    wait_->setWindowTitle("Проверка обновления");
    wait_->setAttribute(Qt::WA_DeleteOnClose);
    // A 0 to 0 range shows a busy bar; with a minimum duration of 0 it appears at once.
    wait_->setAutoReset(false);
    wait_->setMinimumDuration(0);
    connect(wait_, &QProgressDialog::canceled, this, &UpdateCheck::Cancel);
    wait_->show();
    fetch_.Get(source_.history, limits_.history, {},
               [this](const HttpResult& result) { OnHistory(result); });
}

void UpdateCheck::Cancel() {
    // The flag is set before the abort, so any callback the abort brings about already sees it.
    cancelled_ = true;
    fetch_.Abort();
}

void UpdateCheck::OnHistory(const HttpResult& result) {
    if (wait_) {
        // Disconnected first, because closing a progress dialog emits canceled, which would set
        // cancelled_ for a reply that has already arrived.
        wait_->disconnect(this);
        wait_->close();
    }
    if (cancelled_) {
        End();
        return;
    }
    if (!result.ok) {
        hooks_.message("Не удалось получить историю версий...\n" + ServerText(result), "Ошибка");
        End();
        return;
    }
    // A successful but empty reply has no server text to add.
    if (result.body.isEmpty()) {
        hooks_.message("Не удалось получить историю версий...", "Ошибка");
        End();
        return;
    }
    // Only versions newer than running_ come back; if none do, the operator is told that no update
    // is needed.
    const std::vector<HistoryVersion> newer = NewerVersions(
        std::string_view(result.body.constData(), static_cast<std::size_t>(result.body.size())),
        running_);
    if (newer.empty()) {
        hooks_.message("Обновление не требуется...", "Сообщение");
        End();
        return;
    }
    Offer(newer);
}

void UpdateCheck::Offer(const std::vector<HistoryVersion>& newer) {
    bool agreed = false;
    // When the offer hook is set, it decides instead of the modal upgrade window.
    if (hooks_.offer) {
        agreed = hooks_.offer(newer);
    } else {
        TFormUpgrade window(owner_, running_, newer);
        agreed = window.exec() == QDialog::Accepted;
    }
    if (!agreed) {
        End();
        return;
    }
    // newer is not empty here because OnHistory returned on empty, so front() is safe; it is the
    // version that gets downloaded.
    Download(newer.front().version);
}

void UpdateCheck::Download(const ProgramVersion& version) {
    // Cleared again because the load window's own cancel calls Cancel for this second phase.
    cancelled_ = false;
    offered_ = version;
    load_ = new TFormUpgradeLoad(owner_, app::Q(VersionText(version)), [this] { Cancel(); });
    load_->setAttribute(Qt::WA_DeleteOnClose);
    load_->show();
    // The check comes after the load window is shown, so a version that is not newer still ends
    // through Fail, with its message and the window closing.
    if (version <= running_) {
        Fail("Версия " + app::Q(VersionText(version)) + " не новее установленной");
        return;
    }
    // The small signature first: without it the large package is not worth fetching.
    fetch_.Get(source_.signature, limits_.signature, {},
               [this](const HttpResult& result) { OnSignature(result); });
}

void UpdateCheck::OnSignature(const HttpResult& result) {
    if (cancelled_) {
        End();
        return;
    }
    if (!result.ok) {
        Fail("Не удалось получить подпись обновления...\n" + ServerText(result));
        return;
    }
    signature_ = result.body.toStdString();
    std::error_code error;
    // Old package and partial files are removed whether or not the folder was made; the creation
    // error is tested only afterwards.
    std::filesystem::create_directories(updateFolder_, error);
    RemoveFile(PackageFile());
    RemoveFile(PartialFile());
    if (error) {
        Fail("Не удалось сохранить файл обновления...");
        return;
    }
    // The package goes into the .part file; progress reaches the load window only while load_ is
    // set.
    fetch_.Save(
        source_.package, limits_.package, PartialFile(),
        [this](qint64 received, qint64 total) {
            if (load_) {
                load_->ShowProgress(received, total);
            }
        },
        [this](const HttpResult& package) { OnPackage(package); });
}

void UpdateCheck::OnPackage(const HttpResult& result) {
    if (cancelled_) {
        RemoveFile(PartialFile());
        End();
        return;
    }
    // Success with zero bytes counts as a failure too, and the partial file is dropped.
    if (!result.ok || result.size == 0) {
        RemoveFile(PartialFile());
        Fail("Не удалось загрузить файл обновления" + source_.packageName + "...\n" +
             ServerText(result));
        return;
    }
    StartCheck();
}

void UpdateCheck::StartCheck() {
    // The result sits in a shared pointer held by both the thread's work and the finished handler,
    // so it outlives the thread. The work gets copies of the file, version, signature and key, and
    // so touches no member while it runs.
    auto outcome = std::make_shared<SignatureCheck>();
    checker_ = QThread::create(
        [outcome, file = PartialFile(), version = offered_, signature = signature_,
         key = publicKey_] { *outcome = CheckPackageSignature(file, version, signature, key); });
    // Parented to this object; the destructor waits for it while checker_ is set.
    checker_->setParent(this);
    connect(checker_, &QThread::finished, this, [this, outcome] {
        // checker_ is cleared before OnChecked runs, so the destructor no longer waits on a thread
        // that has finished.
        checker_->deleteLater();
        checker_ = nullptr;
        OnChecked(*outcome);
    });
    checker_->start();
}

void UpdateCheck::OnChecked(const SignatureCheck& check) {
    // A cancel during verification takes effect only here, after the thread is done, and the file
    // is deleted whatever the result.
    if (cancelled_) {
        RemoveFile(PartialFile());
        End();
        return;
    }
    if (!check.ok) {
        RemoveFile(PartialFile());
        Fail("Обновление не прошло проверку подлинности и удалено:\n" + app::Q(check.error));
        return;
    }
    std::error_code error;
    // Only a package that passed the check gets its final name; until then it exists only as the
    // .part file.
    std::filesystem::rename(PartialFile(), PackageFile(), error);
    if (error) {
        RemoveFile(PartialFile());
        Fail("Не удалось сохранить файл обновления...");
        return;
    }
    Install();
}

void UpdateCheck::Install() {
    const std::filesystem::path file = PackageFile();
    const bool started = hooks_.startInstaller ? hooks_.startInstaller(file) : OpenWithSystem(file);
    if (!started) {
        Fail("Ошибка при запуске обновления...");
        return;
    }
    if (load_) {
        load_->Finished();
        load_->close();
    }
    // End runs before closeProgram, so the finished hook sees the check complete before the
    // program is asked to close.
    End();
    if (hooks_.closeProgram) {
        hooks_.closeProgram();
    }
}

void UpdateCheck::Fail(const QString& text) {
    // Finished comes before the message and close after it, so the load window stays up behind the
    // message.
    if (load_) {
        load_->Finished();
    }
    hooks_.message(text, "Ошибка");
    if (load_) {
        load_->close();
    }
    End();
}

void UpdateCheck::End() {
    // End is the last step of every path; with no finished hook it does nothing.
    if (hooks_.finished) {
        hooks_.finished();
    }
}

}  // namespace nocturna::tools
