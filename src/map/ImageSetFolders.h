#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/ImageSet.h"

namespace nocturna {

// The image sets of one kind as folders on disk, and what the set dialogs do with them:
// list, name, write, replace and clone a set.

// The folder of every set of the kind: "Images" or "ImagesBs" in the data folder.
std::filesystem::path ImageSetKindFolder(const std::filesystem::path& dataFolder,
                                         ImageSetKind kind);

// Every sub-folder of the kind's folder that holds "images.ini" and whose name can be a set's
// name, full paths, in the order the file system lists them. Empty when the folder is
// missing.
std::vector<std::filesystem::path> ListImageSets(const std::filesystem::path& kindFolder);

// A name typed for a new set, made fit for a folder: every character other than a digit, a
// Latin letter or a Cyrillic letter of code page 1251 becomes "_".
std::string CleanImageSetName(std::string_view name);
// Folder names may begin with anything, but a set name is also an INI value that is read
// back leniently; it must not begin with a digit.
bool StartsWithDigit(std::string_view name);

// The image files of set `setFolder` as its "images.ini" names them, image n from section n
// for n below `count`; none where the section, its file or the file on disk is missing.
std::vector<std::optional<std::filesystem::path>> ImageSetFiles(
    const std::filesystem::path& setFolder, std::size_t count);

// A set as the editor gives it: its pictures' files, in image order, and their size.
struct ImageSetContent {
    std::vector<std::filesystem::path> files;
    int width = 0;
    int height = 0;
};

// Makes the kind's folder and the set's folder, writes a new "images.ini" ("info" with the
// size, section n with the file name of image n) and copies each picture into the set's
// folder unless it already lies there. Pictures of one name from different folders stay
// apart: the later ones take name_2, name_3, ... before the extension. False when the name cannot
// be a folder name or the folder or "images.ini" cannot be made; a picture that cannot be copied is
// not reported (the set then shows the placeholder for it).
bool WriteImageSet(const std::filesystem::path& kindFolder, std::string_view name,
                   const ImageSetContent& content);

// The set written anew under its own name: built in the kind's folder under a temporary name
// that no set can have first, so that the old pictures can be read while the new set is
// made, then put in place of the old folder. False, with the old set in place, when the new
// set could not be made or put in place.
bool ReplaceImageSet(const std::filesystem::path& kindFolder, std::string_view name,
                     const ImageSetContent& content);

// Whether `name` can stand for a set folder inside the kind's folder (not empty, ".", "..",
// nor holding a path separator).
bool IsImageSetFolderName(std::string_view name);

}  // namespace nocturna
