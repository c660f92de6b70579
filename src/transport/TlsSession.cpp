/*
 * Runs a TLS client over an already connected socket using OpenSSL. Configure builds the shared
 * context: TLS 1.2 at least, peer verification on, the trust anchors, and an optional client
 * certificate and key. Begin then makes the per-connection session on that socket, through a
 * socket BIO whose writes skip SIGPIPE, and sets the name or address the certificate must match.
 * The caller repeats Handshake until Done, waiting on the socket as each WantRead or WantWrite
 * asks, then uses Read, Buffered and Write, and finishes with End. Every step clears OpenSSL's
 * error queue first, so the reason left in failure_ belongs to that step.
 */
#include "transport/TlsSession.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace nocturna {
namespace {

// Deleters that let unique_ptr release OpenSSL objects through their own free functions.
struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SessionFree {
    void operator()(SSL* session) const { SSL_free(session); }
};

// The reason of the last OpenSSL failure on this thread, or the fallback.
std::string OpenSslReason(std::string_view fallback) {
    // ERR_get_error takes the oldest queued error; clearing afterwards drops any later ones, so
    // they cannot turn up as the reason of a later step.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return std::string(fallback);
    }
    char text[256];
    // ERR_error_string_n cuts the text to fit the 256-byte buffer and terminates it.
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// The operator's words for the verification results a broker's certificate most often
// fails with; OpenSSL's own text for the rest.
std::string VerifyFailureText(long result) {
    // Several OpenSSL results share one message. A broker with a self-signed certificate
    // (X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT) gets the same unknown-issuer text as a chain whose
    // root is missing from the trust store.
    switch (result) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return "сертификат сервера просрочен";
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "сертификат сервера ещё не действует";
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return "неизвестный издатель сертификата сервера";
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return "имя сервера не совпадает с сертификатом";
        case X509_V_ERR_CERT_REVOKED:
            return "сертификат сервера отозван";
        default:
            // Any other code keeps OpenSSL's own description after the common prefix.
            return std::string("сертификат сервера не принят: ") +
                   X509_verify_cert_error_string(result);
    }
}

// OpenSSL's socket writes would raise SIGPIPE when the broker has gone, which ends the
// whole program; this method is the socket one with its writes sent without the signal.
int SendWithoutSignal(BIO* bio, const char* data, int length) {
    // The descriptor is read back from the BIO, where Begin's BIO_set_fd stored it.
    int socket = -1;
    BIO_get_fd(bio, &socket);
    // errno is zeroed so that a send returning 0 is not taken as retryable because of a stale
    // value.
    errno = 0;
    const ssize_t sent = ::send(socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    // Retry flags are cleared first and set again only for EAGAIN, EWOULDBLOCK or EINTR. In those
    // cases SSL_write and the handshake report WANT_WRITE instead of a failure, which is how a
    // full buffer on the non-blocking socket reaches the caller.
    BIO_clear_retry_flags(bio);
    if (sent <= 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(sent);
}

const BIO_METHOD* SocketWithoutSignal() {
    // Built once, on first use, through the function-local static. Read, puts, ctrl, create and
    // destroy are taken from the standard socket method, so only writes differ; the copied ctrl is
    // what makes BIO_set_fd and BIO_get_fd work on it.
    static BIO_METHOD* const method = [] {
        const BIO_METHOD* socket = BIO_s_socket();
        BIO_METHOD* own = BIO_meth_new(BIO_TYPE_SOCKET, "socket without SIGPIPE");
        BIO_meth_set_write(own, SendWithoutSignal);
        BIO_meth_set_read(own, BIO_meth_get_read(socket));
        BIO_meth_set_puts(own, BIO_meth_get_puts(socket));
        BIO_meth_set_ctrl(own, BIO_meth_get_ctrl(socket));
        BIO_meth_set_create(own, BIO_meth_get_create(socket));
        BIO_meth_set_destroy(own, BIO_meth_get_destroy(socket));
        return own;
    }();
    return method;
}

// OpenSSL's own answer to a key with a passphrase is to ask for it on the terminal, which
// would hold the connection's thread (and the console's closing) for ever. The console has
// no passphrase to give: the key is refused and the attempt noted, so the operator is told
// why.
int RefusePassphrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* asked) {
    // The flag pointer is the one Configure installs around the key load; at any other time it is
    // null and nothing is noted.
    if (asked != nullptr) {
        *static_cast<bool*>(asked) = true;
    }
    // A negative return tells OpenSSL no passphrase is available, so loading the encrypted key
    // fails.
    return -1;
}

bool IsIpAddress(const std::string& host) {
    // Only IPv4 dotted text counts; inet_pton returns 1 just for a valid address.
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

}  // namespace

// Holds the context from Configure and the session from Begin. Because session is declared after
// context, it is destroyed first.
struct TlsSession::Impl {
    std::unique_ptr<SSL_CTX, ContextFree> context;
    std::unique_ptr<SSL, SessionFree> session;
};

TlsSession::TlsSession() : impl_(std::make_unique<Impl>()) {}

TlsSession::~TlsSession() = default;

bool TlsSession::Configure(const TlsSettings& settings) {
    ERR_clear_error();
    // The old session is dropped before its context is replaced, so Begin always starts from the
    // context built here.
    impl_->session.reset();
    impl_->context.reset(SSL_CTX_new(TLS_client_method()));
    SSL_CTX* context = impl_->context.get();
    if (context == nullptr) {
        failure_ = OpenSslReason("TLS не запускается");
        return false;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // With SSL_VERIFY_PEER and no callback, a certificate that fails verification aborts the
    // handshake; Handshake then reads the reason from the verify result.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_passwd_cb(context, RefusePassphrase);
    const bool trusted =
        settings.caFile.empty()
            ? SSL_CTX_set_default_verify_paths(context) == 1
            : SSL_CTX_load_verify_locations(context, settings.caFile.c_str(), nullptr) == 1;
    if (!trusted) {
        failure_ = "не читается файл сертификата центра " + settings.caFile + ": " +
                   OpenSslReason("нет доверенных сертификатов");
        return false;
    }
    if (!settings.certFile.empty()) {
        if (SSL_CTX_use_certificate_chain_file(context, settings.certFile.c_str()) != 1) {
            failure_ = "не читается сертификат клиента " + settings.certFile + ": " +
                       OpenSslReason("неизвестная ошибка");
            return false;
        }
        // Without a keyFile the key is read from the certificate file, which must then hold both
        // in PEM.
        const std::string& key = settings.keyFile.empty() ? settings.certFile : settings.keyFile;
        bool passphraseAsked = false;
        // The flag lives on this stack frame, so the user data points at it only for the load and
        // is set back to null right after; the callback can never write to a variable that is
        // gone.
        SSL_CTX_set_default_passwd_cb_userdata(context, &passphraseAsked);
        const bool loaded =
            SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) == 1;
        SSL_CTX_set_default_passwd_cb_userdata(context, nullptr);
        // A call to the callback means the key was encrypted, which gets its own message; the
        // queue is cleared so its entries do not feed a later reason.
        if (!loaded && passphraseAsked) {
            ERR_clear_error();
            failure_ =
                "ключ сертификата клиента " + key + " защищён паролем: укажите ключ без пароля";
            return false;
        }
        // SSL_CTX_check_private_key catches a key that loads but does not belong to the
        // certificate.
        if (!loaded || SSL_CTX_check_private_key(context) != 1) {
            failure_ = "не читается ключ сертификата клиента " + key + ": " +
                       OpenSslReason("ключ не подходит к сертификату");
            return false;
        }
    }
    failure_.clear();
    return true;
}

bool TlsSession::Begin(int socket, std::string_view host) {
    ERR_clear_error();
    // SSL_new uses the context from Configure; the reset frees any previous session.
    impl_->session.reset(SSL_new(impl_->context.get()));
    SSL* session = impl_->session.get();
    // The BIO is made only when the session exists, so either failure lands in the single check
    // below.
    BIO* bio = session == nullptr ? nullptr : BIO_new(SocketWithoutSignal());
    if (bio == nullptr) {
        failure_ = OpenSslReason("TLS не запускается");
        return false;
    }
    // BIO_NOCLOSE leaves the socket open when the BIO is freed; closing the descriptor stays with
    // its owner.
    BIO_set_fd(bio, socket, BIO_NOCLOSE);
    // One BIO serves both reading and writing; the session takes it over and frees it along with
    // itself.
    SSL_set_bio(session, bio, bio);
    const std::string name(host);
    // An address is checked against the certificate's IP entries, a name against its DNS
    // entries, and only a name goes out as the server name indication.
    X509_VERIFY_PARAM* checks = SSL_get0_param(session);
    const bool named = IsIpAddress(name) ? X509_VERIFY_PARAM_set1_ip_asc(checks, name.c_str()) == 1
                                         : SSL_set1_host(session, name.c_str()) == 1 &&
                                               SSL_ctrl(session, SSL_CTRL_SET_TLSEXT_HOSTNAME,
                                                        TLSEXT_NAMETYPE_host_name,
                                                        const_cast<char*>(name.c_str())) == 1;
    if (!named) {
        failure_ = OpenSslReason("имя сервера не подходит для проверки сертификата");
        return false;
    }
    // Marks the session as the client side, so the first Handshake sends the client hello.
    SSL_set_connect_state(session);
    return true;
}

TlsSession::Progress TlsSession::Handshake() {
    SSL* session = impl_->session.get();
    ERR_clear_error();
    const int result = SSL_do_handshake(session);
    if (result == 1) {
        return Progress::Done;
    }
    // WANT_READ and WANT_WRITE only mean the non-blocking socket must become ready; the caller
    // waits on it and calls again.
    switch (SSL_get_error(session, result)) {
        case SSL_ERROR_WANT_READ:
            return Progress::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return Progress::WantWrite;
        default:
            break;
    }
    // The verify result is X509_V_OK when verification did not fail, for example when the broker
    // closes before sending a certificate. That case gets the generic text with OpenSSL's reason.
    const long verified = SSL_get_verify_result(session);
    failure_ = verified != X509_V_OK
                   ? VerifyFailureText(verified)
                   : "соединение TLS не установлено: " + OpenSslReason("сервер прервал");
    return Progress::Failed;
}

std::size_t TlsSession::Read(std::uint8_t* out, std::size_t size, bool& closed) {
    closed = false;
    SSL* session = impl_->session.get();
    // Without a session the connection counts as closed.
    if (session == nullptr) {
        closed = true;
        return 0;
    }
    ERR_clear_error();
    std::size_t read = 0;
    if (SSL_read_ex(session, out, size, &read) == 1) {
        return read;
    }
    // SSL_get_error is passed 0, standing for the failed _ex call; it needs only a non-positive
    // value.
    const int error = SSL_get_error(session, 0);
    // A record that carried no application data (a session ticket) or is not complete yet.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        return 0;
    }
    // SSL_ERROR_ZERO_RETURN is the broker's close_notify; anything else, a socket error included,
    // counts as a broken session.
    failure_ = error == SSL_ERROR_ZERO_RETURN ? "сервер закрыл соединение TLS"
                                              : OpenSslReason("соединение TLS прервано");
    closed = true;
    return 0;
}

std::size_t TlsSession::Buffered() const {
    SSL* session = impl_->session.get();
    // SSL_pending counts decrypted bytes already held by the session. The socket does not signal
    // these, so a reader that waits only on socket readiness can miss them.
    return session == nullptr ? 0 : static_cast<std::size_t>(SSL_pending(session));
}

TlsSession::Progress TlsSession::Write(const std::uint8_t* data, std::size_t size) {
    SSL* session = impl_->session.get();
    if (session == nullptr) {
        return Progress::Failed;
    }
    // Zero bytes succeed without calling OpenSSL.
    if (size == 0) {
        return Progress::Done;
    }
    ERR_clear_error();
    std::size_t written = 0;
    if (SSL_write_ex(session, data, size, &written) == 1) {
        return Progress::Done;
    }
    // A write can also want a read, for example during a key update or renegotiation, which is why
    // either Want can come back.
    switch (SSL_get_error(session, 0)) {
        case SSL_ERROR_WANT_READ:
            return Progress::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return Progress::WantWrite;
        default:
            failure_ = OpenSslReason("соединение TLS прервано");
            return Progress::Failed;
    }
}

void TlsSession::End() {
    if (SSL* session = impl_->session.get()) {
        ERR_clear_error();
        // One close_notify is sent and the broker's reply is not awaited; clearing the queue on
        // both sides keeps shutdown errors out of later reasons.
        SSL_shutdown(session);
        ERR_clear_error();
    }
    impl_->session.reset();
}

}  // namespace nocturna
