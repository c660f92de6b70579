#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nocturna {

// What TLS to the broker needs from the settings.
struct TlsSettings {
    bool enabled = false;
    std::string caFile;    // PEM; empty: the system's trust store
    std::string certFile;  // PEM client certificate for brokers that ask for one; may be empty
    // PEM key of that certificate; a key protected by a passphrase is refused (nobody is
    // there to type it)
    std::string keyFile;
};

// One TLS session over a connected socket: TLS 1.2 or newer, the broker's certificate
// checked against the trust store or the chosen CA and against the host name it was
// reached by. The socket stays non-blocking; every operation makes what progress it can
// and says whether it must wait for the socket to become readable or writable. There is
// no way to accept a certificate that fails verification.
class TlsSession {
  public:
    enum class Progress { Done, WantRead, WantWrite, Failed };

    TlsSession();
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Loads the trust anchors and the client certificate; false with the reason.
    bool Configure(const TlsSettings& settings);
    // Starts a session on a connected socket for this host (a name or an IPv4 text).
    bool Begin(int socket, std::string_view host);
    // One step of the handshake, certificate verification included.
    Progress Handshake();
    // Application bytes, up to size; 0 when none are there yet. `closed` tells that the
    // broker ended the session or it broke.
    std::size_t Read(std::uint8_t* out, std::size_t size, bool& closed);
    // Decrypted bytes waiting in the session.
    std::size_t Buffered() const;
    // Writes the whole buffer or makes progress on it; repeat with the same arguments
    // after a Want.
    Progress Write(const std::uint8_t* data, std::size_t size);
    // Says goodbye to the broker (without waiting for its answer) and forgets the session.
    void End();

    // Why the last step failed, for the operator: "сертификат сервера просрочен", ...
    const std::string& Failure() const { return failure_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string failure_;
};

}  // namespace nocturna
