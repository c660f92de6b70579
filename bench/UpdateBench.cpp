// The update check downloading a large package from a local server and checking it,
// offscreen: how long it takes, the process's peak memory and the longest pause of the
// window's event loop. The package is made here, byte by byte from a pattern, and signed
// with a key pair made for the run, so its check passes and the installer would start.
//
//   update-download: mb=N ms=T peak_rss_mb=R longest_pause_ms=P

#include <sodium.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>

#include "BenchTiming.h"
#include "storage/TextCodecs.h"
#include "tools/UpdateCheck.h"
#include "tools/update/PackageSignature.h"

using namespace nocturna;

namespace {

// Benchmarks one full update check against a local HTTP server on the offscreen platform,
// reporting wall time, peak memory and the longest event-loop pause. main builds a pattern
// package, signs its SHA-256 with a fresh key pair, serves the release history, signature and
// package through Server, and runs tools::UpdateCheck until its finished hook quits the loop. The
// package is streamed in one-megabyte blocks with at most a few megabytes queued, so the server's
// own memory stays small. The offered version is above the running one, so the check downloads the
// package.
constexpr ProgramVersion kRunning{1, 0, 0, 0};
constexpr ProgramVersion kOffered{9, 0, 0, 0};
// kBlock is one megabyte. kSendAhead caps the bytes queued on the socket at four blocks before the
// server waits for bytesWritten.
constexpr qint64 kBlock = qint64{1} << 20;
constexpr qint64 kSendAhead = qint64{4} << 20;

// One megabyte that the package repeats.
QByteArray PatternBlock() {
    QByteArray block(kBlock, '\0');
    for (qint64 i = 0; i < kBlock; ++i) {
        // Each byte comes from its index multiplied and shifted right 24 bits, so the block is not
        // uniform. The same block is hashed, sent and repeated, so the digest matches the served
        // bytes.
        block[i] = static_cast<char>((i * 2654435761U) >> 24);
    }
    return block;
}

struct Release {
    QByteArray history;
    QByteArray signature;
    QByteArray publicKey;
};

// Hashes `blocks` copies of the block into one digest, which is the same bytes the server sends.
// It then signs the release statement for kOffered and that hex digest with a key pair made here,
// and returns the public key so the check verifies against it.
Release SignedRelease(const QByteArray& block, qint64 blocks) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    for (qint64 i = 0; i < blocks; ++i) {
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(block.data()),
                                  static_cast<unsigned long long>(block.size()));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    // Two hex characters per digest byte, plus the terminating NUL that sodium_bin2hex writes.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    std::vector<std::uint8_t> publicKey(crypto_sign_PUBLICKEYBYTES);
    std::vector<std::uint8_t> secretKey(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    const std::string statement = ReleaseStatement(kOffered, hex);
    std::vector<std::uint8_t> signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(statement.data()), statement.size(),
                         secretKey.data());
    return {QByteArray("9.0.0.0 (01.01.2030)\r\n+ bench\r\n"),
            QByteArray::fromStdString(Base64Encode(signature)),
            QByteArray::fromStdString(Base64Encode(publicKey))};
}

// Serves the history, the signature and the package, the package written as the socket
// takes it so the server itself holds only a few megabytes.
class Server final : public QObject {
  public:
    // The server listens on port 0, so the system picks a free port; Base reads it back with
    // serverPort.
    Server(const Release& release, QByteArray block, qint64 blocks)
        : release_(release), block_(std::move(block)), blocks_(blocks) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString Base() const { return "http://127.0.0.1:" + QString::number(server_.serverPort()); }

  private:
    // The request's second space-separated field is the path, as in "GET
    // /update/kandela/package.deb HTTP/1.1". Paths ending in ".sig" get the signature,
    // "release_r.txt" gets the history, and anything else gets the package.
    void Serve(QTcpSocket* socket) {
        const QByteArray request = socket->readAll();
        const QByteArray path = request.split(' ').value(1);
        QByteArray body;
        qint64 length = 0;
        if (path.endsWith(".sig")) {
            body = release_.signature;
        } else if (path.endsWith("release_r.txt")) {
            body = release_.history;
        } else {
            // The package length is the block size times the block count; for 256 blocks that is
            // 268,435,456 bytes.
            length = block_.size() * blocks_;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " +
                      QByteArray::number(body.isEmpty() ? length : body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        if (body.isEmpty()) {
            // The shared counter outlives this call because the lambda copied into the
            // bytesWritten connection holds it.
            auto sent = std::make_shared<qint64>(0);
            const auto feed = [this, socket, sent] {
                // Appends whole blocks while fewer than four megabytes are queued. Each
                // bytesWritten signal refills the queue, so at most about five blocks are buffered
                // at once.
                while (*sent < blocks_ && socket->bytesToWrite() < kSendAhead) {
                    socket->write(block_);
                    ++*sent;
                }
                // The connection closes only after every block has been queued and the queue has
                // drained, so Content-Length is met before the close.
                if (*sent == blocks_ && socket->bytesToWrite() == 0) {
                    socket->disconnectFromHost();
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, feed);
            feed();
        } else {
            socket->disconnectFromHost();
        }
    }

    Release release_;
    QByteArray block_;
    qint64 blocks_;
    QTcpServer server_;
};

// On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is forced only when no platform is set in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Defaults to 256 MB. A non-numeric argument gives 0 from atoll and is rejected as usage.
    // sodium_init must succeed before keys are made.
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 256;
    if (sodium_init() < 0 || megabytes <= 0 || megabytes > 512) {
        std::fprintf(stderr, "usage: bench_update [MB, 1..512]\n");
        return 2;
    }
    const QByteArray block = PatternBlock();
    const Release release = SignedRelease(block, megabytes);
    Server server(release, block, megabytes);
    // The process id keeps the download folder distinct for each run. The folder is removed after
    // the run, and removal errors are ignored.
    const QString folder = QDir::tempPath() + "/nocturna-bench-update-" +
                           QString::number(QCoreApplication::applicationPid());

    QNetworkAccessManager network;
    bool started = false;
    QString failure;
    tools::UpdateCheck::Hooks hooks;
    // message keeps the last text shown, offer accepts every version, and startInstaller records
    // that the signed package was accepted. finished quits the loop, which ends app.exec.
    hooks.message = [&failure](const QString& text, const QString&) { failure = text; };
    hooks.offer = [](const std::vector<HistoryVersion>&) { return true; };
    hooks.startInstaller = [&started](const std::filesystem::path&) { return started = true; };
    hooks.finished = [] { QCoreApplication::quit(); };
    const auto source =
        tools::MakeUpdateSource(server.Base().toStdString(), "/update/kandela/package.deb");
    tools::UpdateCheck check(nullptr, network, *source, release.publicKey.toStdString(), kRunning,
                             folder.toStdString(), std::move(hooks));

    // The probe runs across the whole check, so longest_pause_ms covers download and verification.
    bench::EventLoopProbe probe(10);
    const auto start = bench::Steady::now();
    probe.Start();
    check.Check();
    app.exec();
    probe.Stop();
    const double ms = bench::MillisecondsSince(start);
    std::error_code ignored;
    std::filesystem::remove_all(folder.toStdString(), ignored);
    // A run whose installer never started prints the last message and exits with 1, with no timing
    // line.
    if (!started) {
        std::fprintf(stderr, "the package was not accepted: %s\n", qPrintable(failure));
        return 1;
    }
    std::printf("update-download: mb=%lld ms=%.0f peak_rss_mb=%.0f longest_pause_ms=%.1f\n",
                static_cast<long long>(megabytes), ms, PeakRssMb(), probe.LongestGapMs());
    return 0;
}
