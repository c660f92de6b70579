#include "tools/UpdateCheck.h"

#include <fstream>

#include <QDesktopServices>
#include <QWidget>

#include "app/QtText.h"
#include "tools/UpgradeLoadWindow.h"
#include "tools/UpgradeWindow.h"
#include "tools/update/PackageSignature.h"

namespace nocturna::tools {
namespace {

constexpr std::string_view kHistoryName = "release_r.txt";
constexpr std::string_view kSignatureSuffix = ".sig";

// What the server said, for the operator: its page, or the transfer's error without one.
QString ServerText(const HttpResult& result) {
    return result.body.isEmpty() ? result.error : QString::fromUtf8(result.body);
}

bool OpenWithSystem(const std::filesystem::path& file) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

}  // namespace

std::optional<UpdateSource> MakeUpdateSource(std::string_view baseAddress,
                                             std::string_view packagePath) {
    std::string base(baseAddress);
    while (!base.empty() && (base.back() == '/' || base.back() == ' ')) {
        base.pop_back();
    }
    if (base.empty()) {
        return std::nullopt;
    }
    std::string path(packagePath);
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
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

TFormUpgradeLoad* UpdateCheck::LoadWindow() const {
    return load_;
}

void UpdateCheck::Check() {
    fetch_.Get(source_.history, limits_.history, {},
               [this](const HttpResult& result) { OnHistory(result); });
}

void UpdateCheck::OnHistory(const HttpResult& result) {
    if (!result.ok) {
        hooks_.message("Не удалось получить историю версий...\n" + ServerText(result), "Ошибка");
        End();
        return;
    }
    if (result.body.isEmpty()) {
        hooks_.message("Не удалось получить историю версий...", "Ошибка");
        End();
        return;
    }
    const std::vector<HistoryVersion> newer = NewerVersions(
        std::string_view(result.body.constData(), static_cast<std::size_t>(result.body.size())),
        running_);
    if (newer.empty()) {
        hooks_.message("Обновление не требуется...", "Сообщение");
        End();
        return;
    }
    bool agreed = false;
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
    Download(newer.front().version);
}

void UpdateCheck::Download(const ProgramVersion& version) {
    cancelled_ = false;
    load_ = new TFormUpgradeLoad(owner_, app::Q(VersionText(version)), [this] {
        cancelled_ = true;
        fetch_.Abort();
    });
    load_->setAttribute(Qt::WA_DeleteOnClose);
    load_->show();
    fetch_.Get(
        source_.package, limits_.package,
        [this](qint64 received, qint64 total) {
            if (load_) {
                load_->ShowProgress(received, total);
            }
        },
        [this](const HttpResult& result) { OnPackage(result); });
}

void UpdateCheck::OnPackage(const HttpResult& result) {
    if (cancelled_) {
        End();
        return;
    }
    if (!result.ok || result.body.isEmpty()) {
        Fail("Не удалось загрузить файл обновления" + source_.packageName + "...\n" +
             ServerText(result));
        return;
    }
    const QByteArray package = result.body;
    fetch_.Get(source_.signature, limits_.signature, {},
               [this, package](const HttpResult& signature) { OnSignature(package, signature); });
}

void UpdateCheck::OnSignature(const QByteArray& package, const HttpResult& result) {
    if (cancelled_) {
        End();
        return;
    }
    if (!result.ok) {
        Fail("Не удалось получить подпись обновления...\n" + ServerText(result));
        return;
    }
    Install(package, result.body);
}

void UpdateCheck::Install(const QByteArray& package, const QByteArray& signature) {
    std::error_code error;
    std::filesystem::create_directories(updateFolder_, error);
    const std::filesystem::path file = updateFolder_ / app::S(source_.packageName);
    std::filesystem::remove(file, error);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(package.constData(), package.size());
        out.close();
        if (!out) {
            std::filesystem::remove(file, error);
            Fail("Не удалось сохранить файл обновления...");
            return;
        }
    }
    const SignatureCheck check = CheckPackageSignature(
        file, std::string_view(signature.constData(), static_cast<std::size_t>(signature.size())),
        publicKey_);
    if (!check.ok) {
        std::filesystem::remove(file, error);
        Fail("Обновление не прошло проверку подлинности и удалено:\n" + app::Q(check.error));
        return;
    }
    const bool started = hooks_.startInstaller ? hooks_.startInstaller(file) : OpenWithSystem(file);
    if (!started) {
        Fail("Ошибка при запуске обновления...");
        return;
    }
    if (load_) {
        load_->Finished();
        load_->close();
    }
    End();
    if (hooks_.closeProgram) {
        hooks_.closeProgram();
    }
}

void UpdateCheck::Fail(const QString& text) {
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
    if (hooks_.finished) {
        hooks_.finished();
    }
}

}  // namespace nocturna::tools
