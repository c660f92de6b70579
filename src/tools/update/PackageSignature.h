#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nocturna {

// The check a downloaded package passes before it is handed to the installer: a detached
// Ed25519 signature over the whole file, made with the publisher's secret key, checked
// against the publisher's public key that the installation keeps as a setting. The
// signature file beside the package holds the 64 signature bytes in Base64.
struct SignatureCheck {
    bool ok = false;
    std::string error;  // why the package is refused
};

// publicKeyBase64: the 32-byte public key in Base64 (the setting's text).
SignatureCheck CheckPackageSignature(const std::filesystem::path& package,
                                     std::string_view signatureBase64,
                                     std::string_view publicKeyBase64);

}  // namespace nocturna
