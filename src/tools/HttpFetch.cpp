#include "tools/HttpFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace nocturna::tools {

HttpFetch::HttpFetch(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), network_(network) {}

HttpFetch::~HttpFetch() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void HttpFetch::Get(const QUrl& url, HttpLimits limits, Progress progress, Done done) {
    Abort();
    limits_ = limits;
    progress_ = std::move(progress);
    done_ = std::move(done);
    limitError_.clear();
    body_.clear();
    QNetworkRequest request(url);
    request.setTransferTimeout(limits_.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this, &HttpFetch::OnProgress);
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        // Read as it comes, so the size limit holds for a server that announces nothing.
        body_ += reply_->readAll();
        if (body_.size() > limits_.maxBytes) {
            limitError_ = "Файл больше допустимого размера";
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, &HttpFetch::OnFinished);
}

void HttpFetch::Abort() {
    if (reply_) {
        if (limitError_.isEmpty()) {
            limitError_ = "Загрузка прервана";
        }
        reply_->abort();
    }
}

void HttpFetch::OnProgress(qint64 received, qint64 total) {
    if (total > limits_.maxBytes || received > limits_.maxBytes) {
        limitError_ = "Файл больше допустимого размера";
        reply_->abort();
        return;
    }
    if (progress_) {
        progress_(received, total);
    }
}

void HttpFetch::OnFinished() {
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    if (!reply) {
        return;
    }
    reply->deleteLater();
    if (limitError_.isEmpty()) {
        body_ += reply->readAll();
    }
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = body_;
    if (!limitError_.isEmpty()) {
        result.error = limitError_;
        result.body.clear();
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        result.error = "Время ожидания ответа сервера истекло";
    } else if (result.status >= 400 ||
               (result.status == 0 && reply->error() != QNetworkReply::NoError)) {
        result.error = reply->errorString();
    } else {
        result.ok = true;
    }
    body_.clear();
    Done done = std::move(done_);
    done_ = nullptr;
    progress_ = nullptr;
    if (done) {
        done(result);
    }
}

}  // namespace nocturna::tools
