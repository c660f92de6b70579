// TLS below the MQTT client: against Mosquitto with a TLS listener, and against a TLS peer
// of the test's own that shows what reached it. Certificates come from a CA the test makes.

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage/ManualClock.h"
#include "support/LoopbackListener.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"
#include "support/TestPki.h"
#include "transport/MqttClient.h"
#include "transport/MqttWorker.h"
#include "transport/SyncBridge.h"
#include "transport/TlsSession.h"

namespace nocturna {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackListener;
using testing::MosquittoBroker;
using testing::TempDir;
using testing::TestPki;

constexpr char kLoopback[] = "127.0.0.1";
constexpr int kPatienceMs = 10000;
constexpr auto kPatience = 15s;

// A TLS server of the test's own: it completes the handshake when the client lets it and
// keeps every application byte the client sends afterwards.
class TlsPeer {
  public:
    TlsPeer(const TestPki::Issued& identity, const std::filesystem::path& clientCa = {},
            bool hangUp = false)
        : context_(SSL_CTX_new(TLS_server_method())), hangUp_(hangUp) {
        SSL_CTX_use_certificate_chain_file(context_, identity.cert.c_str());
        SSL_CTX_use_PrivateKey_file(context_, identity.key.c_str(), SSL_FILETYPE_PEM);
        if (!clientCa.empty()) {
            SSL_CTX_load_verify_locations(context_, clientCa.c_str(), nullptr);
            SSL_CTX_set_verify(context_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                               nullptr);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~TlsPeer() {
        Finish();
        SSL_CTX_free(context_);
    }
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    std::uint16_t Port() const { return listener_.Port(); }
    // Waits until the client has gone.
    void Finish() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // After Finish: whether the handshake completed, and what came after it.
    bool HandshakeDone() const { return handshakeDone_; }
    const std::string& Received() const { return received_; }

  private:
    void Run() {
        // The peer writes with OpenSSL's plain socket calls; a client that has gone must not
        // end the test program. Blocked on this thread only, so the client's own writes
        // would still raise the signal if they could.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = listener_.Accept(kPatienceMs);
        if (fd < 0) {
            return;
        }
        SSL* session = SSL_new(context_);
        SSL_set_fd(session, fd);
        if (SSL_accept(session) == 1) {
            handshakeDone_ = true;
            if (hangUp_) {
                SSL_free(session);
                ::close(fd);
                return;
            }
            char chunk[4096];
            int n = 0;
            while ((n = SSL_read(session, chunk, sizeof chunk)) > 0) {
                received_.append(chunk, static_cast<std::size_t>(n));
            }
        }
        SSL_free(session);
        ::close(fd);
    }

    SSL_CTX* context_;
    bool hangUp_;
    LoopbackListener listener_;
    std::atomic<bool> handshakeDone_{false};
    std::string received_;
    std::thread thread_;
};

class TlsTest : public ::testing::Test {
  protected:
    TempDir dir;
    TestPki pki{dir / "pki", "Nocturna Test CA"};
    TestPki otherPki{dir / "other", "Some Other CA"};

    TlsSettings Trusting(const std::filesystem::path& ca) const {
        TlsSettings tls;
        tls.enabled = true;
        tls.caFile = ca.string();
        return tls;
    }
};

// What the client does on a fresh connection: the TCP connection, the handshake and the
// certificate check all inside WaitOpen; then CONNECT, which is the password's packet.
struct Attempt {
    bool opened = false;
    std::uint32_t errorCode = 0;
    std::string failure;
};

Attempt OpenAndLogIn(const TlsSettings& tls, std::uint16_t port, const char* host = kLoopback) {
    MQTTClient client;
    client.SetServer(host, port);
    client.SetTls(tls);
    Attempt attempt;
    if (!client.Open()) {
        attempt.errorCode = client.ErrorCode();
        return attempt;
    }
    for (int waits = 0; waits < 5000 && client.State() == kMqttTcpStarted; ++waits) {
        if (client.WaitOpen(1)) {
            attempt.opened = true;
            client.Connect("abc", "operator", "secret-password");
            break;
        }
        if (client.ErrorCode() != kMqttNoError) {
            break;
        }
    }
    attempt.errorCode = client.ErrorCode();
    attempt.failure = client.TlsFailure();
    client.Close();
    return attempt;
}

// A certificate that is not right is refused with its reason before a byte of MQTT goes
// out; the login and password never reach the peer.
TEST_F(TlsTest, UnverifiedBrokersAreRefusedWithTheReasonAndNothingIsSent) {
    struct Case {
        const char* name;
        TestPki::Request request;
        bool fromOtherCa;
        const char* reason;
    };
    const Case cases[] = {
        {"another CA", {"other", "IP:127.0.0.1"}, true, "неизвестный издатель сертификата сервера"},
        {"expired",
         {"expired", "IP:127.0.0.1", -7200, -3600},
         false,
         "сертификат сервера просрочен"},
        {"wrong host",
         {"elsewhere", "DNS:broker.example.org,IP:10.1.2.3"},
         false,
         "имя сервера не совпадает с сертификатом"},
    };
    for (const Case& c : cases) {
        const TestPki::Issued identity = (c.fromOtherCa ? otherPki : pki).Issue(c.request);
        TlsPeer peer(identity);
        const Attempt attempt = OpenAndLogIn(Trusting(pki.CaFile()), peer.Port());
        peer.Finish();
        EXPECT_FALSE(attempt.opened) << c.name;
        EXPECT_EQ(attempt.errorCode, kMqttTlsFailed) << c.name;
        EXPECT_EQ(attempt.failure, c.reason) << c.name;
        EXPECT_FALSE(peer.HandshakeDone()) << c.name;
        EXPECT_EQ(peer.Received(), "") << c.name;
    }
}

// The same peer with a certificate that is right: the handshake completes and CONNECT is
// the first thing that reaches it, with the login.
TEST_F(TlsTest, AVerifiedBrokerGetsTheConnectOverTls) {
    TlsPeer peer(pki.Issue({"broker", "IP:127.0.0.1,DNS:localhost"}));
    const Attempt attempt = OpenAndLogIn(Trusting(pki.CaFile()), peer.Port());
    peer.Finish();
    EXPECT_TRUE(attempt.opened) << attempt.failure;
    EXPECT_TRUE(peer.HandshakeDone());
    ASSERT_FALSE(peer.Received().empty());
    EXPECT_EQ(static_cast<unsigned char>(peer.Received()[0]), 0x10);
    EXPECT_NE(peer.Received().find("secret-password"), std::string::npos);
}

// A host name is checked against the certificate's DNS names.
TEST_F(TlsTest, AHostNameIsCheckedAgainstTheCertificatesNames) {
    TlsPeer peer(pki.Issue({"named", "DNS:localhost"}));
    const Attempt attempt = OpenAndLogIn(Trusting(pki.CaFile()), peer.Port(), "localhost");
    peer.Finish();
    EXPECT_TRUE(attempt.opened) << attempt.failure;
}

// A peer that wants a client certificate gets the configured one; without it the
// connection does not come about.
TEST_F(TlsTest, AClientCertificateIsOfferedWhenConfigured) {
    const TestPki::Issued broker = pki.Issue({"broker", "IP:127.0.0.1"});
    const TestPki::Issued console = pki.Issue({"console", "", -3600, 86400, true});
    {
        TlsPeer peer(broker, pki.CaFile());
        TlsSettings tls = Trusting(pki.CaFile());
        tls.certFile = console.cert.string();
        tls.keyFile = console.key.string();
        const Attempt attempt = OpenAndLogIn(tls, peer.Port());
        peer.Finish();
        EXPECT_TRUE(peer.HandshakeDone());
        EXPECT_EQ(static_cast<unsigned char>(peer.Received().at(0)), 0x10);
    }
    {
        TlsPeer peer(broker, pki.CaFile());
        OpenAndLogIn(Trusting(pki.CaFile()), peer.Port());
        peer.Finish();
        EXPECT_FALSE(peer.HandshakeDone());
        EXPECT_EQ(peer.Received(), "");
    }
}

// A broker that hangs up after the handshake: writing on must fail, not raise SIGPIPE,
// which would end the whole console.
TEST_F(TlsTest, WritingToABrokerThatHasGoneFailsWithoutEndingTheProgram) {
    TlsPeer peer(pki.Issue({"broker", "IP:127.0.0.1"}), {}, true);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(peer.Port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    TlsSession session;
    ASSERT_TRUE(session.Configure(Trusting(pki.CaFile())));
    ASSERT_TRUE(session.Begin(fd, kLoopback));
    TlsSession::Progress progress = TlsSession::Progress::WantRead;
    for (int step = 0; step < 5000 && progress != TlsSession::Progress::Done &&
                       progress != TlsSession::Progress::Failed;
         ++step) {
        progress = session.Handshake();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(progress, TlsSession::Progress::Done) << session.Failure();
    peer.Finish();
    const std::string packet(1000, 'x');
    TlsSession::Progress written = TlsSession::Progress::Done;
    for (int i = 0; i < 100 && written != TlsSession::Progress::Failed; ++i) {
        written =
            session.Write(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size());
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(written, TlsSession::Progress::Failed);
    session.End();
    ::close(fd);
}

// Files that cannot be used are the reason, not a crash.
TEST_F(TlsTest, UnusableFilesAreReported) {
    TlsPeer peer(pki.Issue({"broker", "IP:127.0.0.1"}));
    TlsSettings tls = Trusting(dir / "missing-ca.pem");
    const Attempt attempt = OpenAndLogIn(tls, peer.Port());
    peer.Finish();
    EXPECT_EQ(attempt.errorCode, kMqttTlsFailed);
    EXPECT_TRUE(attempt.failure.starts_with("не читается файл сертификата центра"))
        << attempt.failure;
    EXPECT_EQ(peer.Received(), "");
}

// A client key protected by a passphrase is refused with the reason. OpenSSL's own way
// would be to ask for the passphrase on the terminal (or, without one, on standard input),
// holding the connection's thread until someone types it. The check runs in a child
// without a terminal whose standard input offers the passphrase, so asking for it would
// be seen as the key loading; a child that hangs is ended after the patience.
TEST_F(TlsTest, AClientKeyWithAPassphraseIsRefusedWithoutAsking) {
    const TestPki::Issued console = pki.Issue({"console", "", -3600, 86400, true});
    const std::filesystem::path lockedKey = dir / "console-locked-key.pem";
    {
        std::FILE* in = std::fopen(console.key.c_str(), "r");
        ASSERT_NE(in, nullptr);
        EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
        std::fclose(in);
        ASSERT_NE(key, nullptr);
        std::FILE* out = std::fopen(lockedKey.c_str(), "w");
        static const char kPassphrase[] = "passphrase";
        ASSERT_EQ(PEM_write_PrivateKey(out, key, EVP_aes_256_cbc(),
                                       reinterpret_cast<const unsigned char*>(kPassphrase),
                                       sizeof kPassphrase - 1, nullptr, nullptr),
                  1);
        std::fclose(out);
        EVP_PKEY_free(key);
    }
    TlsSettings tls = Trusting(pki.CaFile());
    tls.certFile = console.cert.string();
    tls.keyFile = lockedKey.string();
    const std::string expected = "ключ сертификата клиента " + lockedKey.string() +
                                 " защищён паролем: укажите ключ без пароля";

    constexpr int kRefusedAsExpected = 0;
    constexpr int kLoaded = 1;
    constexpr int kOtherFailure = 2;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();  // no controlling terminal from here on
        int input[2];
        if (::pipe(input) != 0 || ::write(input[1], "passphrase\n", 11) != 11) {
            ::_exit(kOtherFailure);
        }
        ::close(input[1]);
        ::dup2(input[0], STDIN_FILENO);
        TlsSession session;
        const bool configured = session.Configure(tls);
        ::_exit(configured ? kLoaded
                           : (session.Failure() == expected ? kRefusedAsExpected : kOtherFailure));
    }
    int status = 0;
    pid_t ended = 0;
    for (int waits = 0; waits < kPatienceMs / 10 && ended == 0; ++waits) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "loading the key waited for a passphrase";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kRefusedAsExpected)
        << (WEXITSTATUS(status) == kLoaded ? "the passphrase was read from the input"
                                           : "another failure than the passphrase's");

    // The same key without a passphrase still loads.
    TlsSession session;
    tls.keyFile = console.key.string();
    EXPECT_TRUE(session.Configure(tls)) << session.Failure();
}

// Records the worker's calls, registering on every connection.
class Probe final : public WorkerListener {
  public:
    TThreadMQTT* worker = nullptr;
    MQTT_REGISTRATION_PARAMS params;
    std::vector<std::string> logLines;
    std::vector<bool> registrations;
    std::vector<std::pair<std::string, std::string>> messages;

    void OnWorkerLog(std::string_view line) override { logLines.emplace_back(line); }
    void OnConnectionState(bool connected) override {
        if (connected) {
            worker->Register(params);
        }
    }
    void OnRegistrationResult(bool registered) override { registrations.push_back(registered); }
    void OnMessage(std::string_view topic, std::string_view payload) override {
        messages.emplace_back(topic, payload);
    }
};

class TlsBrokerTest : public TlsTest {
  protected:
    void SetUp() override {
        if (!MosquittoBroker::Available()) {
            GTEST_SKIP() << "mosquitto is not installed";
        }
    }
    void TearDown() override {
        if (worker) {
            bridge.WaitForWorker(*worker);
        }
    }

    void StartBroker(const TestPki::Issued& identity, bool requireClientCertificate) {
        std::vector<std::string> lines = {"cafile " + pki.CaFile().string(),
                                          "certfile " + identity.cert.string(),
                                          "keyfile " + identity.key.string()};
        if (requireClientCertificate) {
            lines.push_back("require_certificate true");
        }
        broker =
            std::make_unique<MosquittoBroker>(dir / "broker", MosquittoBroker::Options{{}, lines});
        ASSERT_TRUE(broker->Start());
    }

    void StartWorker(const TlsSettings& tls) {
        worker = std::make_unique<TThreadMQTT>(kLoopback, broker->Port(), bridge);
        probe.worker = worker.get();
        probe.params.clientId = "Client_tls_test";
        worker->SetTls(tls);
        worker->Start();
    }

    bool ServeUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            bridge.ProcessCalls(5ms);
        }
        return true;
    }

    std::unique_ptr<MosquittoBroker> broker;
    Probe probe;
    SyncBridge bridge{probe};
    std::unique_ptr<TThreadMQTT> worker;
};

TEST_F(TlsBrokerTest, ConnectsRegistersSubscribesAndReceivesOverTls) {
    StartBroker(pki.Issue({"broker", "IP:127.0.0.1"}), false);
    StartWorker(Trusting(pki.CaFile()));
    ASSERT_TRUE(ServeUntil([&] { return !probe.registrations.empty(); }));
    EXPECT_EQ(probe.registrations, std::vector<bool>{true});
    worker->SubscribeTopic("application/1/device/+/rx");
    ASSERT_TRUE(ServeUntil([&] { return !probe.logLines.empty(); }));
    EXPECT_EQ(probe.logLines[0], "Успешная подписка: application/1/device/+/rx");
    const std::string publish = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker->Port()) +
                                " --cafile " + pki.CaFile().string() +
                                " -t application/1/device/0102030400003039/rx -m over-tls";
    ASSERT_EQ(std::system(publish.c_str()), 0) << publish;
    ASSERT_TRUE(ServeUntil([&] { return !probe.messages.empty(); }));
    EXPECT_EQ(probe.messages[0].second, "over-tls");
    EXPECT_EQ(worker->TlsFailure(), "");
}

TEST_F(TlsBrokerTest, AnExpiredBrokerCertificateIsReportedAndRetriedWithPauses) {
    StartBroker(pki.Issue({"stale", "IP:127.0.0.1", -7200, -3600}), false);
    StartWorker(Trusting(pki.CaFile()));
    const std::string line = "Ошибка TLS: сертификат сервера просрочен";
    ASSERT_TRUE(ServeUntil([&] { return !probe.logLines.empty(); }));
    EXPECT_EQ(probe.logLines[0], line);
    EXPECT_EQ(worker->TlsFailure(), "сертификат сервера просрочен");
    const auto until = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < until) {
        bridge.ProcessCalls(5ms);
    }
    // Attempts at about 0, 1 and 3 seconds, never a registration.
    EXPECT_LE(worker->ConnectAttempts(), 3);
    EXPECT_TRUE(probe.registrations.empty());
    EXPECT_EQ(worker->Connections(), 0);
}

TEST_F(TlsBrokerTest, ABrokerRequiringAClientCertificateAcceptsTheConfiguredOne) {
    StartBroker(pki.Issue({"broker", "IP:127.0.0.1"}), true);
    const TestPki::Issued console = pki.Issue({"console", "", -3600, 86400, true});
    TlsSettings tls = Trusting(pki.CaFile());
    tls.certFile = console.cert.string();
    tls.keyFile = console.key.string();
    StartWorker(tls);
    ASSERT_TRUE(ServeUntil([&] { return !probe.registrations.empty(); }));
    EXPECT_EQ(probe.registrations, std::vector<bool>{true});
}

}  // namespace
}  // namespace nocturna
