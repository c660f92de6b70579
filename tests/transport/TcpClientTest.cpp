/*
 * Exercises the TCP client against a loopback listener: name resolution, the non-blocking connect
 * that WaitConnect completes, blocking transfers with byte counters, closing, and the mapping of
 * system and resolver errors to Windows Sockets numbers. A getaddrinfo defined in the test program
 * counts resolver calls, so tests can tell dotted text that was converted from names that were
 * really looked up. The helpers drive the client the way the worker does: StartConnect begins an
 * attempt, CompleteConnect polls WaitConnect in 1 ms steps, and AwaitPending polls Wait for
 * readability before it reads Pending. Each test owns its listener, client and peer socket, and
 * they close when the test ends.
 */
#include "transport/TcpClient.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/LoopbackListener.h"

// Every name lookup of the test program passes through here, so a test can tell whether
// the client asked the resolver at all. The count is the one piece of shared state the seam
// needs; tests read differences, never absolute values.
namespace {
// A function-local static is created once, on first use, so the counter exists before any lookup
// is counted, whatever order static objects start in.
std::atomic<int>& LookupCount() {
    static std::atomic<int> count{0};
    return count;
}
}  // namespace

// RTLD_NEXT finds the definition that would have served the call without this one, so real
// resolution still happens and the only thing added is the count.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    // Looked up once, on the first call; the cast is needed because dlsym returns an untyped
    // pointer.
    static const auto next = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    // Counted before the call, so lookups that fail, such as the reserved .invalid name, are
    // counted too.
    ++LookupCount();
    return next(node, service, hints, result);
}

namespace nocturna {
namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr char kAnyAddress[] = "0.0.0.0";
constexpr std::uint32_t kLoopbackValue = 0x7F000001;
// The Windows Sockets numbers for ENOTSOCK and ETIMEDOUT, as the Errno cases at the end confirm.
constexpr std::uint32_t kNotSocket = 10038;
constexpr std::uint32_t kTimedOut = 10060;
// Also used as the bound for the closed-peer wait; Accept returns as soon as a connection is
// queued, so the full wait happens only when none arrives.
constexpr int kAcceptPatienceMs = 5000;

// A listening socket on 127.0.0.1 and a free port, closed with the test.
class Listener : public testing::LoopbackListener {
  public:
    explicit Listener(int backlog = 4) : LoopbackListener(backlog) {}
    // The next queued connection, or -1 when none comes within a few seconds.
    int Accept() { return LoopbackListener::Accept(kAcceptPatienceMs); }
};

// The accepted end of a connection, closed with the test.
class PeerSocket {
  public:
    explicit PeerSocket(int fd) : fd_(fd) {}
    ~PeerSocket() { Close(); }
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    bool Valid() const { return fd_ >= 0; }
    void Write(std::string_view bytes) const {
        // ASSERT inside a void helper returns only from Write, so the calling test goes on but is
        // marked failed; a partial send counts as a failure.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    // Setting fd_ to -1 makes a second Close, including the one in the destructor, do nothing, so
    // a descriptor number the system has since reused is never closed.
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

bool StartConnect(TTCPClient& client, std::uint16_t port) {
    // Binds to any local address and port 0 so the system picks the local port; this returns once
    // the attempt has started, not once it is connected.
    return client.Connect(kAnyAddress, 0, kLoopback, port);
}

// Polls WaitConnect the way the worker does, with a bound instead of its 2001 waits.
bool CompleteConnect(TTCPClient& client) {
    // 5000 waits of 1 ms give about five seconds before a test gives up.
    for (int attempt = 0; attempt < 5000; ++attempt) {
        if (client.WaitConnect(1)) {
            return true;
        }
    }
    return false;
}

bool ConnectTo(TTCPClient& client, std::uint16_t port) {
    // Short-circuits, so nothing is polled when the attempt could not even start.
    return StartConnect(client, port) && CompleteConnect(client);
}

// Waits until the system reports received bytes.
std::size_t AwaitPending(TTCPClient& client) {
    for (int attempt = 0; attempt < 5000; ++attempt) {
        // Waits for readability only; a peer that has closed also wakes it, and Pending then
        // returns 0.
        if (client.Wait(true, false, false, 1)) {
            return client.Pending();
        }
    }
    // Zero means nothing arrived in about five seconds; callers compare the result with the number
    // of bytes the peer wrote.
    return 0;
}

// One resolver row: address is checked only when resolves is true, and looksUp says whether the
// resolver must have been asked.
struct ResolveCase {
    const char* name;
    const char* text;
    bool resolves;
    std::uint32_t address;
    bool looksUp;
};

class TcpResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(TcpResolve, DottedTextIsConvertedOtherNamesAreLookedUp) {
    const ResolveCase& c = GetParam();
    TTCPClient client;
    std::uint32_t address = 0;
    // Read as a difference because earlier tests have already added to the shared count.
    const int lookupsBefore = LookupCount();
    EXPECT_EQ(client.Resolve(c.text, address), c.resolves);
    EXPECT_EQ(LookupCount() - lookupsBefore > 0, c.looksUp);
    if (c.resolves) {
        EXPECT_EQ(address, c.address);
    } else {
        // On failure the client reports the no-socket result and keeps a nonzero error from the
        // resolver.
        EXPECT_EQ(client.Result(), kTcpNoSocket);
        EXPECT_NE(client.LastError(), 0u);
    }
}

// The .invalid top-level name is reserved never to resolve, so the last row fails after a real
// lookup without depending on the network.
INSTANTIATE_TEST_SUITE_P(
    Names, TcpResolve,
    ::testing::Values(ResolveCase{"Loopback", "127.0.0.1", true, kLoopbackValue, false},
                      ResolveCase{"AnyAddress", "0.0.0.0", true, 0, false},
                      ResolveCase{"Private", "10.1.2.254", true, 0x0A0102FE, false},
                      ResolveCase{"HostsFile", "localhost", true, kLoopbackValue, true},
                      // The resolver's short form is not dotted IPv4 text, so it is looked up.
                      ResolveCase{"ShortForm", "127.1", true, kLoopbackValue, true},
                      ResolveCase{"ReservedTld", "nocturna-test.invalid", false, 0, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TcpResolveName, AbsentNameFailsWithoutLookup) {
    TTCPClient client;
    std::uint32_t address = 0;
    const int lookupsBefore = LookupCount();
    // An absent name is rejected before the resolver is asked, so the count does not change.
    EXPECT_FALSE(client.Resolve(std::nullopt, address));
    EXPECT_EQ(client.Result(), kTcpNoSocket);
    EXPECT_EQ(LookupCount(), lookupsBefore);
}

TEST(TcpConnect, DottedHostConnectsWithoutLookup) {
    Listener listener;
    TTCPClient client;
    const int lookupsBefore = LookupCount();
    ASSERT_TRUE(StartConnect(client, listener.Port()));
    EXPECT_EQ(LookupCount(), lookupsBefore);
    EXPECT_EQ(client.Result(), kTcpOk);
    EXPECT_TRUE(client.HasSocket());
    // Connect only starts the attempt: the socket exists and the remote end is known, but
    // Connected stays false until WaitConnect sees the connection complete.
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.RemoteAddress().address, kLoopbackValue);
    EXPECT_EQ(client.RemoteAddress().port, listener.Port());
}

TEST(TcpConnect, UnresolvableHostFailsWithResultOne) {
    TTCPClient client;
    EXPECT_FALSE(client.Connect(kAnyAddress, 0, "nocturna-test.invalid", 1883));
    EXPECT_EQ(client.Result(), kTcpNoSocket);
    EXPECT_NE(client.LastError(), 0u);
    EXPECT_FALSE(client.HasSocket());
}

TEST(TcpConnect, CompletedConnectionIsBlockingAndKnowsBothEnds) {
    Listener listener;
    TTCPClient client;
    ASSERT_TRUE(ConnectTo(client, listener.Port()));
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.LocalAddress().address, kLoopbackValue);
    EXPECT_NE(client.LocalAddress().port, 0);
    const int flags = ::fcntl(client.Socket(), F_GETFL, 0);
    // The client makes the socket blocking again once the connect completes, so later Send and
    // Recv wait for data.
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    // Once completed, further waits return at once.
    EXPECT_TRUE(client.WaitConnect(0));
    EXPECT_EQ(client.LastError(), 0u);
}

// The accept queue of a listener with backlog 0 holds one connection; while it is full the
// system ignores further attempts, which therefore stay pending.
TEST(TcpConnect, WaitConnectTimesOutUntilThePeerTakesTheConnection) {
    Listener listener(0);
    TTCPClient filler;
    // The filler takes the only queue slot and is not accepted yet, so the second attempt cannot
    // complete.
    ASSERT_TRUE(ConnectTo(filler, listener.Port()));
    TTCPClient client;
    ASSERT_TRUE(StartConnect(client, listener.Port()));
    for (int call = 0; call < 3; ++call) {
        // Each 1 ms wait times out without ending the attempt, so the same attempt can be waited
        // on again.
        EXPECT_FALSE(client.WaitConnect(1));
        EXPECT_EQ(client.LastError(), kTimedOut);
        EXPECT_FALSE(client.Connected());
    }
    // Accepting the filler frees the slot; the pending attempt can then be queued, which
    // CompleteConnect sees.
    PeerSocket first(listener.Accept());
    ASSERT_TRUE(first.Valid());
    EXPECT_TRUE(CompleteConnect(client));
    EXPECT_TRUE(client.WaitConnect(0));
}

// A refused attempt must look like one that is still pending, as it does on Windows, so
// that the owner keeps to its own retry rhythm.
TEST(TcpConnect, RefusedAttemptKeepsReportingTimedOut) {
    std::uint16_t closedPort = 0;
    {
        // The listener closes at the end of this block, leaving a port number on which nothing
        // listens.
        Listener gone;
        closedPort = gone.Port();
    }
    TTCPClient client;
    ASSERT_TRUE(StartConnect(client, closedPort));
    for (int call = 0; call < 3; ++call) {
        EXPECT_FALSE(client.WaitConnect(1));
        EXPECT_EQ(client.LastError(), kTimedOut);
    }
    EXPECT_FALSE(client.Connected());
}

struct NoSocketCase {
    const char* name;
    // Pending has no failure value of its own, so its row turns a zero count into false and
    // expects error 0.
    bool (*operation)(TTCPClient&);
    std::uint32_t lastError;
};

class TcpWithoutSocket : public ::testing::TestWithParam<NoSocketCase> {};

TEST_P(TcpWithoutSocket, FailsWithResultOne) {
    TTCPClient client;
    EXPECT_FALSE(GetParam().operation(client));
    EXPECT_EQ(client.Result(), kTcpNoSocket);
    EXPECT_EQ(client.LastError(), GetParam().lastError);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TcpWithoutSocket,
    ::testing::Values(
        NoSocketCase{"SetBlocking", [](TTCPClient& c) { return c.SetBlocking(true); }, kNotSocket},
        NoSocketCase{"Send",
                     [](TTCPClient& c) {
                         const char byte = 'x';
                         return c.Send(&byte, 1);
                     },
                     kNotSocket},
        NoSocketCase{"Recv",
                     [](TTCPClient& c) {
                         char byte = 0;
                         return c.Recv(&byte, 1);
                     },
                     kNotSocket},
        NoSocketCase{"Pending", [](TTCPClient& c) { return c.Pending() != 0; }, 0},
        NoSocketCase{"WaitConnect", [](TTCPClient& c) { return c.WaitConnect(0); }, kTimedOut}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TcpClose, WithoutSocketChangesNothing) {
    TTCPClient client;
    EXPECT_FALSE(client.SetBlocking(false));
    // Close reports success here, yet Result and LastError still show that there was no socket.
    EXPECT_TRUE(client.Close());
    EXPECT_EQ(client.Result(), kTcpNoSocket);
    EXPECT_EQ(client.LastError(), kNotSocket);
    EXPECT_FALSE(client.HasSocket());
}

TEST(TcpClose, ForgetsTheConnection) {
    Listener listener;
    TTCPClient client;
    ASSERT_TRUE(ConnectTo(client, listener.Port()));
    EXPECT_TRUE(client.Close());
    EXPECT_FALSE(client.HasSocket());
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.Result(), kTcpOk);
}

class TcpTransfer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ConnectTo(client, listener.Port()));
        // Accepting after the connect has completed finds the queued connection; -1 fails the
        // Valid check and stops the test in SetUp.
        peer = std::make_unique<PeerSocket>(listener.Accept());
        ASSERT_TRUE(peer->Valid());
    }

    Listener listener;
    TTCPClient client;
    std::unique_ptr<PeerSocket> peer;
};

TEST_F(TcpTransfer, SendAndReceiveCountBytes) {
    ASSERT_TRUE(client.Send("hello", 5));
    // LastLength is the count of the most recent call, BytesSent the total since the connect.
    EXPECT_EQ(client.LastLength(), 5);
    EXPECT_EQ(client.BytesSent(), 5);
    peer->Write("abcdef");
    // Six bytes pending and four read leave two, which the last check expects from Pending.
    ASSERT_EQ(AwaitPending(client), 6u);
    char received[4] = {};
    ASSERT_TRUE(client.Recv(received, 4));
    EXPECT_EQ(std::string(received, 4), "abcd");
    EXPECT_EQ(client.BytesReceived(), 4);
    EXPECT_EQ(client.Pending(), 2u);
}

TEST_F(TcpTransfer, RecvSomeTakesWhatIsPendingInOneCall) {
    peer->Write("0123456789");
    const std::size_t pending = AwaitPending(client);
    ASSERT_EQ(pending, 10u);
    char received[64] = {};
    // RecvSome returns however many bytes it got, up to the buffer size, rather than failing when
    // fewer than asked arrive.
    EXPECT_EQ(client.RecvSome(received, sizeof received), 10u);
    EXPECT_EQ(std::string(received, 10), "0123456789");
    EXPECT_EQ(client.Result(), kTcpOk);
    EXPECT_EQ(client.BytesReceived(), 10);
}

TEST_F(TcpTransfer, SendOfNothingSucceeds) {
    const char byte = 0;
    EXPECT_TRUE(client.Send(&byte, 0));
    EXPECT_EQ(client.Result(), kTcpOk);
    EXPECT_EQ(client.BytesSent(), 0);
}

TEST_F(TcpTransfer, ReceiveFromClosedPeerIsShort) {
    peer->Close();
    // A closed peer makes the socket readable with nothing pending; Recv then reads end of stream,
    // a short transfer of 0 bytes rather than a socket error.
    ASSERT_TRUE(client.Wait(true, false, false, kAcceptPatienceMs));
    EXPECT_EQ(client.Pending(), 0u);
    char byte = 0;
    EXPECT_FALSE(client.Recv(&byte, 1));
    EXPECT_EQ(client.Result(), kTcpShortTransfer);
    EXPECT_EQ(client.LastLength(), 0);
    EXPECT_EQ(client.RecvSome(&byte, 1), 0u);
    EXPECT_EQ(client.Result(), kTcpShortTransfer);
}

// Writing into a connection the peer has closed must fail, not kill the process.
TEST_F(TcpTransfer, SendToClosedPeerFailsWithoutSignal) {
    peer->Close();
    const std::string block(4096, 'x');
    bool sent = true;
    // The first writes can still succeed while the system buffers them before the peer's reset
    // comes back, so the loop writes until one fails, at most 100 times.
    for (int attempt = 0; attempt < 100 && sent; ++attempt) {
        sent = client.Send(block.data(), block.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(sent);
    // A failed write is a socket error, unlike end of stream on receive.
    EXPECT_EQ(client.Result(), kTcpSocketError);
    EXPECT_NE(client.LastError(), 0u);
}

TEST_F(TcpTransfer, CountersRestartWithEveryConnect) {
    ASSERT_TRUE(client.Send("abc", 3));
    peer->Write("xy");
    ASSERT_EQ(AwaitPending(client), 2u);
    char received[2];
    ASSERT_TRUE(client.Recv(received, 2));
    ASSERT_EQ(client.BytesSent(), 3);
    ASSERT_EQ(client.BytesReceived(), 2);
    // Starting a new attempt on the same client replaces the connection and sets both counters
    // back to 0 before that attempt completes.
    ASSERT_TRUE(StartConnect(client, listener.Port()));
    EXPECT_EQ(client.BytesSent(), 0);
    EXPECT_EQ(client.BytesReceived(), 0);
    EXPECT_FALSE(client.Connected());
}

struct ErrorCase {
    int posix;
    std::uint32_t windows;
};

class TcpErrorNumbers : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TcpErrorNumbers, FollowWindowsSockets) {
    // LastSocketError reads errno, so the test sets it directly instead of causing a real failure.
    errno = GetParam().posix;
    EXPECT_EQ(platform::LastSocketError(), GetParam().windows);
}

INSTANTIATE_TEST_SUITE_P(Errno, TcpErrorNumbers,
                         ::testing::Values(ErrorCase{ECONNREFUSED, 10061},
                                           ErrorCase{ETIMEDOUT, 10060}, ErrorCase{ENOTSOCK, 10038},
                                           ErrorCase{ECONNRESET, 10054},
                                           ErrorCase{EWOULDBLOCK, 10035},
                                           ErrorCase{EINPROGRESS, 10036},
                                           ErrorCase{EADDRINUSE, 10048},
                                           // no Windows Sockets equivalent: kept as it is
                                           ErrorCase{ENOENT, static_cast<std::uint32_t>(ENOENT)}));

TEST(TcpErrorNumbers, LookupFailuresFollowWindowsSockets) {
    // Resolver failures have their own mapping, because EAI codes are separate from errno values.
    EXPECT_EQ(platform::LookupError(EAI_NONAME), 11001u);
    EXPECT_EQ(platform::LookupError(EAI_AGAIN), 11002u);
    EXPECT_EQ(platform::LookupError(EAI_FAIL), 11003u);
}

}  // namespace
}  // namespace nocturna
