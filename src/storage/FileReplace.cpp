#include "storage/FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "storage/File.h"

namespace nocturna {
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
// The permissions the new file must have: the fixed ones or the old file's. None for a new
// file without fixed ones: it gets the default, which open() narrows by the umask.
std::optional<std::filesystem::perms> ExactPermissions(
    const std::filesystem::path& target, std::optional<std::filesystem::perms> permissions) {
    if (permissions) {
        return permissions;
    }
    std::error_code error;
    const auto status = std::filesystem::status(target, error);
    if (!error && std::filesystem::exists(status)) {
        return status.permissions();
    }
    return std::nullopt;
}

// A temporary of an earlier crash is in the way of the exclusive create. Only a file or a
// link is removed; anything else makes the replacement fail.
bool RemoveStale(const std::filesystem::path& temporary, int& code) {
    if (::unlink(temporary.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    code = errno;
    return false;
}

// The rename is only durable once the folder's entry is on disk. Some file systems refuse
// to sync a folder; the new content is in place all the same.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::filesystem::path ReplacementFile(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    temporary += kTemporarySuffix;
    return temporary;
}

bool ReplaceFileContent(const std::filesystem::path& target, std::string_view bytes,
                        std::optional<std::filesystem::perms> permissions, int* errorCode) {
    const std::filesystem::path temporary = ReplacementFile(target);
    const auto exact = ExactPermissions(target, permissions);
    int code = 0;
    bool written = RemoveStale(temporary, code);
    bool created = false;
    if (written) {
        TFile file;
        created = exact ? file.CreateExclusive(temporary, *exact)
                        : file.Open(temporary, FileAccess::Write, FileDisposition::CreateNew);
        written =
            created && (bytes.empty() || file.Write(bytes.data(), bytes.size())) && file.Flush();
        if (!written) {
            code = file.LastError();
        }
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno;
        written = false;
    }
    if (!written) {
        if (created) {
            ::unlink(temporary.c_str());
        }
        if (errorCode != nullptr) {
            *errorCode = code;
        }
        return false;
    }
    SyncFolder(target.parent_path());
    return true;
}

}  // namespace nocturna
