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
#include "tools/update/VersionHistory.h"

class QNetworkAccessManager;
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

// The check for a newer release and its download: the history is fetched and parsed, the
// newer versions offered, the package fetched with progress, saved in the update folder,
// checked against the publisher's key and only then handed to the installer. Nothing
// blocks the window; every failure ends in one message to the operator.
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

    struct Limits {
        HttpLimits history{30'000, 1 << 20};
        HttpLimits package{60'000, qint64{512} << 20};
        HttpLimits signature{30'000, 4096};
    };

    UpdateCheck(QWidget* owner, QNetworkAccessManager& network, UpdateSource source,
                std::string publicKey, ProgramVersion running, std::filesystem::path updateFolder,
                Hooks hooks, Limits limits);
    UpdateCheck(QWidget* owner, QNetworkAccessManager& network, UpdateSource source,
                std::string publicKey, ProgramVersion running, std::filesystem::path updateFolder,
                Hooks hooks)
        : UpdateCheck(owner, network, std::move(source), std::move(publicKey), running,
                      std::move(updateFolder), std::move(hooks), Limits{}) {}

    void Check();

    // The download window while the package is fetched, else null.
    TFormUpgradeLoad* LoadWindow() const;

  private:
    void OnHistory(const HttpResult& result);
    void Download(const ProgramVersion& version);
    void OnPackage(const HttpResult& result);
    void OnSignature(const QByteArray& package, const HttpResult& result);
    // Saves, checks and starts the package; false with the operator told when it fails.
    void Install(const QByteArray& package, const QByteArray& signature);
    void Fail(const QString& text);
    void End();

    QWidget* owner_;
    UpdateSource source_;
    std::string publicKey_;
    ProgramVersion running_;
    std::filesystem::path updateFolder_;
    Hooks hooks_;
    Limits limits_;
    HttpFetch fetch_;
    QPointer<TFormUpgradeLoad> load_;
    bool cancelled_ = false;
};

}  // namespace nocturna::tools
