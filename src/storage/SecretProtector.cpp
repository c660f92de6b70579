/*
 * Encrypts short secrets with libsodium secretbox under a random per-user key kept in a file in
 * the user's configuration folder. Protect runs StartLibrary, LoadOrCreateKey and then Seal.
 * Unprotect runs StartLibrary, LoadKey and then Open, so only Protect ever creates a key. The
 * key's folder and file are checked for owner and permission bits before use. Every failure comes
 * back as a message in the result's error.
 */
#include "storage/SecretProtector.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr std::string_view kKeyFolderName = "nocturna";
constexpr std::string_view kKeyFileName = "secret.key";
constexpr mode_t kPrivateFolderMode = 0700;
// Bits that let anybody but the owner at the key.
constexpr mode_t kOthersAccess = 0077;
// Group and other write bits: others may read the folder but not write into it.
constexpr mode_t kOthersWrite = 0022;

constexpr std::size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMacBytes = crypto_secretbox_MACBYTES;

// The key is wiped from memory as soon as it is no longer needed.
class Key {
  public:
    Key() = default;
    ~Key() { sodium_memzero(bytes_.data(), bytes_.size()); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    unsigned char* Data() { return bytes_.data(); }
    const unsigned char* Data() const { return bytes_.data(); }

  private:
    std::array<unsigned char, kKeyBytes> bytes_{};
};

// A file descriptor closed on every path out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

std::string PathText(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

std::string SystemReason(int error) {
    return std::string(": ") + std::strerror(error);
}

// Empty on success, else the reason.
std::string StartLibrary() {
    // sodium_init may run more than once; only a negative result is a failure.
    if (sodium_init() < 0) {
        return "Библиотека шифрования не запускается";
    }
    return {};
}

// Reads exactly size bytes and retries calls that a signal interrupts. End of file before that, or
// any other error, gives false.
bool ReadAll(int fd, unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, buffer + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Someone else able to write into the key's folder could swap the key for one they know.
std::string CheckFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat, not stat: a symbolic link in the folder's place is not a directory, so it is refused.
    if (::lstat(folder.c_str(), &info) != 0) {
        return "Нет папки ключа паролей " + PathText(folder) + SystemReason(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "Папка ключа паролей не является папкой: " + PathText(folder);
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & kOthersWrite) != 0) {
        return "Папка ключа паролей доступна для записи другим пользователям: " + PathText(folder);
    }
    return {};
}

std::string MakeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    // An existing folder counts as success, but CheckFolder still refuses it when its owner or
    // mode is wrong; its mode is never changed.
    if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
        return "Не удаётся создать папку ключа паролей " + PathText(folder) + SystemReason(errno);
    }
    return CheckFolder(folder);
}

// A key that others can read is no secret; refusing it tells the user to look, where
// using it would hide that the passwords are exposed.
std::string ReadKey(const std::filesystem::path& file, int fd, Key& key) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return "Не удаётся прочитать ключ паролей " + PathText(file) + SystemReason(errno);
    }
    // The file must hold exactly one key, so an empty or truncated file is refused. This fstat
    // check also refuses a FIFO before any read is tried.
    if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) != kKeyBytes) {
        return "Ключ паролей повреждён: " + PathText(file);
    }
    if (info.st_uid != ::geteuid()) {
        return "Ключ паролей принадлежит другому пользователю: " + PathText(file);
    }
    // Any group or other bit counts here, read and execute included, unlike the folder check,
    // which looks only at write bits.
    if ((info.st_mode & kOthersAccess) != 0) {
        return "Ключ паролей доступен другим пользователям: " + PathText(file);
    }
    if (!ReadAll(fd, key.Data(), kKeyBytes)) {
        return "Не удаётся прочитать ключ паролей " + PathText(file);
    }
    return {};
}

// Empty and sets `missing` when there is no key file.
std::string LoadKey(const std::filesystem::path& file, Key& key, bool& missing) {
    missing = false;
    if (std::string error = CheckFolder(file.parent_path()); !error.empty()) {
        return error;
    }
    // O_NONBLOCK: a FIFO put in the key's place must not hang the program.
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) {
        const int error = errno;
        // Only ENOENT marks the key as missing. The message is still returned, so callers must
        // test missing before the error.
        missing = error == ENOENT;
        return "Нет ключа паролей " + PathText(file) + SystemReason(error);
    }
    return ReadKey(file, fd.Get(), key);
}

// Writes a new key under a temporary name and links it into place, so a second program
// starting at the same moment either wins or uses the key that won; nobody ever reads a
// half-written key.
std::string CreateKey(const std::filesystem::path& file, Key& key) {
    std::string pattern = (file.parent_path() / (std::string(kKeyFileName) + ".XXXXXX")).string();
    // mkostemp replaces XXXXXX with a unique suffix and creates the file exclusively, so two
    // starting programs never share a temporary file.
    const Descriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.Valid()) {
        return "Не удаётся создать ключ паролей " + PathText(file) + SystemReason(errno);
    }
    randombytes_buf(key.Data(), kKeyBytes);
    // fchmod leaves owner read and write only, which ReadKey later demands. The steps
    // short-circuit, so the first failure skips the rest.
    const bool written = ::fchmod(fd.Get(), S_IRUSR | S_IWUSR) == 0 &&
                         WriteAll(fd.Get(), key.Data(), kKeyBytes) && ::fsync(fd.Get()) == 0;
    // link, unlike rename, fails with EEXIST when the name is taken, so an existing key is never
    // replaced.
    const int linked = written ? ::link(pattern.c_str(), file.c_str()) : -1;
    const int linkError = errno;
    ::unlink(pattern.c_str());
    if (!written) {
        return "Не удаётся записать ключ паролей " + PathText(file);
    }
    if (linked != 0) {
        if (linkError != EEXIST) {
            return "Не удаётся создать ключ паролей " + PathText(file) + SystemReason(linkError);
        }
        bool missing = false;
        // Another program linked its key first, so that key is loaded over the random bytes made
        // here.
        return LoadKey(file, key, missing);
    }
    return {};
}

std::string LoadOrCreateKey(const std::filesystem::path& file, Key& key) {
    if (std::string error = MakeFolder(file.parent_path()); !error.empty()) {
        return error;
    }
    bool missing = false;
    std::string error = LoadKey(file, key, missing);
    if (missing) {
        return CreateKey(file, key);
    }
    return error;
}

std::string Seal(std::string_view secret, const Key& key) {
    // The layout is the nonce, then the MAC and ciphertext that crypto_secretbox_easy writes,
    // which together take secret.size() + kMacBytes bytes.
    std::vector<std::uint8_t> sealed(kNonceBytes + kMacBytes + secret.size());
    unsigned char* nonce = sealed.data();
    // Each call uses a fresh random nonce, so sealing the same secret twice gives different text.
    randombytes_buf(nonce, kNonceBytes);
    crypto_secretbox_easy(sealed.data() + kNonceBytes,
                          reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                          nonce, key.Data());
    return std::string(SecretProtector::kProtectedPrefix) + Base64Encode(sealed);
}

// False when the value does not open under this key: another key, or damaged text.
bool Open(std::string_view encoded, const Key& key, std::string& secret) {
    std::vector<std::uint8_t> sealed = Base64Decode(encoded);
    if (sealed.size() < kNonceBytes + kMacBytes) {
        return false;
    }
    std::string clear(sealed.size() - kNonceBytes - kMacBytes, '\0');
    // crypto_secretbox_open_easy returns nonzero when the MAC does not match, so a wrong key or
    // any changed byte fails here.
    const bool opened =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                   sealed.data() + kNonceBytes, sealed.size() - kNonceBytes,
                                   sealed.data(), key.Data()) == 0;
    if (opened) {
        secret = std::move(clear);
    }
    sodium_memzero(clear.data(), clear.size());
    return opened;
}

// $HOME, else the account's home from the password database; never a shared folder such
// as /tmp, where another user could have placed a key of theirs first.
std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* account = ::getpwuid(::geteuid()); account != nullptr) {
        return account->pw_dir;
    }
    return {};
}

}  // namespace

std::filesystem::path SecretProtector::DefaultKeyFile() {
    std::filesystem::path folder;
    // Only an absolute XDG_CONFIG_HOME is used; when it is unset or relative, the file is
    // $HOME/.config/nocturna/secret.key.
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && std::filesystem::path(config).is_absolute()) {
        folder = config;
    } else {
        folder = HomeFolder() / ".config";
    }
    return folder / kKeyFolderName / kKeyFileName;
}

SecretProtector::SecretProtector(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

SecretProtector::Protected SecretProtector::Protect(std::string_view secret) const {
    Protected result;
    // An empty secret is stored empty and needs no key, so no key is created for it.
    if (secret.empty()) {
        result.ok = true;
        return result;
    }
    result.error = StartLibrary();
    // Destroyed at return, which wipes the key on every path out.
    Key key;
    if (result.error.empty()) {
        result.error = LoadOrCreateKey(keyFile_, key);
    }
    if (result.error.empty()) {
        result.text = Seal(secret, key);
        result.ok = true;
    }
    return result;
}

SecretProtector::Unprotected SecretProtector::Unprotect(std::string_view stored) const {
    Unprotected result;
    // A value without protection passes through as it is; wasClear marks a non-empty one, so an
    // empty stored value is not flagged.
    if (!IsProtected(stored)) {
        result.ok = true;
        result.secret = std::string(stored);
        result.wasClear = !stored.empty();
        return result;
    }
    // A value that IsProtected accepts but that lacks kProtectedPrefix is refused as an unknown
    // format instead of being opened.
    if (!stored.starts_with(kProtectedPrefix)) {
        result.error = "Пароль сохранён в неизвестном формате";
        return result;
    }
    result.error = StartLibrary();
    Key key;
    bool missing = false;
    if (result.error.empty()) {
        // Only loads: a missing key is an error here, since a newly created key could never open a
        // value sealed under the old one.
        result.error = LoadKey(keyFile_, key, missing);
    }
    if (result.error.empty()) {
        result.ok = Open(stored.substr(kProtectedPrefix.size()), key, result.secret);
        if (!result.ok) {
            result.error = "Пароль не расшифровывается ключом " + PathText(keyFile_) +
                           ": другой ключ или повреждённое значение";
        }
    }
    return result;
}

}  // namespace nocturna
