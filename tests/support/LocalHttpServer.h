#pragma once

#include <map>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace nocturna::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 and a free port, inside the test's own event loop:
// each GET is answered from a table of paths, unknown paths with 404, and the connection
// closed. A held path never answers, as a stalled server would not.
class LocalHttpServer final : public QObject {
  public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool hold = false;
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
        reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += response.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QString, Response> responses_;
    std::map<QTcpSocket*, QByteArray> pending_;
    QStringList requests_;
};

}  // namespace nocturna::testing
