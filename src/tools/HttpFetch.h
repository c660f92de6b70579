#pragma once

#include <functional>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace nocturna::tools {

// One HTTP GET that never blocks the window: the body arrives through the event loop, with
// progress, a time limit and a size limit. A limit that is hit ends the transfer as a
// failure; so does a response code of 400 or more, whose body is kept as the server's text.
struct HttpLimits {
    int timeoutMs = 0;    // no data for this long ends the transfer
    qint64 maxBytes = 0;  // a larger body, announced or received, ends the transfer
};

struct HttpResult {
    bool ok = false;
    int status = 0;   // the HTTP response code, 0 without a response
    QByteArray body;  // also the server's text on a failure
    QString error;    // why it failed, for the operator
};

class HttpFetch final : public QObject {
  public:
    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Done = std::function<void(const HttpResult&)>;

    HttpFetch(QNetworkAccessManager& network, QObject* parent);
    ~HttpFetch() override;

    // One transfer at a time; `done` is called once, also after Abort.
    void Get(const QUrl& url, HttpLimits limits, Progress progress, Done done);
    void Abort();
    bool Running() const { return !reply_.isNull(); }

  private:
    void OnProgress(qint64 received, qint64 total);
    void OnFinished();

    QNetworkAccessManager& network_;
    QPointer<QNetworkReply> reply_;
    HttpLimits limits_;
    Progress progress_;
    Done done_;
    QString limitError_;
    QByteArray body_;
};

}  // namespace nocturna::tools
