#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nocturna {

// Keeps secrets (the broker password) out of the settings file in clear. A secret is
// sealed with XSalsa20-Poly1305 under a random per-user key that lives in its own file,
// away from the settings and the data folder, so a copied or shared data folder carries
// no usable password.
//
// Stored form: kProtectedPrefix + Base64(nonce || sealed box). A value without the
// "nocturna:" mark is taken as a password written by an older installation in clear.
//
// No result or error text ever contains the secret itself.
class SecretProtector {
  public:
    // The mark of every protected value and its format version.
    static constexpr std::string_view kMark = "nocturna:";
    static constexpr std::string_view kProtectedPrefix = "nocturna:1:";

    struct Protected {
        bool ok = false;
        std::string text;   // the value to store
        std::string error;  // why it failed
    };

    struct Unprotected {
        bool ok = false;
        std::string secret;
        // The stored value was in clear: store it again through Protect.
        bool wasClear = false;
        std::string error;
    };

    // $XDG_CONFIG_HOME/nocturna/secret.key when that is an absolute path, else
    // ~/.config/nocturna/secret.key (the account's home when $HOME is not set).
    static std::filesystem::path DefaultKeyFile();

    explicit SecretProtector(std::filesystem::path keyFile = DefaultKeyFile());

    const std::filesystem::path& KeyFile() const { return keyFile_; }

    // Creates the key on first use. An empty secret stays empty: there is nothing to hide
    // and no reason to make a key for it.
    Protected Protect(std::string_view secret) const;
    // Never creates a key: without one, a protected value cannot be opened anyway.
    Unprotected Unprotect(std::string_view stored) const;

    static bool IsProtected(std::string_view stored) { return stored.starts_with(kMark); }

  private:
    std::filesystem::path keyFile_;
};

}  // namespace nocturna
