/*
 * Holds the six built-in pictures, loaded from program resources and optionally replaced by a
 * map's picture files. Reset and Apply each rebuild all six and raise the revision once, so caches
 * keyed on Revision redraw after either call.
 */
#include "map/images/BuiltinPictures.h"

#include <filesystem>
#include <system_error>

#include <QString>

#include "map/MapFile.h"
#include "map/images/SetImage.h"

namespace nocturna {
namespace {

QString ResourcePath(BuiltinPicture picture) {
    // The resource name comes from BuiltinPictureName; for example, BusOn gives
    // ":/map/ImageBusOn.png".
    return QStringLiteral(":/map/") + QString::fromLatin1(BuiltinPictureName(picture)) +
           QStringLiteral(".png");
}

BuiltinPicture PictureAt(std::size_t index) {
    // Relies on the enum listing its values in the order of kBuiltinPictureNames, indices 0 to 5.
    return static_cast<BuiltinPicture>(index);
}

}  // namespace

BuiltinPictures::BuiltinPictures() {
    Reset();
}

QImage BuiltinPictures::DefaultPicture(BuiltinPicture picture) {
    return QImage(ResourcePath(picture)).convertToFormat(QImage::Format_ARGB32);
}

const QImage& BuiltinPictures::Picture(BuiltinPicture picture) const {
    return pictures_[static_cast<std::size_t>(picture)];
}

void BuiltinPictures::Reset() {
    for (std::size_t i = 0; i < kBuiltinPictureCount; ++i) {
        pictures_[i] = DefaultPicture(PictureAt(i));
    }
    ++revision_;
}

void BuiltinPictures::Apply(Paths& paths, MapReadReport& report) {
    for (std::size_t i = 0; i < kBuiltinPictureCount; ++i) {
        const BuiltinPicture picture = PictureAt(i);
        // Starting from the default means a picture from the previous map never survives a path
        // that is empty or that fails.
        pictures_[i] = DefaultPicture(picture);
        std::string& path = paths[i];
        if (path.empty()) {
            continue;
        }
        const std::filesystem::path file(path);
        std::error_code error;
        // With the error_code form, a path whose status cannot be read also counts as missing, so
        // its path is cleared.
        if (!std::filesystem::exists(file, error)) {
            report.Add(kMapSetupSection, std::string(BuiltinPictureName(picture)) + ": файла «" +
                                             path + "» нет, взята стандартная картинка");
            path.clear();
            continue;
        }
        // Like a set picture, by its extension; the maps' pictures are PNG, BMP, GIF, JPEG.
        QImage image = LoadSetImage(file, false);
        if (image.isNull()) {
            report.Add(kMapSetupSection, std::string(BuiltinPictureName(picture)) + ": «" + path +
                                             "» не картинка, взята стандартная картинка");
            continue;
        }
        pictures_[i] = std::move(image);
    }
    ++revision_;
}

}  // namespace nocturna
