/*
 * Tests the MQTT client against peers on the loopback interface and compares the exact bytes on
 * the wire. ScriptedPeer plays a broker on its own thread from a fixed list of expected bytes and
 * replies. LivePeer lets a test send and take bytes at chosen moments, and a real mosquitto broker
 * is used when it is installed. Session wraps the client and one MQTT_MESSAGE record and drives
 * Process in bounded loops, while ManualClock or SteppingClock decides when the keep-alive and
 * CONNACK deadlines pass. Tests start the peer, open, send CONNECT, read the CONNACK and exchange
 * packets, then call Finish or Transcript so the peer's thread is joined before its bytes are
 * read.
 */
#include "transport/MqttClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "storage/Cp1251.h"
#include "storage/ManualClock.h"
#include "support/LoopbackListener.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackListener;
using testing::MosquittoBroker;
using testing::ReadBytes;
using testing::TempDir;

using Bytes = std::string;

// The address the client dials; every peer here listens on the same loopback interface.
constexpr char kLoopback[] = "127.0.0.1";
// The longest wait, in milliseconds, for a peer to accept or for a scripted read to see more
// bytes, so a silent client fails its step instead of hanging the test.
constexpr int kPatienceMs = 5000;
// Bounds the polling loops of a test that goes wrong; a passing test needs a few passes.
constexpr int kMaxPasses = 5000;

// The byte after the first, 0x11, is the remaining length: 17, the count of the 19 bytes that
// follow the two-byte fixed header.
constexpr char kConnectAbc[] = "10 11 00 06 4D 51 49 73 64 70 03 02 00 3C 00 03 61 62 63";
constexpr char kConnackAccepted[] = "20 02 00 00";
// The keep-alive pair as the client and the peers exchange it; each is a fixed header with an
// empty body.
constexpr char kPingReq[] = "C0 00";
constexpr char kPingResp[] = "D0 00";

// --- bytes ------------------------------------------------------------------------------

Bytes Hex(std::string_view text) {
    // Each byte must be written as exactly two digits, because the loop always takes two
    // characters after skipping spaces; for example "20 02" gives 0x20 0x02.
    Bytes out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

// The inverse of Hex: uppercase pairs joined by single spaces, so a transcript compares equal to
// the hex constants in the tests; cell holds two digits and the terminator.
std::string ToHex(std::string_view bytes) {
    std::string out;
    char cell[4];
    for (char byte : bytes) {
        std::snprintf(cell, sizeof cell, "%02X", static_cast<unsigned char>(byte));
        out += out.empty() ? "" : " ";
        out += cell;
    }
    return out;
}

// Writes a big-endian 16-bit field, the form used for string lengths and packet identifiers;
// 0x1234 gives 0x12 0x34, and any bits above 0xFFFF are lost.
Bytes Word(std::size_t value) {
    return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// Writes a length-prefixed string, so "a/b" becomes 00 03 followed by the three characters.
Bytes MqttString(std::string_view text) {
    return Word(text.size()) + Bytes(text);
}

// Seven bits per byte, with the high bit set on every byte but the last. For 200: 200 % 128 = 72
// with 1 left, so 72 | 0x80 = 0xC8; then 1 gives 0x01, which is "C8 01". Zero still yields a
// single byte 00, because the loop body runs before the test.
Bytes RemainingLength(std::size_t value) {
    Bytes out;
    do {
        auto digit = static_cast<unsigned char>(value % 128);
        value /= 128;
        if (value > 0) {
            digit |= 0x80;
        }
        out += static_cast<char>(digit);
    } while (value > 0);
    return out;
}

// Builds a whole packet: the first byte, the encoded length of the body, then the body.
Bytes Packet(std::uint8_t firstByte, const Bytes& body) {
    return Bytes(1, static_cast<char>(firstByte)) + RemainingLength(body.size()) + body;
}

// The identifier is written only when the caller passes one, which the tests do for QoS 1 and 2,
// so the body is the topic, the optional identifier, then the payload.
Bytes PublishPacket(std::uint8_t firstByte, std::string_view topic, std::string_view payload,
                    std::optional<std::uint16_t> id = std::nullopt) {
    Bytes body = MqttString(topic);
    if (id) {
        body += Word(*id);
    }
    return Packet(firstByte, body + Bytes(payload));
}

// Views the string's bytes as unsigned data without copying, so the string must outlive the call
// that reads the span.
std::span<const std::uint8_t> AsData(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// --- the broker side --------------------------------------------------------------------

// A broker stand-in on 127.0.0.1: a thread accepts one connection and runs a script of
// steps, each waiting for the exact bytes the client must send and then answering.
class ScriptedPeer {
  public:
    // One exchange: read exactly expect.size() bytes, compare them, wait for delay, then send
    // reply. An empty expect reads nothing and matches at once, which lets a step only send after
    // a delay.
    struct Step {
        Bytes expect;
        Bytes reply;
        bool endAfter = false;  // half-close: the client sees the end, its bytes still arrive
        std::chrono::milliseconds delay{0};  // before the reply
    };

    // thread_ is assigned in the body, after every member is built, so the listener exists before
    // Run calls Accept.
    explicit ScriptedPeer(std::vector<Step> script) : script_(std::move(script)) {
        thread_ = std::thread([this] { Run(); });
    }
    // Joins the thread so a running script never outlives the peer. A test may call Finish first,
    // because the second call finds the thread no longer joinable.
    ~ScriptedPeer() { Finish(); }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t Port() const { return listener_.Port(); }

    // Lets the script run out, takes whatever else the client sent, and returns every byte
    // received.
    Bytes Finish() {
        {
            // The flag is set under the mutex so that Run, which checks it under the same lock,
            // cannot miss the notify.
            const std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        finished_.notify_all();
        // received_ is returned only after the join, so the test reads it without racing the
        // peer's thread.
        if (thread_.joinable()) {
            thread_.join();
        }
        return received_;
    }
    // Empty when every step saw the bytes it expected; valid after Finish.
    const std::string& Failure() const { return failure_; }

  private:
    // True when a byte or the client's end of stream can be read within timeoutMs; poll returns 0
    // on timeout.
    bool Readable(int timeoutMs) const {
        pollfd entry{connection_, POLLIN, 0};
        return ::poll(&entry, 1, timeoutMs) == 1;
    }

    // Reads until count bytes arrive, the client closes, or kPatienceMs passes with nothing
    // readable. Capping each recv at the bytes still missing leaves the next step's bytes in the
    // socket, and a short result is returned as it is, so the comparison in RunScript fails with
    // what did come.
    Bytes ReadExactly(std::size_t count) {
        Bytes got;
        char chunk[4096];
        while (got.size() < count && Readable(kPatienceMs)) {
            const ssize_t n =
                ::recv(connection_, chunk, std::min(sizeof chunk, count - got.size()), 0);
            if (n <= 0) {
                break;
            }
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Loops because send may write only part of the buffer. MSG_NOSIGNAL turns a closed client
    // into an error return instead of SIGPIPE, and that error is recorded in failure_.
    void WriteAll(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                failure_ = "send failed";
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // Collects whatever the client sent after the script, stopping once 20 ms pass with nothing
    // new or the client closes, so the transcript also shows bytes that no step asked for.
    void Drain() {
        char chunk[4096];
        while (Readable(20)) {
            const ssize_t n = ::recv(connection_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return;
            }
            received_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Stops at the first mismatch, so later replies never reach a client that has left the script.
    // Mismatched bytes are still added to received_ and shown in the error text.
    void RunScript() {
        for (const Step& step : script_) {
            const Bytes got = ReadExactly(step.expect.size());
            received_ += got;
            if (got != step.expect) {
                failure_ = "expected " + ToHex(step.expect) + ", got " + ToHex(got);
                return;
            }
            std::this_thread::sleep_for(step.delay);
            WriteAll(step.reply);
            // Shutting only the write side lets the client read an end of stream, while anything
            // it still sends is taken later by Drain.
            if (step.endAfter) {
                ::shutdown(connection_, SHUT_WR);
            }
        }
    }

    // Accepts a single client, plays the script, then holds the socket open until Finish so the
    // client sees no end the script did not ask for.
    void Run() {
        connection_ = listener_.Accept(kPatienceMs);
        if (connection_ < 0) {
            failure_ = "no connection";
            return;
        }
        RunScript();
        // The lock is held through Drain and close; this does not block Finish, which has already
        // released it before joining.
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return finishing_; });
        Drain();
        ::close(connection_);
    }

    std::vector<Step> script_;
    LoopbackListener listener_;
    int connection_ = -1;
    // Written only by the peer's thread and read by Finish after the join.
    Bytes received_;
    // An empty value means every step matched. It is set on the first mismatch, on a failed send,
    // or when no client connects.
    std::string failure_;
    std::mutex mutex_;
    std::condition_variable finished_;
    // Guarded by mutex_ and set once, by Finish.
    bool finishing_ = false;
    std::thread thread_;
};

// A broker stand-in that the test drives by hand, for traffic that must be timed against
// the client's clock: it sends what the test gives it when the test gives it.
class LivePeer {
  public:
    LivePeer() = default;
    // Closes only a socket that Accept returned; a failed Accept leaves connection_ at -1.
    ~LivePeer() {
        if (connection_ >= 0) {
            ::close(connection_);
        }
    }
    LivePeer(const LivePeer&) = delete;
    LivePeer& operator=(const LivePeer&) = delete;

    std::uint16_t Port() const { return listener_.Port(); }

    // Tests open the client first and accept afterwards, which works because a listening socket
    // completes connections before accept is called.
    bool Accept() {
        connection_ = listener_.Accept(kPatienceMs);
        return connection_ >= 0;
    }

    // ASSERT_EQ inside a void helper ends only this helper, not the test; a short or failed send
    // is reported as a failure.
    void Send(const Bytes& bytes) {
        ASSERT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Everything the client has sent so far and not yet taken.
    Bytes Take() {
        // Returns once 20 ms pass with nothing readable, so bytes the client has not yet written
        // are left for a later call.
        Bytes got;
        char chunk[4096];
        pollfd entry{connection_, POLLIN, 0};
        while (::poll(&entry, 1, 20) == 1) {
            const ssize_t n = ::recv(connection_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

  private:
    LoopbackListener listener_;
    int connection_ = -1;
};

// A clock that moves on by a fixed step each time it is read, so that deadlines measured
// while the client waits on a socket expire after a few real milliseconds.
class SteppingClock final : public Clock {
  public:
    // Returns the current tick and then adds the step, so every reading moves time on. With the
    // default step of 0, time stands still except through SleepMs.
    std::uint64_t TickMs() const override { return tick_.fetch_add(step_.load()); }
    std::int64_t UtcSeconds() const override { return 0; }
    LocalDateTime LocalNow() const override { return {}; }
    int StandardBiasMinutes() const override { return 0; }
    // Moves the clock instead of sleeping, so any wait the client makes through the clock costs no
    // real time.
    void SleepMs(unsigned milliseconds) override { tick_ += milliseconds; }
    void SetStep(std::uint64_t step) { step_ = step; }

  private:
    // mutable because the const TickMs advances it.
    mutable std::atomic<std::uint64_t> tick_{0};
    std::atomic<std::uint64_t> step_{0};
};

// --- the client side --------------------------------------------------------------------

struct Delivery {
    // Copies of one message's topic and payload, compared by value so that whole lists of
    // deliveries can be checked with EXPECT_EQ.
    std::string topic;
    std::string payload;
    bool operator==(const Delivery&) const = default;
};

// Lets Google Test print deliveries in its failure messages.
std::ostream& operator<<(std::ostream& out, const Delivery& delivery) {
    return out << delivery.topic << " = " << delivery.payload;
}

class Session {
  public:
    explicit Session(Clock& clock) : client(clock) {}

    ::testing::AssertionResult OpenTo(std::uint16_t port) {
        // Open only starts the TCP connection; WaitOpen is polled up to kMaxPasses times until it
        // reports completion.
        client.SetServer(kLoopback, port);
        if (!client.Open()) {
            return ::testing::AssertionFailure() << "Open, errorCode " << client.ErrorCode();
        }
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            if (client.WaitOpen(1)) {
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "TCP connection not completed";
    }

    // CONNECT "abc" without user or will; the peer answers it.
    ::testing::AssertionResult LogIn(std::uint16_t port) {
        // Stops at the first stage that fails and returns its message: open, Connect, then
        // CONNACK.
        if (auto opened = OpenTo(port); !opened) {
            return opened;
        }
        if (!client.Connect("abc", {}, {})) {
            return ::testing::AssertionFailure() << "Connect refused";
        }
        // Waits for any state other than awaiting CONNACK and then requires connected, so a
        // refusing CONNACK reports its state instead of running out the passes.
        ProcessUntil([this] { return client.State() != kMqttAwaitingConnack; });
        if (client.State() != kMqttConnected) {
            return ::testing::AssertionFailure() << "state " << client.State();
        }
        return ::testing::AssertionSuccess();
    }

    // Runs Process until the condition holds after a pass; false when the client gave up
    // first or the condition never held. Like the worker, it pauses only while nothing waits.
    template <class Condition>
    bool ProcessUntil(Condition done) {
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            // alive is stored before the condition is tested, so a test can read what the final
            // pass returned.
            alive = client.Process(*message);
            // The condition is tested before alive, so a condition met by the same pass that
            // closed the connection still counts as true.
            if (done()) {
                return true;
            }
            if (!alive) {
                return false;
            }
            // Sleeping only when nothing is buffered keeps packets already in the client's buffer
            // from waiting a millisecond each.
            if (!client.HasPendingInput()) {
                std::this_thread::sleep_for(1ms);
            }
        }
        return false;
    }

    bool ProcessUntilDelivered() {
        // A pass that delivers leaves message->length non-zero, so a message with an empty payload
        // is not counted here, as the empty-payload PublishCase rows show.
        return ProcessUntil([this] { return message->length != 0; });
    }

    // Everything delivered until Process gives up.
    std::vector<Delivery> ProcessUntilClosed() {
        // The condition never holds, so the loop runs until Process returns false or the passes
        // run out, recording each pass that left a message.
        std::vector<Delivery> deliveries;
        ProcessUntil([this, &deliveries] {
            if (message->length != 0) {
                deliveries.push_back(Last());
            }
            return false;
        });
        return deliveries;
    }

    Delivery Last() const {
        // Copies the text out of the record, so a later Process can reuse the record without
        // changing the Delivery already returned.
        return {std::string(message->Topic()), std::string(message->Payload())};
    }

    MQTTClient client;
    // One record reused by every Process call; after each pass it holds what that pass delivered,
    // if anything.
    std::unique_ptr<MQTT_MESSAGE> message = std::make_unique<MQTT_MESSAGE>();
    bool alive = true;  // what the last Process returned
};

class MqttClientTest : public ::testing::Test {
  protected:
    // The client writes its log in CP1251; converting it lets tests search for Russian messages
    // written as UTF-8 literals.
    std::string LogText() { return Cp1251ToUtf8(ReadBytes(dir / "MQTT.log")); }

    // Members are built in the order written: the directory and the clock come before the session
    // that uses the clock, and the client reference comes after the session that owns it.
    TempDir dir;
    ManualClock clock;
    Session session{clock};
    MQTTClient& client = session.client;
};

std::string Transcript(ScriptedPeer& peer) {
    // Joins the peer, expects every step to have matched, and returns all bytes the peer received
    // as hex for comparison with the tests' constants.
    const Bytes received = peer.Finish();
    EXPECT_EQ(peer.Failure(), "");
    return ToHex(received);
}

// --- CONNECT ----------------------------------------------------------------------------

struct ConnectCase {
    // The fields follow Connect's parameters in the order they are passed; bytes is the whole
    // CONNECT expected on the wire.
    const char* name;
    const char* clientId;
    const char* user;
    const char* password;
    const char* willTopic;
    std::uint8_t willQos;
    bool willRetain;
    const char* willMessage;
    const char* bytes;
};

class MqttConnectBytes : public MqttClientTest,
                         public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(MqttConnectBytes, AreWrittenByteForByte) {
    const ConnectCase& c = GetParam();
    // The peer expects only the CONNECT and never answers, so the client stays awaiting CONNACK,
    // and Transcript also exposes any extra bytes the client sent.
    ScriptedPeer peer({{Hex(c.bytes), {}}});
    ASSERT_TRUE(session.OpenTo(peer.Port()));
    EXPECT_TRUE(client.Connect(c.clientId, c.user, c.password, c.willTopic, c.willQos, c.willRetain,
                               c.willMessage));
    EXPECT_EQ(client.State(), kMqttAwaitingConnack);
    EXPECT_EQ(Transcript(peer), c.bytes);
}

// The remaining length grows with each length-prefixed field: 17 for NoUser, 17 + 6 + 6 = 29
// (0x1D) with "user" and "pass", 17 + 6 = 23 (0x17) with the user alone, and 17 − 3 = 14 (0x0E)
// for an empty id. PasswordWithoutUser expects the same bytes as NoUser, so a password without a
// user is left out.
INSTANTIATE_TEST_SUITE_P(
    Flags, MqttConnectBytes,
    ::testing::Values(
        ConnectCase{"NoUser", "abc", "", "", "", 0, false, "", kConnectAbc},
        ConnectCase{"UserAndPassword", "abc", "user", "pass", "", 0, false, "",
                    "10 1D 00 06 4D 51 49 73 64 70 03 C2 00 3C 00 03 61 62 63 "
                    "00 04 75 73 65 72 00 04 70 61 73 73"},
        ConnectCase{"PasswordWithoutUser", "abc", "", "pass", "", 0, false, "", kConnectAbc},
        ConnectCase{"UserWithoutPassword", "abc", "user", "", "", 0, false, "",
                    "10 17 00 06 4D 51 49 73 64 70 03 82 00 3C 00 03 61 62 63 00 04 75 73 65 72"},
        ConnectCase{"WillQos1Retained", "abc", "", "", "w/t", 1, true, "bye",
                    "10 1B 00 06 4D 51 49 73 64 70 03 2E 00 3C 00 03 61 62 63 "
                    "00 03 77 2F 74 00 03 62 79 65"},
        ConnectCase{"WillThenUserAndPassword", "abc", "u", "p", "w", 0, false, "",
                    "10 1C 00 06 4D 51 49 73 64 70 03 C6 00 3C 00 03 61 62 63 "
                    "00 01 77 00 00 00 01 75 00 01 70"},
        ConnectCase{"EmptyClientId", "", "", "", "", 0, false, "",
                    "10 0E 00 06 4D 51 49 73 64 70 03 02 00 3C 00 00"}),
    [](const auto& row) { return std::string(row.param.name); });

// MQTT 3.1.1 for brokers that take nothing older: protocol name "MQTT", level 4; the rest of
// the packet as in 3.1.
TEST_F(MqttClientTest, Mqtt311ConnectNamesItsProtocolAndLevel) {
    // 0x1B = 27, two less than the 29 of the matching 3.1 case, because the protocol name is two
    // bytes shorter.
    const char* const kConnect311 =
        "10 1B 00 04 4D 51 54 54 04 C2 00 3C 00 03 61 62 63 00 04 75 73 65 72 00 04 70 61 73 73";
    ScriptedPeer peer({{Hex(kConnect311), {}}});
    ASSERT_TRUE(session.OpenTo(peer.Port()));
    client.SetProtocol(MqttProtocol::V311);
    EXPECT_TRUE(client.Connect("abc", "user", "pass"));
    EXPECT_EQ(Transcript(peer), kConnect311);
}

// --- packets out ------------------------------------------------------------------------

struct LengthCase {
    // body is the PUBLISH's remaining length and lengthBytes its expected encoding in hex.
    std::size_t body;
    const char* lengthBytes;
};

class MqttRemainingLength : public MqttClientTest,
                            public ::testing::WithParamInterface<LengthCase> {};

TEST_P(MqttRemainingLength, IsWrittenInSevenBitGroups) {
    // The topic "t" takes 3 bytes of the body (a two-byte length and the letter), so a body of 3
    // carries an empty payload.
    const std::string payload(GetParam().body - 3, 'p');  // behind the topic "t"
    const Bytes publish = Hex(std::string("30 ") + GetParam().lengthBytes + " 00 01 74") + payload;
    // The second step expects the PUBLISH and sends nothing back.
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted)}, {publish, {}}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    EXPECT_TRUE(client.Publish("t", AsData(payload)));
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + publish));
}

// 127 and 128 sit on either side of the one-byte limit; 16379 = 127 · 128 + 123, and 123 | 0x80 =
// 0xFB, giving "FB 7F".
INSTANTIATE_TEST_SUITE_P(Bodies, MqttRemainingLength,
                         ::testing::Values(LengthCase{3, "03"}, LengthCase{127, "7F"},
                                           LengthCase{128, "80 01"}, LengthCase{200, "C8 01"},
                                           // the most the buffer holds behind its header room
                                           LengthCase{16379, "FB 7F"}));

// Every refused call exceeds the largest body the previous suite writes, 16379. The payload case
// has 3 + 16377 = 16380, the topic case 2 + 16378 = 16380, and the SUBSCRIBE 2 identifier + 2
// length + 16380 + 1 QoS = 16385. Any byte of a refused packet would break the peer's only PUBLISH
// step.
TEST_F(MqttClientTest, PublishTooLongForTheBufferIsRefusedUnsent) {
    const Bytes small = PublishPacket(0x30, "t", "ok");
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted)}, {small, {}}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    EXPECT_FALSE(client.Publish("t", AsData(std::string(16377, 'p'))));
    EXPECT_FALSE(client.Publish(std::string(16378, 't'), {}));
    EXPECT_FALSE(client.Subscribe(std::string(16380, 't')));
    EXPECT_EQ(client.State(), kMqttConnected);
    EXPECT_TRUE(client.Publish("t", AsData("ok")));
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + small));
}

// The first identifier in a fresh session is 2 here, and SUBSCRIBE and UNSUBSCRIBE share one
// counter: 2, 3, 4. The SUBSCRIBE body is 2 + 5 + 1 = 8, and the UNSUBSCRIBE has no QoS byte,
// hence 0x07.
TEST_F(MqttClientTest, SubscribeAndUnsubscribeCarryRisingIdentifiers) {
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted)},
                       {Hex("82 08 00 02 00 03 61 2F 62 00"), {}},
                       {Hex("A2 07 00 03 00 03 61 2F 62"), {}},
                       {Hex("82 06 00 04 00 01 78 00"), {}}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    EXPECT_TRUE(client.Subscribe("a/b"));
    EXPECT_TRUE(client.Unsubscribe("a/b"));
    EXPECT_TRUE(client.Subscribe("x"));
    peer.Finish();
    EXPECT_EQ(peer.Failure(), "");
}

TEST_F(MqttClientTest, PacketIdentifierSkipsZeroWhenItWraps) {
    // Identifiers 2 .. FFFF, then 0001.
    Bytes expected;
    // 65534 packets for identifiers 2 to 0xFFFF, eight bytes each, go into one step, so the peer
    // reads all of them before comparing.
    for (std::size_t id = 2; id <= 0xFFFF; ++id) {
        expected += Hex("82 06") + Word(id) + Hex("00 01 78 00");
    }
    const Bytes wrapped = Hex("82 06 00 01 00 01 78 00");
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted)}, {expected + wrapped, {}}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    // This loop runs 65535 times, one call more than the identifiers 2 to 0xFFFF, so the last call
    // shows where the counter goes after wrapping.
    for (std::size_t id = 2; id <= 0xFFFF + 1; ++id) {
        ASSERT_TRUE(client.Subscribe("x"));
    }
    const Bytes received = peer.Finish();
    EXPECT_EQ(peer.Failure(), "");
    // Only the last two packets are printed, so a failure does not dump half a megabyte; the step
    // comparison has already checked the rest.
    EXPECT_EQ(ToHex(received.substr(received.size() - 16)),
              "82 06 FF FF 00 01 78 00 82 06 00 01 00 01 78 00");
}

// Connect before Open, operations after opening but before CONNECT, Publish while awaiting
// CONNACK, and a second Connect once connected are all refused, and the transcript shows that only
// the single CONNECT went out.
TEST_F(MqttClientTest, OperationsOutsideTheirStateAreRefusedUnsent) {
    EXPECT_FALSE(client.Connect("abc", {}, {}));
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted)}});
    ASSERT_TRUE(session.OpenTo(peer.Port()));
    EXPECT_FALSE(client.Publish("t", AsData("x")));
    EXPECT_FALSE(client.Subscribe("t"));
    EXPECT_FALSE(client.Unsubscribe("t"));
    ASSERT_TRUE(client.Connect("abc", {}, {}));
    EXPECT_FALSE(client.Publish("t", AsData("x")));  // CONNACK not read yet
    ASSERT_TRUE(session.ProcessUntil([this] { return client.State() == kMqttConnected; }));
    EXPECT_FALSE(client.Connect("abc", {}, {}));
    EXPECT_EQ(Transcript(peer), kConnectAbc);
}

TEST_F(MqttClientTest, DisconnectSendsItsTwoBytesAndCloses) {
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted)}, {Hex("E0 00"), {}}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    EXPECT_TRUE(client.Disconnect());
    EXPECT_EQ(client.State(), kMqttClosed);
    // Disconnect also drops the socket, so the next Process returns false at once.
    EXPECT_FALSE(client.Tcp().HasSocket());
    EXPECT_FALSE(client.Process(*session.message));
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + Hex("E0 00")));
}

// --- opening ----------------------------------------------------------------------------

TEST_F(MqttClientTest, OpenFailuresKeepTheirCode) {
    // With no server set, Open fails with kMqttNoHost. A host under .invalid, a name reserved
    // never to resolve, gives kMqttOpenFailed and leaves the client closed.
    EXPECT_FALSE(client.Open());
    EXPECT_EQ(client.ErrorCode(), kMqttNoHost);
    client.SetServer("nocturna-test.invalid", 1883);
    EXPECT_FALSE(client.Open());
    EXPECT_EQ(client.ErrorCode(), kMqttOpenFailed);
    EXPECT_EQ(client.State(), kMqttClosed);
}

TEST_F(MqttClientTest, OpenUsesTheDefaultPortAndOnlyOnce) {
    // Port 0 is replaced by kDefaultPort. A second Open while the connection is starting returns
    // true and keeps the first address, ignoring port 1.
    client.SetServer(kLoopback, 0);
    ASSERT_TRUE(client.Open());
    EXPECT_EQ(client.State(), kMqttTcpStarted);
    EXPECT_EQ(client.Tcp().RemoteAddress().port, MQTTClient::kDefaultPort);
    client.SetServer(kLoopback, 1);
    EXPECT_TRUE(client.Open());
    EXPECT_EQ(client.Tcp().RemoteAddress().port, MQTTClient::kDefaultPort);
    EXPECT_TRUE(client.Close());
    EXPECT_EQ(client.State(), kMqttClosed);
}

// A connection made long after the previous traffic must not start with a PINGREQ.
TEST_F(MqttClientTest, FreshConnectionStartsItsOwnKeepAlivePeriod) {
    // With the clock far from zero, neither the Process before Connect nor Connect itself may
    // treat the new connection as idle; a PINGREQ before or after the CONNECT would show in the
    // transcript.
    clock.SetTick(10'000'000);
    ScriptedPeer peer({{Hex(kConnectAbc), {}}});
    ASSERT_TRUE(session.OpenTo(peer.Port()));
    EXPECT_TRUE(client.Process(*session.message));
    ASSERT_TRUE(client.Connect("abc", {}, {}));
    EXPECT_EQ(Transcript(peer), kConnectAbc);
}

// --- CONNACK ----------------------------------------------------------------------------

struct ConnackCase {
    const char* name;
    const char* bytes;
    // state is the expected client state after the CONNACK, and connackCode the code ConnackCode
    // must report.
    std::uint32_t state;
    std::uint8_t connackCode;
};

class MqttConnack : public MqttClientTest, public ::testing::WithParamInterface<ConnackCase> {};

TEST_P(MqttConnack, DecidesTheConnection) {
    const ConnackCase& c = GetParam();
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(c.bytes)}});
    ASSERT_TRUE(session.OpenTo(peer.Port()));
    ASSERT_TRUE(client.Connect("abc", {}, {}));
    // Whatever the answer, ErrorCode stays kMqttNoError: refusals and malformed answers are told
    // apart by state and ConnackCode. The socket is kept, and the last Process returns true, only
    // when the connection is accepted.
    const bool accepted = c.state == kMqttConnected;
    ASSERT_TRUE(session.ProcessUntil([this] { return client.State() != kMqttAwaitingConnack; }));
    EXPECT_EQ(session.alive, accepted);
    EXPECT_EQ(client.State(), c.state);
    EXPECT_EQ(client.ConnackCode(), c.connackCode);
    EXPECT_EQ(client.ErrorCode(), kMqttNoError);
    EXPECT_EQ(client.Tcp().HasSocket(), accepted);
}

// LongerThanConnack carries remaining length 3 instead of 2, and OtherPacketFirst begins with
// another packet type; both close the client with ConnackCode 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, MqttConnack,
    ::testing::Values(ConnackCase{"Accepted", "20 02 00 00", kMqttConnected, 0},
                      ConnackCase{"NotAuthorised", "20 02 00 05", kMqttClosed, 5},
                      ConnackCase{"IdentifierRejected", "20 02 00 02", kMqttClosed, 2},
                      ConnackCase{"LongerThanConnack", "20 03 00 00 00", kMqttClosed, 0},
                      ConnackCase{"OtherPacketFirst", "90 02 00 00", kMqttClosed, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MqttClientTest, MissingConnackGivesUpAfterFifteenSeconds) {
    ScriptedPeer peer({{Hex(kConnectAbc), {}}});
    ASSERT_TRUE(session.OpenTo(peer.Port()));
    ASSERT_TRUE(client.Connect("abc", {}, {}));
    // At exactly 15000 ms after Connect the client still waits. One millisecond more closes it
    // with kMqttNoConnack, and a closed client keeps returning false.
    clock.Advance(15000);
    EXPECT_TRUE(client.Process(*session.message));
    EXPECT_EQ(client.State(), kMqttAwaitingConnack);
    clock.Advance(1);
    EXPECT_FALSE(client.Process(*session.message));
    EXPECT_EQ(client.ErrorCode(), kMqttNoConnack);
    EXPECT_EQ(client.State(), kMqttClosed);
    EXPECT_FALSE(client.Process(*session.message));
}

TEST_F(MqttClientTest, PeerClosingBeforeConnackIsAReadFailure) {
    // The peer half-closes after reading CONNECT without replying, so the client's first read
    // finds the end: one read error, kMqttDisconnected, and a log line naming BYTE1.
    ScriptedPeer peer({{Hex(kConnectAbc), {}, true}});
    client.StartLog(dir / "MQTT.log");
    ASSERT_TRUE(session.OpenTo(peer.Port()));
    ASSERT_TRUE(client.Connect("abc", {}, {}));
    EXPECT_FALSE(session.ProcessUntil([] { return false; }));
    EXPECT_EQ(client.State(), kMqttClosed);
    EXPECT_EQ(client.ErrorCode(), kMqttDisconnected);
    EXPECT_EQ(client.ReadErrors(), 1);
    EXPECT_NE(LogText().find("Ошибка чтения BYTE1"), std::string::npos);
}

// --- PUBLISH in -------------------------------------------------------------------------

struct PublishCase {
    const char* name;
    Bytes packet;
    // The hex the client must send after the CONNECT; an empty string means nothing may be sent.
    const char* answer;
    std::string topic;
    std::string payload;  // empty: nothing is delivered
};

class MqttIncomingPublish : public MqttClientTest,
                            public ::testing::WithParamInterface<PublishCase> {};

TEST_P(MqttIncomingPublish, IsDeliveredAndAcknowledgedByItsQos) {
    const PublishCase& c = GetParam();
    // The CONNACK and the packet go out in one reply, then the peer half-closes. PacketsRead of 2
    // counts the CONNACK and the PUBLISH, including a PUBLISH that is too long to deliver.
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + c.packet, true}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    const std::vector<Delivery> delivered = session.ProcessUntilClosed();
    std::vector<Delivery> expected;
    if (!c.payload.empty()) {
        expected.push_back({c.topic, c.payload});
    }
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(client.PacketsRead(), 2);
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + Hex(c.answer)));
}

// Topics over 255 characters are cut to 255. Behind topic "t", a payload of 16378 bytes is
// delivered whole, while one byte more is read through and delivers nothing.
INSTANTIATE_TEST_SUITE_P(
    Messages, MqttIncomingPublish,
    ::testing::Values(
        PublishCase{"Qos0", PublishPacket(0x30, "a/b", "hello"), "", "a/b", "hello"},
        PublishCase{"Qos1", PublishPacket(0x32, "a/b", "hello", 0x1234), "40 02 12 34", "a/b",
                    "hello"},
        PublishCase{"Retained", PublishPacket(0x31, "a/b", "kept"), "", "a/b", "kept"},
        // Never asked for; delivered without the assured-delivery exchange.
        PublishCase{"Qos2", PublishPacket(0x34, "a/b", "two", 0x0001), "", "a/b", "two"},
        PublishCase{"EmptyPayload", PublishPacket(0x30, "a/b", ""), "", "a/b", ""},
        PublishCase{"EmptyPayloadQos1", PublishPacket(0x32, "a/b", "", 0x0102), "40 02 01 02",
                    "a/b", ""},
        PublishCase{"TopicCutTo255", PublishPacket(0x30, std::string(300, 'x'), "p"), "",
                    std::string(255, 'x'), "p"},
        PublishCase{"LargestThatFits", PublishPacket(0x30, "t", std::string(16378, 'q')), "", "t",
                    std::string(16378, 'q')},
        PublishCase{"OneByteBeyondTheBuffer", PublishPacket(0x30, "t", std::string(16379, 'q')), "",
                    "t", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// A long message is followed by a short one. The bytes just past the second topic and payload, and
// the last byte of the old 100-byte payload, must be zero, so the record is cleared between
// messages instead of being overwritten in place.
TEST_F(MqttClientTest, EachMessageStartsFromACleanRecord) {
    const Bytes first = PublishPacket(0x30, "long/topic/name", std::string(100, 'z'));
    const Bytes second = PublishPacket(0x30, "a", "ab");
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + first + second}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    ASSERT_TRUE(session.ProcessUntilDelivered());
    ASSERT_TRUE(session.ProcessUntilDelivered());
    EXPECT_EQ(session.Last(), (Delivery{"a", "ab"}));
    EXPECT_EQ(session.message->payload[2], 0);
    EXPECT_EQ(session.message->payload[99], 0);
    EXPECT_EQ(session.message->topic[1], '\0');
}

// --- keep-alive -------------------------------------------------------------------------

TEST_F(MqttClientTest, IdleConnectionPingsThenClosesWhenUnanswered) {
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted)}, {Hex(kPingReq), {}}});
    client.StartLog(dir / "MQTT.log");
    ASSERT_TRUE(session.LogIn(peer.Port()));
    // The period expires only once more than 60000 ms pass: at 60000 nothing is sent, and at 60001
    // the PINGREQ goes out. A further 60001 ms with no answer closes the client with
    // kMqttPingTimeout, while the peer reads the PINGREQ and never answers.
    clock.Advance(60000);
    EXPECT_TRUE(client.Process(*session.message));
    clock.Advance(1);
    EXPECT_TRUE(client.Process(*session.message));  // PINGREQ
    clock.Advance(60000);
    EXPECT_TRUE(client.Process(*session.message));
    clock.Advance(1);
    EXPECT_FALSE(client.Process(*session.message));
    EXPECT_EQ(client.ErrorCode(), kMqttPingTimeout);
    EXPECT_EQ(client.State(), kMqttClosed);
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + Hex(kPingReq)));
    const std::string log = LogText();
    EXPECT_NE(log.find("PING REQ SENT"), std::string::npos);
    EXPECT_NE(log.find("CLOSED BY PING TIMEOUT"), std::string::npos);
}

TEST_F(MqttClientTest, PingResponseKeepsTheConnection) {
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted)},
                       {Hex(kPingReq), Hex(kPingResp)},
                       {Hex(kPingReq), {}}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    clock.Advance(60001);
    ASSERT_TRUE(client.Process(*session.message));
    // Two packets read means the CONNACK and the PINGRESP; the next expired period then sends
    // another PINGREQ, which the peer's third step expects.
    ASSERT_TRUE(session.ProcessUntil([this] { return client.PacketsRead() == 2; }));
    clock.Advance(60001);
    EXPECT_TRUE(client.Process(*session.message));  // a new PINGREQ, not a close
    EXPECT_EQ(client.State(), kMqttConnected);
    EXPECT_EQ(client.ErrorCode(), kMqttNoError);
    peer.Finish();
    EXPECT_EQ(peer.Failure(), "");
}

TEST_F(MqttClientTest, BrokerPingIsAnswered) {
    ScriptedPeer peer(
        {{Hex(kConnectAbc), Hex(kConnackAccepted) + Hex(kPingReq)}, {Hex(kPingResp), {}}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    ASSERT_TRUE(session.ProcessUntil([this] { return client.PacketsRead() == 2; }));
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + Hex(kPingResp)));
}

// A busy broker queues its PINGRESP behind the messages sent before it, so the answer can
// come long after the period. Every packet that arrives proves the connection alive; only
// a period with nothing at all from the broker after a PINGREQ ends it.
TEST_F(MqttClientTest, PingAnswerDelayedBehindTrafficKeepsTheConnection) {
    LivePeer peer;
    ASSERT_TRUE(session.OpenTo(peer.Port()));
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(client.Connect("abc", {}, {}));
    // With LivePeer nothing is answered for the client; the test checks the CONNECT and sends the
    // CONNACK itself.
    ASSERT_EQ(ToHex(peer.Take()), kConnectAbc);
    peer.Send(Hex(kConnackAccepted));
    ASSERT_TRUE(session.ProcessUntil([this] { return client.State() == kMqttConnected; }));

    // One PUBLISH arrives per simulated second for 180 s. PINGREQs fall at second 61 and second
    // 122, each more than 60000 ms after the client last sent, and a third would need second 183.
    // The broker answers neither during the loop, yet each arriving packet keeps the connection.
    constexpr int kSecondsOfTraffic = 180;
    for (int second = 1; second <= kSecondsOfTraffic; ++second) {
        clock.Advance(1000);
        peer.Send(PublishPacket(0x30, "t", std::to_string(second)));
        ASSERT_TRUE(session.ProcessUntilDelivered()) << "closed after " << second << " s";
        ASSERT_EQ(session.Last().payload, std::to_string(second));
    }
    // The client kept asking, once a period, as its own silence required.
    EXPECT_EQ(ToHex(peer.Take()), ToHex(Hex(kPingReq) + Hex(kPingReq)));
    peer.Send(Hex(kPingResp));
    ASSERT_TRUE(
        session.ProcessUntil([this] { return client.PacketsRead() == kSecondsOfTraffic + 2; }));
    EXPECT_EQ(client.State(), kMqttConnected);

    // Silence from the broker for a period after a PINGREQ still ends the connection.
    clock.Advance(60001);
    EXPECT_TRUE(client.Process(*session.message));
    EXPECT_EQ(ToHex(peer.Take()), kPingReq);
    clock.Advance(60001);
    EXPECT_FALSE(client.Process(*session.message));
    EXPECT_EQ(client.ErrorCode(), kMqttPingTimeout);
}

// Sending counts as traffic only one way: with nothing received for a period the
// connection is checked even while the client keeps publishing.
TEST_F(MqttClientTest, PublishingAloneDoesNotPostponeThePing) {
    const Bytes publish = PublishPacket(0x30, "t", "x");
    // The client last received at the start (the CONNACK) and publishes at 30000, so at 60001 the
    // receive side has been silent for more than a period and a PINGREQ follows the PUBLISH.
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted)}, {publish + Hex(kPingReq), {}}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    clock.Advance(30000);
    ASSERT_TRUE(client.Publish("t", AsData("x")));
    clock.Advance(30001);
    EXPECT_TRUE(client.Process(*session.message));
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + publish + Hex(kPingReq)));
}

// Nor does receiving alone: the broker must hear from the client within its period too.
TEST_F(MqttClientTest, ReceivingAloneDoesNotPostponeThePing) {
    // The mirror case: the client last sent at the start (the CONNECT) and receives a PUBLISH at
    // 30000, so at 60001 it must still send a PINGREQ.
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + PublishPacket(0x30, "t", "x")},
                       {Hex(kPingReq), {}}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    clock.Advance(30000);
    ASSERT_TRUE(session.ProcessUntilDelivered());
    clock.Advance(30001);
    EXPECT_TRUE(client.Process(*session.message));
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + Hex(kPingReq)));
}

// --- broken streams ---------------------------------------------------------------------

const Bytes kSentinel = PublishPacket(0x30, "end", "ok");

// Many rows put kSentinel, a well-formed PUBLISH, after the broken bytes; whether it is delivered
// shows whether the client found the next packet boundary.
struct BrokenCase {
    const char* name;
    Bytes bytes;  // after the CONNACK; then the peer ends the connection
    std::vector<Delivery> delivered;
    // kMqttConnected where the peer's end is left for the client's owner to act on, kMqttClosed
    // where the client closed itself.
    std::uint32_t state;  // closed by the client itself, or left to its owner
    std::uint32_t errorCode;
    std::int32_t readErrors;
    const char* answer;
    const char* logText;
};

class MqttBrokenStream : public MqttClientTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(MqttBrokenStream, EndsCleanlyOrStaysInStep) {
    const BrokenCase& c = GetParam();
    // The broken bytes follow the CONNACK in the same reply, and the peer then half-closes, so
    // every row ends with the client reading an end of stream unless it has already closed.
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + c.bytes, true}});
    client.StartLog(dir / "MQTT.log");
    ASSERT_TRUE(session.LogIn(peer.Port()));
    EXPECT_EQ(session.ProcessUntilClosed(), c.delivered);
    EXPECT_EQ(client.ErrorCode(), c.errorCode);
    EXPECT_EQ(client.State(), c.state);
    EXPECT_EQ(client.ReadErrors(), c.readErrors);
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + Hex(c.answer)));
    EXPECT_NE(LogText().find(c.logText), std::string::npos) << c.logText;
}

// Expected deliveries: none, or only the sentinel's topic "end" with payload "ok".
const std::vector<Delivery> kNothing;
const std::vector<Delivery> kOnlySentinel = {{"end", "ok"}};

// FourLengthBytes decodes 80 80 80 01 to 1 · 128³ = 2097152, more than the peer sends, so the
// sentinel is swallowed as body and the end comes as a read error. Five length bytes close the
// client as malformed. PacketBeyondBuffer has a body of 3 + 20000 = 20003, which needs three
// length bytes, making 1 + 3 + 20003 = 20007 dropped; 70000 gives 70007 in the same way. A dropped
// QoS 1 packet is still acknowledged unless its identifier lies past the buffer.
INSTANTIATE_TEST_SUITE_P(
    Streams, MqttBrokenStream,
    ::testing::Values(
        BrokenCase{"EndBetweenPackets", "", kNothing, kMqttConnected, kMqttDisconnected, 0, "",
                   "ERROR: server disconnected"},
        BrokenCase{"EndInLength", Hex("30 80"), kNothing, kMqttConnected, kMqttDisconnected, 1, "",
                   "Ошибка чтения длины"},
        BrokenCase{"EndInBody", Hex("30 0A 00 03 61"), kNothing, kMqttConnected, kMqttDisconnected,
                   1, "", "Ошибка чтения пакета"},
        // Four length bytes are MQTT's limit: the packet is read through until the end.
        BrokenCase{"FourLengthBytes", Hex("30 80 80 80 01") + kSentinel, kNothing, kMqttConnected,
                   kMqttDisconnected, 1, "", "Ошибка чтения пакета"},
        BrokenCase{"LargestLength", Hex("30 FF FF FF 7F") + kSentinel, kNothing, kMqttConnected,
                   kMqttDisconnected, 1, "", "Remaining Length=268435455"},
        BrokenCase{"FiveLengthBytes", Hex("30 80 80 80 80 01") + kSentinel, kNothing, kMqttClosed,
                   kMqttMalformed, 1, "", "ERROR: remaining length of more than four bytes"},
        BrokenCase{"TopicBeyondPacket", Hex("30 05 00 09 61 62 63") + kSentinel, kOnlySentinel,
                   kMqttConnected, kMqttDisconnected, 0, "", "ERROR: topic beyond the packet"},
        BrokenCase{"PublishWithoutTopicLength", Hex("30 01 00") + kSentinel, kOnlySentinel,
                   kMqttConnected, kMqttDisconnected, 0, "", "ERROR: malformed PUBLISH"},
        BrokenCase{"Qos1WithoutIdentifier", Hex("32 03 00 01 61") + kSentinel, kOnlySentinel,
                   kMqttConnected, kMqttDisconnected, 0, "", "ERROR: topic beyond the packet"},
        BrokenCase{"InvalidQos", PublishPacket(0x36, "t", "x", 7) + kSentinel, kOnlySentinel,
                   kMqttConnected, kMqttDisconnected, 0, "", "ERROR: malformed PUBLISH"},
        BrokenCase{"PacketBeyondBuffer",
                   PublishPacket(0x30, "t", std::string(20000, 'x')) + kSentinel, kOnlySentinel,
                   kMqttConnected, kMqttDisconnected, 0, "",
                   "ERROR: message too long: 20007 bytes dropped"},
        BrokenCase{"PacketBeyondSixteenBitLength",
                   PublishPacket(0x30, "t", std::string(70000, 'x')) + kSentinel, kOnlySentinel,
                   kMqttConnected, kMqttDisconnected, 0, "",
                   "ERROR: message too long: 70007 bytes dropped"},
        BrokenCase{"Qos1PacketBeyondBuffer",
                   PublishPacket(0x32, "t", std::string(65000, 'x'), 0x0102) + kSentinel,
                   kOnlySentinel, kMqttConnected, kMqttDisconnected, 0, "40 02 01 02",
                   "ERROR: message too long"},
        BrokenCase{"TopicBeyondBuffer",
                   PublishPacket(0x32, std::string(20000, 't'), "x", 0x0102) + kSentinel,
                   kOnlySentinel, kMqttConnected, kMqttDisconnected, 0, "",
                   "ERROR: packet identifier beyond the buffer"},
        BrokenCase{"OtherPacketsAreOnlyLogged", Hex("90 03 00 02 00 B0 02 00 03") + kSentinel,
                   kOnlySentinel, kMqttConnected, kMqttDisconnected, 0, "",
                   "MQTTUNSUBACK - Unsubscribe Acknowledgment"}),
    [](const auto& row) { return std::string(row.param.name); });

// A packet too long for the buffer is read through whatever its size; the stream stays in
// step and the drop is counted with the packet's length and topic.
TEST_F(MqttClientTest, OversizedPacketsAreCountedAndTheStreamStaysInStep) {
    // The topic is 40 characters, so the body is 2 + 40 + 2 + 3000000 = 3000044. That is at least
    // 128³ and needs four length bytes, which makes big[4] the last one, with no continuation bit.
    const std::string topic = "application/1/device/0102030400003039/rx";
    const Bytes big = PublishPacket(0x32, topic, std::string(3'000'000, 'x'), 0x0A0B);
    ASSERT_EQ(static_cast<unsigned char>(big[4]) & 0x80, 0);  // four length bytes
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + big + kSentinel, true}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    EXPECT_EQ(session.ProcessUntilClosed(), kOnlySentinel);
    EXPECT_EQ(client.PacketsDropped(), 1);
    // The dropped length counts the whole packet, header included, and the PUBACK for 0x0A0B is
    // still sent.
    EXPECT_EQ(client.LastDroppedPacket().length, big.size());
    EXPECT_EQ(client.LastDroppedPacket().topic, topic);
    EXPECT_EQ(client.ReadErrors(), 0);
    EXPECT_EQ(Transcript(peer), ToHex(Hex(kConnectAbc) + Hex("40 02 0A 0B")));
}

// A packet whose rest does not come within the per-byte deadline: what follows would be
// read as new packets, so bytes inside one payload could pose as a message. The client
// closes instead, and nothing from the packet's inside is delivered.
TEST(MqttStalledPacket, ClosesAndDeliversNothingFromItsInside) {
    // The step is set only after login, so the CONNECT and CONNACK happen while time stands still.
    SteppingClock clock;
    Session session(clock);
    // forged is a complete PUBLISH carried as the payload of outer; a client that lost its place
    // inside outer would deliver it.
    const Bytes forged = PublishPacket(0x30, "application/1/device/0000000000000001/rx", "forged");
    const Bytes outer = PublishPacket(0x30, "t", forged);
    // forged is 1 + 1 + 42 + 6 = 50 bytes, so outer's body is 3 + 50 = 53, which fits one length
    // byte; 5 is therefore 1 + 1 + 3.
    const std::size_t cut = 5;  // the fixed header and the topic; the payload comes late
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + outer.substr(0, cut)},
                       {"", outer.substr(cut), false, 1s}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    // Each clock reading moves a second: the deadline passes after 15 waits for the rest,
    // well before the rest is sent.
    clock.SetStep(1000);
    EXPECT_FALSE(session.client.Process(*session.message));
    EXPECT_EQ(session.client.ErrorCode(), kMqttPacketStalled);
    EXPECT_EQ(session.client.State(), kMqttClosed);
    EXPECT_EQ(session.client.ReadErrors(), 1);
    // The record stays empty, and since the closed client's Process returns false at once, no
    // later pass delivers anything either.
    EXPECT_EQ(session.message->length, 0u);
    EXPECT_TRUE(session.ProcessUntilClosed().empty());
}

// Stopping never waits out the per-byte deadline: the clock here never moves, so only the
// stop request can end the wait.
TEST(MqttStalledPacket, StopRequestEndsTheWaitAtOnce) {
    // ManualClock never moves by itself, so the deadline cannot pass; only the flag, set 100 ms
    // later, can end Process.
    ManualClock clock;
    Session session(clock);
    std::atomic<bool> stop{false};
    session.client.SetStopRequest(&stop);
    // The PUBLISH promises a body of 10 bytes but only 3 arrive, leaving Process waiting for the
    // rest.
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + Hex("30 0A 00 03 61")}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(100ms);
        stop = true;
    });
    EXPECT_FALSE(session.client.Process(*session.message));
    stopper.join();
    EXPECT_EQ(session.client.ErrorCode(), kMqttStopped);
    EXPECT_EQ(session.client.State(), kMqttClosed);
}

// --- input buffering --------------------------------------------------------------------

TEST_F(MqttClientTest, BufferedBytesCountAsPendingInput) {
    // Both packets come in one reply, so after the first delivery the second is already in the
    // client's buffer: HasPendingInput reports it, and a single Process delivers it.
    const Bytes both = PublishPacket(0x30, "a", "1") + PublishPacket(0x30, "b", "2");
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + both}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    ASSERT_TRUE(session.ProcessUntilDelivered());
    EXPECT_EQ(session.Last(), (Delivery{"a", "1"}));
    EXPECT_TRUE(client.HasPendingInput());
    EXPECT_TRUE(client.Process(*session.message));
    EXPECT_EQ(session.Last(), (Delivery{"b", "2"}));
    EXPECT_FALSE(client.HasPendingInput());
}

TEST_F(MqttClientTest, ManyMessagesInOneStreamArriveInOrder) {
    // QoS 0 and QoS 1 alternate, with identifier i used only for odd i, so 0 is never an
    // identifier. With 280-byte payloads the stream is nearly 900 KB, so packets must cross the
    // boundaries of the client's reads.
    constexpr int kMessages = 3000;
    Bytes stream;
    for (int i = 0; i < kMessages; ++i) {
        stream +=
            PublishPacket(i % 2 == 0 ? 0x30 : 0x32, "unit/" + std::to_string(i),
                          std::string(280, static_cast<char>('a' + i % 26)),
                          i % 2 == 0 ? std::nullopt : std::optional(static_cast<std::uint16_t>(i)));
    }
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + stream, true}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    const std::vector<Delivery> delivered = session.ProcessUntilClosed();
    ASSERT_EQ(delivered.size(), static_cast<std::size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(delivered[i].topic, "unit/" + std::to_string(i));
        ASSERT_EQ(delivered[i].payload, std::string(280, static_cast<char>('a' + i % 26)));
    }
    // One more than kMessages, for the CONNACK.
    EXPECT_EQ(client.PacketsRead(), kMessages + 1);
    EXPECT_EQ(client.ReadErrors(), 0);
}

// --- protocol log -----------------------------------------------------------------------

TEST_F(MqttClientTest, ProtocolLogRecordsTraffic) {
    const Bytes publish = PublishPacket(0x32, "a/b", "hello", 0x1234);
    // The second step expects the PUBACK for 0x1234 and the answer to the broker's PINGREQ
    // together, then half-closes.
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + publish + Hex(kPingReq)},
                       {Hex("40 02 12 34 D0 00"), {}, true}});
    EXPECT_FALSE(client.IsLogging());
    client.StartLog(dir / "MQTT.log");
    EXPECT_TRUE(client.IsLogging());
    ASSERT_TRUE(session.LogIn(peer.Port()));
    // Three packets read: the CONNACK, the PUBLISH and the PINGREQ.
    ASSERT_TRUE(session.ProcessUntil([this] { return client.PacketsRead() == 3; }));
    client.StopLog();
    EXPECT_FALSE(client.IsLogging());
    // Logging is off by now, so the end of stream must leave no "server disconnected" line, as the
    // final expectation checks.
    EXPECT_FALSE(session.ProcessUntil([] { return false; }));  // the peer's end, unlogged
    peer.Finish();
    const std::string log = LogText();
    // Log lines end in CRLF; hex dumps show an offset, the bytes, and their printable characters
    // with dots for the rest. SEND: 19 is the CONNECT's size.
    for (const char* line :
         {"  SEND: 19\r\n", "  BYTE1: 20 :CONNACK\r\n", "  Remaining Length=2\r\n", "  len=4\r\n",
          "  BYTE1: 32 :PUBLISH\r\n", "  MQTTPUBLISH - Publish message\r\n", "  MQTTPUBLISH\r\n",
          "  BYTE1: C0 :PINGREQ\r\n", "  MQTTPINGREQ - PING Request\r\n", "  PING: request\r\n",
          "0000  10 11 00 06 4D 51 49 73 64 70 03 02 00 3C 00 03    ....MQIsdp...<..\r\n",
          "0000  D0 00    ..\r\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(log.find("server disconnected"), std::string::npos);
}

// The console switches the log from its own thread while the worker writes.
TEST_F(MqttClientTest, LogCanBeSwitchedWhileMessagesArrive) {
    // While the worker reads, a second thread starts and stops the log as fast as it can; every
    // message must still arrive.
    constexpr int kMessages = 2000;
    Bytes stream;
    for (int i = 0; i < kMessages; ++i) {
        stream += PublishPacket(0x30, "t", std::to_string(i));
    }
    ScriptedPeer peer({{Hex(kConnectAbc), Hex(kConnackAccepted) + stream, true}});
    ASSERT_TRUE(session.LogIn(peer.Port()));
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        while (!done) {
            client.StartLog(dir / "MQTT.log");
            client.StopLog();
        }
    });
    const std::size_t delivered = session.ProcessUntilClosed().size();
    // The switcher finishes its current round, which always ends with StopLog, so logging is off
    // once it is joined.
    done = true;
    switcher.join();
    EXPECT_EQ(delivered, static_cast<std::size_t>(kMessages));
    EXPECT_FALSE(client.IsLogging());
}

// --- a real broker ----------------------------------------------------------------------

class MqttBrokerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!MosquittoBroker::Available()) {
            // GTEST_SKIP in SetUp skips the test body as well.
            GTEST_SKIP() << "mosquitto is not installed";
        }
        ASSERT_TRUE(broker.Start());
    }

    // Only opens and sends CONNECT; reading the CONNACK is left to the caller.
    bool ConnectAs(const char* user, const char* password) {
        return session.OpenTo(broker.Port()) &&
               session.client.Connect("nocturna-t", user, password);
    }

    TempDir dir;
    // The broker's files live under the temporary directory, which is built first. The tests show
    // it accepting user with password pass and refusing a wrong password or no login.
    MosquittoBroker broker{dir / "broker", MosquittoBroker::Options{{{"user", "pass"}}, {}}};
    // Real time, since a live broker and a separate publishing process cannot follow a manual
    // clock.
    Session session{DefaultClock()};
    MQTTClient& client = session.client;
};

TEST_F(MqttBrokerTest, LogsInSubscribesAndReceives) {
    ASSERT_TRUE(ConnectAs("user", "pass"));
    ASSERT_TRUE(session.ProcessUntil([this] { return client.State() == kMqttConnected; }));
    ASSERT_TRUE(client.Subscribe("lighting/#"));
    // Two packets read means the CONNACK and the SUBACK. Waiting for the SUBACK makes sure the
    // subscription exists before the message is published.
    ASSERT_TRUE(session.ProcessUntil([this] { return client.PacketsRead() == 2; }));  // SUBACK
    // The broker hands the QoS 1 message on at the subscription's QoS 0.
    const std::string publish = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.Port()) +
                                " -u user -P pass -q 1 -t lighting/unit/7 -m 'lamp on'";
    // mosquitto_pub publishes from a separate process; std::system returns 0 when that command
    // succeeds.
    ASSERT_EQ(std::system(publish.c_str()), 0);
    ASSERT_TRUE(session.ProcessUntilDelivered());
    EXPECT_EQ(session.Last(), (Delivery{"lighting/unit/7", "lamp on"}));
    EXPECT_TRUE(client.Publish("lighting/echo", AsData("x")));
    EXPECT_TRUE(client.Unsubscribe("lighting/#"));
    EXPECT_TRUE(client.Disconnect());
    EXPECT_EQ(client.ErrorCode(), kMqttNoError);
}

struct RefusedCase {
    const char* name;
    const char* user;
    const char* password;
};

class MqttBrokerRefusal : public MqttBrokerTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(MqttBrokerRefusal, KeepsTheReturnCode) {
    // The CONNECT is still sent, and the refusal comes only in the broker's CONNACK.
    ASSERT_TRUE(ConnectAs(GetParam().user, GetParam().password));
    // The state never becomes connected, so ProcessUntil returns false once the refusal closes the
    // client. The broker's return code 5 is kept, with no client error.
    EXPECT_FALSE(session.ProcessUntil([this] { return client.State() == kMqttConnected; }));
    EXPECT_EQ(client.State(), kMqttClosed);
    EXPECT_EQ(client.ConnackCode(), 5);
    EXPECT_EQ(client.ErrorCode(), kMqttNoError);
}

// Anonymous passes empty strings, which, as the NoUser CONNECT case shows, puts no credentials in
// the packet.
INSTANTIATE_TEST_SUITE_P(Logins, MqttBrokerRefusal,
                         ::testing::Values(RefusedCase{"WrongPassword", "user", "wrong"},
                                           RefusedCase{"Anonymous", "", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nocturna
