#pragma once

#include <filesystem>
#include <optional>

class QWidget;

namespace nocturna::app {

// The picture file dialog of the map's setup and of the image-set editors: PNG, GIF, JPEG and
// bitmaps. `start` is a file (selected) or a folder. The chosen file, or none when cancelled.
std::optional<std::filesystem::path> AskPictureFile(QWidget* owner,
                                                    const std::filesystem::path& start);

}  // namespace nocturna::app
