/*
 * Deletes a folder tree and copies one folder level. DeleteFolder and RemoveEntry call each other,
 * one folder level per call, so a tree is emptied from the bottom up and stops at the first entry
 * that cannot go. CopyFolderFiles keeps going past failed copies.
 */
#include "storage/FileUtils.h"

#include <system_error>

namespace nocturna {
namespace {

namespace fs = std::filesystem;

// The link test comes first on purpose: is_directory follows links, so a link to a folder would
// otherwise have its target's contents deleted.
bool RemoveEntry(const fs::directory_entry& entry) {
    std::error_code error;
    if (entry.is_symlink(error)) {
        return fs::remove(entry.path(), error);
    }
    if (entry.is_directory(error)) {
        return DeleteFolder(entry.path());
    }
    // The folder's write right decides on POSIX, but clear the file's read-only mark anyway
    // so nothing differs from the systems where the mark itself blocks deletion.
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
    // A failed mode change is not checked; remove decides, and reuses error.
    return fs::remove(entry.path(), error);
}

}  // namespace

bool DeleteFolder(const fs::path& path) {
    std::error_code error;
    // A path that cannot be listed, a missing one included, gives false with nothing deleted.
    fs::directory_iterator it(path, error);
    if (error) {
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        if (!RemoveEntry(entry)) {
            return false;
        }
    }
    // The folder goes only after all its entries are gone.
    return fs::remove(path, error) && !error;
}

bool CopyFolderFiles(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::create_directories(target, error);
    fs::directory_iterator it(source, error);
    if (error) {
        return false;
    }
    bool copied = false;
    for (const fs::directory_entry& entry : it) {
        // is_regular_file follows links, so a link to a file is copied as that file's content;
        // folders and other kinds are skipped.
        if (!entry.is_regular_file(error)) {
            continue;
        }
        // One failed copy does not stop the loop: with three files of which two fail, the result
        // is still true.
        if (fs::copy_file(entry.path(), target / entry.path().filename(),
                          fs::copy_options::overwrite_existing, error)) {
            copied = true;
        }
    }
    return copied;
}

}  // namespace nocturna
