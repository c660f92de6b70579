/*
 * Verifies an update package against the publisher's signature with libsodium. The key and
 * signature are decoded strictly from Base64, and the package is hashed with SHA-256 while read in
 * 1 MiB pieces. The hex digest together with the version forms the release statement, which is
 * what the detached signature must cover. A signature made for one version or one package
 * therefore fails for any other.
 */
#include "tools/update/PackageSignature.h"

#include <sodium.h>

#include <vector>

#include "storage/File.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\r' || text.front() == '\n' ||
                             text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                             text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Base64 of exactly `size` bytes; the lenient decoder of the device link would take a
// damaged text for other bytes, which here must be refused instead.
bool DecodeExact(std::string_view text, std::size_t size, std::vector<std::uint8_t>& bytes) {
    // Blanks and line breaks around the text are dropped first, such as the trailing newline of a
    // pasted key.
    text = Trimmed(text);
    for (char c : text) {
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (!alphabet) {
            return false;
        }
    }
    bytes = Base64Decode(text);
    // Re-encoding must give back the same text, so only the canonical Base64 of exactly size bytes
    // is accepted.
    return bytes.size() == size && Base64Encode(bytes) == text;
}

SignatureCheck Refused(std::string reason) {
    return SignatureCheck{false, std::move(reason)};
}

// The read buffer size; packages of any length are hashed without being loaded whole.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

// The package's SHA-256 in lower-case hex; empty when the file cannot be read.
std::string PackageDigest(const std::filesystem::path& package) {
    TFile in;
    if (!in.Open(package, FileAccess::Read)) {
        return {};
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> piece(kReadPiece);
    while (true) {
        const std::size_t got = in.ReadUpTo(piece.data(), piece.size());
        if (in.Error()) {
            return {};
        }
        // ReadUpTo returning 0 without an error ends the file. An empty package still gets the
        // SHA-256 of zero bytes, so an empty return value means only a read failure.
        if (got == 0) {
            break;
        }
        crypto_hash_sha256_update(&state, piece.data(), got);
    }
    std::vector<std::uint8_t> digest(crypto_hash_sha256_BYTES);
    crypto_hash_sha256_final(&state, digest.data());
    // Two hex digits per digest byte plus the terminating NUL that sodium_bin2hex writes.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest.data(), digest.size());
    return hex;
}

}  // namespace

// The exact bytes that are signed: three lines, each ended by \n, with the version and the
// 64-digit hex digest. The publisher must sign this text, not the package file.
std::string ReleaseStatement(const ProgramVersion& version, std::string_view sha256Hex) {
    return "nocturna-release\nversion=" + VersionText(version) +
           "\nsha256=" + std::string(sha256Hex) + "\n";
}

SignatureCheck CheckPackageSignature(const std::filesystem::path& package,
                                     const ProgramVersion& version,
                                     std::string_view signatureBase64,
                                     std::string_view publicKeyBase64) {
    // sodium_init returns 1 when already initialised, so calling it on every check works; only a
    // negative result is an error.
    if (sodium_init() < 0) {
        return Refused("Библиотека шифрования не запускается");
    }
    std::vector<std::uint8_t> key;
    if (!DecodeExact(publicKeyBase64, crypto_sign_PUBLICKEYBYTES, key)) {
        return Refused("Открытый ключ издателя не задан или повреждён");
    }
    std::vector<std::uint8_t> signature;
    if (!DecodeExact(signatureBase64, crypto_sign_BYTES, signature)) {
        return Refused("Подпись обновления повреждена");
    }
    // The key and signature are checked before the package is read, so malformed inputs fail
    // without hashing a large file.
    const std::string digest = PackageDigest(package);
    if (digest.empty()) {
        return Refused("Файл обновления не читается");
    }
    const std::string statement = ReleaseStatement(version, digest);
    if (crypto_sign_verify_detached(signature.data(),
                                    reinterpret_cast<const unsigned char*>(statement.data()),
                                    statement.size(), key.data()) != 0) {
        return Refused("Подпись обновления не совпадает с ключом издателя и версией " +
                       VersionText(version));
    }
    return SignatureCheck{true, {}};
}

}  // namespace nocturna
