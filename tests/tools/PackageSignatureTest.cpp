// The check of a downloaded package against the publisher's Ed25519 public key and the
// version it is offered as.
//
// The key pair and the signatures were made outside the program with OpenSSL and the
// release script:
//   openssl genpkey -algorithm ed25519 -out key.pem
//   scripts/sign-release.sh key.pem pkg.deb history 1.2.3.5      (and 1.2.3.3)
//   openssl pkey -in key.pem -pubout -outform DER | tail -c 32 | base64 -w0
// where pkg.deb holds kPackage; the signature of the package alone, as releases were signed
// before the version was bound, with
//   openssl pkeyutl -sign -rawin -inkey key.pem -in pkg.deb -out sig      (sig: base64 -w0)

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"
#include "tools/update/PackageSignature.h"

using namespace nocturna;
using nocturna::testing::TempDir;
using nocturna::testing::WriteBytes;

namespace {

constexpr const char* kPackage = "nocturna_0.1.0.0_amd64.deb stands in here\n";
constexpr ProgramVersion kVersion{1, 2, 3, 5};
// kPackage signed as release 1.2.3.5.
constexpr const char* kSignature =
    "4OlmiY8mevP5gHIEpSLUcoSl05c8Ow38i518PXbtTqIGxvPwXQoDFQPlszRZhWNGbYCZgmj45VVx0w5cHvzvCQ==";
// The same package signed as release 1.2.3.3.
constexpr const char* kSignatureAs1233 =
    "J3zD+Vp7NT8B6QWw4P1NJ58iVVWaxlnzVZvB246rjGvCif8+x5nL/xtc5qJ+5yeG+cKx35gbuxTo2zWIXQMmBw==";
// The package alone signed, without a version.
constexpr const char* kPackageOnlySignature =
    "yNoqX0luKGRMdf9EUBI9BfhQgP23dibNL5hewdlYLQ2WMOlwKMv1aYRW4U2vyC2cdLEv5Q+0ilaFHqe1ho+2BA==";
constexpr const char* kPublicKey = "CEGT/MqOqoTc+jktSGWj1s/+ixs9A78NhAZFkqAvjgM=";
// Another key pair's public key, made the same way.
constexpr const char* kOtherPublicKey = "eMj+J0YJtRo747Zexxu7hqtIxAzxGSjfouuxKHj8ydY=";

}  // namespace

TEST(PackageSignature, AcceptsThePublishersSignature) {
    TempDir dir;
    WriteBytes(dir / "pkg.deb", kPackage);
    const SignatureCheck check = CheckPackageSignature(dir / "pkg.deb", kVersion,
                                                       std::string(kSignature) + "\n", kPublicKey);
    EXPECT_TRUE(check.ok) << check.error;
    EXPECT_TRUE(CheckPackageSignature(dir / "pkg.deb", ProgramVersion{1, 2, 3, 3}, kSignatureAs1233,
                                      kPublicKey)
                    .ok);
}

TEST(PackageSignature, RefusesWhatWasNotSignedSoOrCannotBeChecked) {
    struct Case {
        const char* name;
        std::string content;
        std::string signature;
        std::string key;
        ProgramVersion version = kVersion;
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
        // An older release offered as a newer one: a downgrade.
        {"signed as 1.2.3.3, offered as 1.2.3.5", kPackage, kSignatureAs1233, kPublicKey},
        {"signed as 1.2.3.5, offered as 9.9.9.9", kPackage, kSignature, kPublicKey,
         ProgramVersion{9, 9, 9, 9}},
        {"the package alone signed", kPackage, kPackageOnlySignature, kPublicKey},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / "pkg.deb", c.content);
        const SignatureCheck check =
            CheckPackageSignature(dir / "pkg.deb", c.version, c.signature, c.key);
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_FALSE(check.error.empty()) << c.name;
    }
}

TEST(PackageSignature, AMissingPackageIsRefused) {
    TempDir dir;
    EXPECT_FALSE(CheckPackageSignature(dir / "none.deb", kVersion, kSignature, kPublicKey).ok);
}
