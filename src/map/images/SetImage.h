#pragma once

#include <filesystem>

#include <QImage>

namespace nocturna {

// One picture of an image set, by the extension of its file (compared without regard to
// case): ".png" with its own transparency; ".bmp" in 32 bits, with `mask` the colour of its
// top-left pixel transparent; anything else through the general picture loader (PNG, GIF,
// JPEG, BMP ...), with `mask` the colour of its bottom-left pixel transparent. A null image
// when the file is not a regular file, cannot be read or holds no picture.
QImage LoadSetImage(const std::filesystem::path& file, bool mask);

// What stands in for a set picture that is missing: white, a black frame and both diagonals,
// "Нет" in red at the top and "Файла" below it, in a font made small enough to fit.
QImage PlaceholderImage(int width, int height);

}  // namespace nocturna
