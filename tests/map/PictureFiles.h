/*
 * Builds small single-colour test pictures with distinct top-left and bottom-left pixels, writes
 * them to disk in a chosen format, and counts strongly red pixels, so loading tests can see which
 * corner was masked and whether text was drawn.
 */
#pragma once

#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>
#include <QString>

namespace nocturna::testing {

// A picture file of one colour with a differently coloured top-left and bottom-left pixel.
inline QImage Picture(int width, int height, QColor fill, QColor topLeft, QColor bottomLeft) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    image.setPixelColor(0, 0, topLeft);
    image.setPixelColor(0, height - 1, bottomLeft);
    return image;
}

inline void SavePicture(const QImage& image, const std::filesystem::path& path,
                        const char* format) {
    std::filesystem::create_directories(path.parent_path());
    image.save(QString::fromStdString(path.string()), format);
}

inline int RedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // A pixel counts only when red exceeds 150 while green and blue stay below 100, so
            // pure red counts and black, white or blue never do.
            count += colour.red() > 150 && colour.green() < 100 && colour.blue() < 100 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace nocturna::testing
