#include "tools/update/PackageSignature.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <vector>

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
    text = Trimmed(text);
    for (char c : text) {
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (!alphabet) {
            return false;
        }
    }
    bytes = Base64Decode(text);
    return bytes.size() == size && Base64Encode(bytes) == text;
}

SignatureCheck Refused(std::string reason) {
    return SignatureCheck{false, std::move(reason)};
}

}  // namespace

SignatureCheck CheckPackageSignature(const std::filesystem::path& package,
                                     std::string_view signatureBase64,
                                     std::string_view publicKeyBase64) {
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
    std::ifstream in(package, std::ios::binary);
    const std::vector<char> content((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        return Refused("Файл обновления не читается");
    }
    if (crypto_sign_verify_detached(signature.data(),
                                    reinterpret_cast<const unsigned char*>(content.data()),
                                    content.size(), key.data()) != 0) {
        return Refused("Подпись обновления не совпадает с ключом издателя");
    }
    return SignatureCheck{true, {}};
}

}  // namespace nocturna
