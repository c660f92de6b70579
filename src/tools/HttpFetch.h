#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace nocturna {
class TFile;
}

namespace nocturna::tools {

// One HTTP GET that never blocks the window: the body arrives through the event loop, with
// progress, time limits and a size limit. A limit that is hit ends the transfer as a
// failure; so does a response code of 400 or more, whose first bytes are kept as the
// server's text, and a body shorter than announced or cut by a broken connection.
struct HttpLimits {
    int timeoutMs = 0;    // no data for this long ends the transfer
    qint64 maxBytes = 0;  // a larger body, announced or received, ends the transfer
    int totalMs = 0;      // the whole transfer takes at most this long; 0: no limit
};

struct HttpResult {
    bool ok = false;
    int status = 0;   // the HTTP response code, 0 without a response
    QByteArray body;  // the body (empty when saved to a file); the server's text on a failure
    qint64 size = 0;  // the body's bytes received
    QString error;    // why it failed, for the operator
};

class HttpFetch final : public QObject {
  public:
    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Done = std::function<void(const HttpResult&)>;

    // The server's text kept from an error answer; the rest is not read.
    static constexpr qint64 kServerTextBytes = 1024;

    HttpFetch(QNetworkAccessManager& network, QObject* parent);
    ~HttpFetch() override;

    // One transfer at a time; `done` is called once, also after Abort.
    void Get(const QUrl& url, HttpLimits limits, Progress progress, Done done);
    // The same, with the body written to `file` as it arrives instead of kept in memory.
    // The file is created (replaced) when the first byte comes and removed on a failure. It
    // is not synced to the disk (that would hold the window for a large file): its reader
    // comes next and sees the same bytes.
    void Save(const QUrl& url, HttpLimits limits, std::filesystem::path file, Progress progress,
              Done done);
    void Abort();
    bool Running() const { return !reply_.isNull(); }

  private:
    void Start(const QUrl& url, HttpLimits limits, Progress progress, Done done);
    void OnReadyRead();
    void OnProgress(qint64 received, qint64 total);
    void OnFinished();
    void Stop(const QString& why);
    bool ErrorAnswer() const;
    bool Keep(const QByteArray& bytes);
    void DropFile();

    QNetworkAccessManager& network_;
    QPointer<QNetworkReply> reply_;
    HttpLimits limits_;
    Progress progress_;
    Done done_;
    QString limitError_;
    QByteArray body_;
    qint64 received_ = 0;
    bool textCut_ = false;
    std::filesystem::path filePath_;
    std::unique_ptr<TFile> file_;
    QTimer totalTimer_;
};

}  // namespace nocturna::tools
