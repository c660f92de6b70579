/*
 * Fetches one URL at a time through a QNetworkAccessManager, either into memory (Get) or into a
 * file (Save), under a byte limit, a no-data timeout and an optional overall timer. Bytes arrive
 * in OnReadyRead, and the rest in OnFinished; Keep sends them to body_ or to the file. Stop keeps
 * the first reason in limitError_ and aborts the reply, whose finished signal leads to OnFinished.
 * That builds one HttpResult, keeps or deletes the file and calls done once.
 */
#include "tools/HttpFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "storage/File.h"

namespace nocturna::tools {
namespace {

constexpr int kFirstErrorStatus = 400;

}  // namespace

HttpFetch::HttpFetch(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), network_(network) {
    // The total timer bounds the whole request from Start, while setTransferTimeout aborts only
    // when no bytes move for that long.
    totalTimer_.setSingleShot(true);
    connect(&totalTimer_, &QTimer::timeout, this,
            [this] { Stop("Время ожидания ответа сервера истекло"); });
}

HttpFetch::~HttpFetch() {
    // Disconnecting first means the abort reaches no handler of this half-destroyed object and
    // runs no done callback; a partial file is then removed.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    DropFile();
}

void HttpFetch::Get(const QUrl& url, HttpLimits limits, Progress progress, Done done) {
    // Abort stops any running request before Start resets the fields it shares with the new one.
    Abort();
    filePath_.clear();
    Start(url, limits, std::move(progress), std::move(done));
}

void HttpFetch::Save(const QUrl& url, HttpLimits limits, std::filesystem::path file,
                     Progress progress, Done done) {
    Abort();
    filePath_ = std::move(file);
    Start(url, limits, std::move(progress), std::move(done));
}

void HttpFetch::Start(const QUrl& url, HttpLimits limits, Progress progress, Done done) {
    limits_ = limits;
    progress_ = std::move(progress);
    done_ = std::move(done);
    limitError_.clear();
    body_.clear();
    received_ = 0;
    textCut_ = false;
    file_.reset();
    QNetworkRequest request(url);
    request.setTransferTimeout(limits_.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this, &HttpFetch::OnProgress);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpFetch::OnReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpFetch::OnFinished);
    if (limits_.totalMs > 0) {
        totalTimer_.start(limits_.totalMs);
    }
}

void HttpFetch::Abort() {
    Stop("Загрузка прервана");
}

void HttpFetch::Stop(const QString& why) {
    if (reply_) {
        // Only the first reason is kept: a size stop followed by the timer still reports the size.
        if (limitError_.isEmpty()) {
            limitError_ = why;
        }
        reply_->abort();
    }
}

bool HttpFetch::ErrorAnswer() const {
    // Before the headers arrive the status reads as 0, so an answer counts as an error only once
    // its status is known.
    return reply_ &&
           reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= kFirstErrorStatus;
}

void HttpFetch::OnReadyRead() {
    if (!reply_ || !limitError_.isEmpty() || textCut_) {
        return;
    }
    if (ErrorAnswer()) {
        // Only the start of an error page is the operator's business; a huge one is not read.
        body_ += reply_->read(kServerTextBytes - body_.size());
        if (body_.size() >= kServerTextBytes) {
            textCut_ = true;
            reply_->abort();
        }
        return;
    }
    // Read as it comes, so the size limit holds for a server that announces nothing.
    const QByteArray bytes = reply_->readAll();
    received_ += bytes.size();
    // The limit is checked before Keep, so a chunk that passes it is never written.
    if (received_ > limits_.maxBytes) {
        Stop("Файл больше допустимого размера");
        return;
    }
    if (!Keep(bytes)) {
        Stop("Не удалось записать файл " + QString::fromStdString(filePath_.string()));
    }
}

bool HttpFetch::Keep(const QByteArray& bytes) {
    if (filePath_.empty()) {
        body_ += bytes;
        return true;
    }
    // The file is created with CreateAlways on the first Keep. OnFinished calls Keep for a good
    // answer even with no bytes left, so an empty body still leaves an empty file.
    if (!file_) {
        file_ = std::make_unique<TFile>();
        if (!file_->Open(filePath_, FileAccess::Write, FileDisposition::CreateAlways)) {
            return false;
        }
    }
    return file_->Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void HttpFetch::DropFile() {
    // Only a file this request opened is deleted; memory downloads never touch the disk.
    if (file_) {
        file_.reset();
        std::error_code ignored;
        std::filesystem::remove(filePath_, ignored);
    }
}

void HttpFetch::OnProgress(qint64 received, qint64 total) {
    if (!reply_ || ErrorAnswer()) {
        return;
    }
    // total is -1 when the size is unknown. An announced size over the limit stops the request
    // before its body is read.
    if (total > limits_.maxBytes || received > limits_.maxBytes) {
        Stop("Файл больше допустимого размера");
        return;
    }
    if (progress_) {
        progress_(received, total);
    }
}

void HttpFetch::OnFinished() {
    QNetworkReply* reply = reply_;
    // Clearing reply_ first makes ErrorAnswer and Stop see no active request, and a second
    // finished returns here.
    reply_ = nullptr;
    totalTimer_.stop();
    if (!reply) {
        return;
    }
    reply->deleteLater();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (limitError_.isEmpty() && !textCut_) {
        if (result.status >= kFirstErrorStatus) {
            body_ += reply->read(kServerTextBytes - body_.size());
        } else {
            const QByteArray rest = reply->readAll();
            received_ += rest.size();
            if (received_ > limits_.maxBytes) {
                limitError_ = "Файл больше допустимого размера";
            } else if (!Keep(rest)) {
                limitError_ =
                    "Не удалось записать файл " + QString::fromStdString(filePath_.string());
            }
        }
    }
    result.size = received_;
    if (!limitError_.isEmpty()) {
        result.error = limitError_;
    } else if (result.status >= kFirstErrorStatus) {
        result.body = body_;
        result.error = reply->errorString();
    } else if (reply->error() != QNetworkReply::NoError) {
        // A connection broken or closed in the middle: what came is not the whole body.
        result.error = reply->error() == QNetworkReply::OperationCanceledError
                           ? QString("Время ожидания ответа сервера истекло")
                           : reply->errorString();
    } else if (announced.isValid() && announced.toLongLong() != received_) {
        // With a Content-Length of 1000 and 800 bytes received, the error reads "800 из 1000
        // байт".
        result.error = "Файл получен не полностью: " + QString::number(received_) + " из " +
                       QString::number(announced.toLongLong()) + " байт";
    } else {
        result.ok = true;
        result.body = body_;
    }
    // On success, resetting file_ closes the file and keeps it; on failure, DropFile deletes the
    // partial file.
    if (result.ok) {
        file_.reset();
    } else {
        DropFile();
    }
    body_.clear();
    // The callbacks are cleared before done runs, so done may start the next Get or Save without
    // its new callbacks being overwritten or called again.
    Done done = std::move(done_);
    done_ = nullptr;
    progress_ = nullptr;
    if (done) {
        done(result);
    }
}

}  // namespace nocturna::tools
