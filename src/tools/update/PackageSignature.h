#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tools/update/ProgramVersion.h"

namespace nocturna {

// The check a downloaded package passes before it is handed to the installer: a detached
// Ed25519 signature, made with the publisher's secret key, checked against the publisher's
// public key that the installation keeps as a setting. The signature file beside the
// package holds the 64 signature bytes in Base64.
//
// What is signed is the release statement, which binds the version to the package's
// content, so an old signed package cannot be offered as a newer version (a downgrade):
//   "nocturna-release\nversion=a.b.c.d\nsha256=<SHA-256 of the package, lower-case hex>\n"
struct SignatureCheck {
    bool ok = false;
    std::string error;  // why the package is refused
};

std::string ReleaseStatement(const ProgramVersion& version, std::string_view sha256Hex);

// publicKeyBase64: the 32-byte public key in Base64 (the setting's text). The package is
// read in pieces, so its size costs no memory; a large one takes a while, so the window
// runs this on a worker thread.
SignatureCheck CheckPackageSignature(const std::filesystem::path& package,
                                     const ProgramVersion& version,
                                     std::string_view signatureBase64,
                                     std::string_view publicKeyBase64);

}  // namespace nocturna
