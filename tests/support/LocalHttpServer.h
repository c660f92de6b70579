#pragma once

#include <map>
#include <memory>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace nocturna::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 and a free port, inside the test's own event loop:
// each GET is answered from a table of paths, unknown paths with 404, and the connection
// closed. A held path never answers, as a stalled server would not. A response can also
// announce another length than it sends (a transfer cut short) or trickle its body one byte
// at a time (a server that never quite stalls).
class LocalHttpServer final : public QObject {
  public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool hold = false;
        qint64 announcedLength = -1;  // the Content-Length sent; -1: the body's own
        int trickleMs = 0;            // when set, one byte of the body every so often
    };

    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool Listening() const { return server_.isListening(); }
    QString Base() const { return "http://127.0.0.1:" + QString::number(server_.serverPort()); }
    void Set(const QString& path, Response response) { responses_[path] = std::move(response); }
    // The paths asked for, in order.
    const QStringList& Requests() const { return requests_; }

  private:
    void Serve(QTcpSocket* socket) {
        QByteArray& pending = pending_[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QList<QByteArray> request = pending.left(pending.indexOf("\r\n")).split(' ');
        pending_.erase(socket);
        const QString path = request.size() >= 2 ? QString::fromLatin1(request[1]) : QString();
        requests_ << path;
        Response response{404, "Not Found: " + path.toUtf8(), false};
        if (const auto found = responses_.find(path); found != responses_.end()) {
            response = found->second;
        }
        if (response.hold) {
            return;
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) +
                           (response.status < 400 ? " OK" : " Error") + "\r\n";
        reply += "Content-Type: application/octet-stream\r\n";
        const qint64 announced =
            response.announcedLength >= 0 ? response.announcedLength : response.body.size();
        reply += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        if (response.trickleMs > 0) {
            socket->write(reply);
            Trickle(socket, response.body, response.trickleMs);
            return;
        }
        reply += response.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    void Trickle(QTcpSocket* socket, const QByteArray& body, int intervalMs) {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(intervalMs);
    }

    QTcpServer server_;
    std::map<QString, Response> responses_;
    std::map<QTcpSocket*, QByteArray> pending_;
    QStringList requests_;
};

}  // namespace nocturna::testing
