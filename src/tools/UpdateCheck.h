#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "tools/HttpFetch.h"
#include "tools/update/PackageSignature.h"
#include "tools/update/VersionHistory.h"

class QNetworkAccessManager;
class QProgressDialog;
class QThread;
class QWidget;

namespace nocturna::tools {

class TFormUpgradeLoad;

// Where the update server keeps the package, its detached signature (the package's name
// with ".sig") and the version history "release_r.txt" beside them.
struct UpdateSource {
    QUrl history;
    QUrl package;
    QUrl signature;
    QString packageName;
};

// None when the base address is empty: the installation has no update server.
std::optional<UpdateSource> MakeUpdateSource(std::string_view baseAddress,
                                             std::string_view packagePath);

// The check for a newer release and its download: the history is fetched and parsed (a
// window with "Отмена" meanwhile), the newer versions offered, the signature fetched, the
// package streamed into the update folder with progress, checked on a worker thread against
// the publisher's key and the offered version, and only then handed to the installer.
// Nothing blocks the window; every transfer has a time limit; every failure ends in one
// short message to the operator.
class UpdateCheck final : public QObject {
  public:
    struct Hooks {
        // The shared message boxes: title "Ошибка" or "Сообщение".
        std::function<void(const QString& text, const QString& title)> message;
        // Offers the newer versions; true to download the first. Shows TFormUpgrade when
        // not set.
        std::function<bool(const std::vector<HistoryVersion>&)> offer;
        // Starts the checked package; true when it started. The system's default action
        // for the file when not set.
        std::function<bool(const std::filesystem::path&)> startInstaller;
        // Ends the program once the installer runs.
        std::function<void()> closeProgram;
        // Called once the check has ended, whatever the outcome.
        std::function<void()> finished;
    };

    // Silence, size and whole-transfer limits; a slow package may take half an hour.
    struct Limits {
        HttpLimits history{30'000, 1 << 20, 60'000};
        HttpLimits package{60'000, qint64{512} << 20, 30 * 60'000};
        HttpLimits signature{30'000, 4096, 60'000};
    };

    UpdateCheck(QWidget* owner, QNetworkAccessManager& network, UpdateSource source,
                std::string publicKey, ProgramVersion running, std::filesystem::path updateFolder,
                Hooks hooks, Limits limits);
    UpdateCheck(QWidget* owner, QNetworkAccessManager& network, UpdateSource source,
                std::string publicKey, ProgramVersion running, std::filesystem::path updateFolder,
                Hooks hooks)
        : UpdateCheck(owner, network, std::move(source), std::move(publicKey), running,
                      std::move(updateFolder), std::move(hooks), Limits{}) {}

    ~UpdateCheck() override;

    void Check();

    // "Проверка обновления" with "Отмена" while the history is fetched, else null.
    QProgressDialog* WaitWindow() const;
    // The download window while the package is fetched and checked, else null.
    TFormUpgradeLoad* LoadWindow() const;

  private:
    void OnHistory(const HttpResult& result);
    void Offer(const std::vector<HistoryVersion>& newer);
    void Download(const ProgramVersion& version);
    void OnSignature(const HttpResult& result);
    void OnPackage(const HttpResult& result);
    // The signature check reads the whole package: on a worker thread.
    void StartCheck();
    void OnChecked(const SignatureCheck& check);
    void Install();
    void Cancel();
    void Fail(const QString& text);
    void End();
    std::filesystem::path PackageFile() const;
    std::filesystem::path PartialFile() const;

    QWidget* owner_;
    UpdateSource source_;
    std::string publicKey_;
    ProgramVersion running_;
    std::filesystem::path updateFolder_;
    Hooks hooks_;
    Limits limits_;
    HttpFetch fetch_;
    QPointer<QProgressDialog> wait_;
    QPointer<TFormUpgradeLoad> load_;
    QThread* checker_ = nullptr;
    ProgramVersion offered_;
    std::string signature_;
    bool cancelled_ = false;
};

}  // namespace nocturna::tools
