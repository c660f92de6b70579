// The check of a downloaded package against the publisher's Ed25519 public key.
//
// The key pair and the signature were made outside the program with OpenSSL:
//   openssl genpkey -algorithm ed25519 -out key.pem
//   openssl pkeyutl -sign -rawin -inkey key.pem -in pkg -out sig      (sig: base64 -w0)
//   openssl pkey -in key.pem -pubout -outform DER | tail -c 32 | base64 -w0
// where pkg holds kPackage.

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"
#include "tools/update/PackageSignature.h"

using namespace nocturna;
using nocturna::testing::TempDir;
using nocturna::testing::WriteBytes;

namespace {

constexpr const char* kPackage = "nocturna_0.1.0.0_amd64.deb stands in here\n";
constexpr const char* kSignature =
    "I+vDNzedyfs/QaNqOoWMr2osIYAGySXAZReJQQb4jQbdY1shDN1CUWaMybFD/ObQ+QdiZq8rhYKQF9Sv47GaBQ==";
constexpr const char* kPublicKey = "phMI4cOcQNFYQY9ETHk5nBSNniCnVtREH8x1MzFoAqw=";
// Another key pair's public key, made the same way.
constexpr const char* kOtherPublicKey = "eMj+J0YJtRo747Zexxu7hqtIxAzxGSjfouuxKHj8ydY=";

}  // namespace

TEST(PackageSignature, AcceptsThePublishersSignature) {
    TempDir dir;
    WriteBytes(dir / "pkg.deb", kPackage);
    const SignatureCheck check =
        CheckPackageSignature(dir / "pkg.deb", std::string(kSignature) + "\n", kPublicKey);
    EXPECT_TRUE(check.ok) << check.error;
}

TEST(PackageSignature, RefusesWhatWasNotSignedSoOrCannotBeChecked) {
    struct Case {
        const char* name;
        std::string content;
        std::string signature;
        std::string key;
    };
    std::string flipped = kPackage;
    flipped[0] = 'N';
    std::string badSignature = kSignature;
    badSignature[0] = 'J';
    const Case cases[] = {
        {"one byte changed", flipped, kSignature, kPublicKey},
        {"cut short", std::string(kPackage).substr(1), kSignature, kPublicKey},
        {"another signature", kPackage, badSignature, kPublicKey},
        {"another publisher", kPackage, kSignature, kOtherPublicKey},
        {"no public key set", kPackage, kSignature, ""},
        {"key not Base64", kPackage, kSignature, "phMI4cOcQNFYQY9ETHk5nBSNniCnVtREH8x1MzFoAq*="},
        {"key too short", kPackage, kSignature, "phMI4cOcQNFYQY9ETHk5nBSNniCnVtREH8x1MzFo"},
        {"empty signature", kPackage, "", kPublicKey},
        {"signature too short", kPackage, std::string(kSignature).substr(4), kPublicKey},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / "pkg.deb", c.content);
        const SignatureCheck check = CheckPackageSignature(dir / "pkg.deb", c.signature, c.key);
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_FALSE(check.error.empty()) << c.name;
    }
}

TEST(PackageSignature, AMissingPackageIsRefused) {
    TempDir dir;
    EXPECT_FALSE(CheckPackageSignature(dir / "none.deb", kSignature, kPublicKey).ok);
}
