/*
 * Loads the pictures of image sets and of built-in replacements, and draws the placeholder shown
 * for a missing one. LoadSetImage picks the decoder by extension, converts to 32-bit ARGB and,
 * when asked, turns a key colour transparent. PlaceholderImage draws a crossed box with two red
 * words fitted to its width.
 */
#include "map/images/SetImage.h"

#include <system_error>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QString>

namespace nocturna {
namespace {

constexpr int kLargestFont = 10;
constexpr int kSmallestFont = 5;

QString FileText(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

QString LowerExtension(const std::filesystem::path& file) {
    return QString::fromStdString(file.extension().string()).toLower();
}

QImage Read(const std::filesystem::path& file, const char* format) {
    QImageReader reader(FileText(file), format);
    // The extension decides how the file is read; its content decides whether it can be.
    reader.setDecideFormatFromContent(format == nullptr);
    return reader.read();
}

// Every pixel of the key's colour becomes fully transparent.
void MakeTransparent(QImage& image, QPoint keyPixel) {
    // Alpha is masked off on both sides of the comparison, so pixels of the key's colour match
    // whatever their alpha.
    const QRgb key = image.pixel(keyPixel) & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        // This works only because callers have already converted the image to ARGB32, where each
        // pixel is one QRgb.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & RGB_MASK) == key) {
                line[x] = 0;
            }
        }
    }
}

}  // namespace

QImage LoadSetImage(const std::filesystem::path& file, bool mask) {
    // A device or a pipe named as a picture would be read without end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return {};
    }
    const QString extension = LowerExtension(file);
    if (extension == QLatin1String(".png")) {
        // PNG files never get the key-colour mask, and a PNG that fails to read converts to a null
        // image.
        return Read(file, "png").convertToFormat(QImage::Format_ARGB32);
    }
    const bool bitmap = extension == QLatin1String(".bmp");
    QImage image = Read(file, bitmap ? "bmp" : nullptr);
    if (image.isNull()) {
        return image;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (mask) {
        // The key is the top-left pixel for BMP and the bottom-left pixel for every other format
        // read here.
        MakeTransparent(image, bitmap ? QPoint(0, 0) : QPoint(0, image.height() - 1));
    }
    return image;
}

QImage PlaceholderImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    // A zero or negative size gives a null image, which is returned without drawing.
    if (image.isNull()) {
        return image;
    }
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(0, 0, width - 1, height - 1);
    painter.drawLine(0, 0, width - 1, height - 1);
    painter.drawLine(width - 1, 0, 0, height - 1);
    const QString top = QStringLiteral("Нет");
    const QString bottom = QStringLiteral("Файла");
    QFont font = painter.font();
    int size = kLargestFont;
    font.setPointSize(size);
    // Shrinks the font one point at a time from 10 until "Файла" is narrower than the image,
    // stopping at 5 even if it still overflows.
    while (QFontMetrics(font).horizontalAdvance(bottom) >= width && size > kSmallestFont) {
        font.setPointSize(--size);
    }
    painter.setFont(font);
    painter.setPen(Qt::red);
    const QFontMetrics metrics(font);
    const int textHeight = metrics.height();
    painter.drawText(QRect(1, 1, width, textHeight), Qt::AlignLeft | Qt::AlignTop, top);
    painter.drawText(QRect(1, textHeight + 3, width, textHeight), Qt::AlignLeft | Qt::AlignTop,
                     bottom);
    return image;
}

}  // namespace nocturna
