/*
 * Draws a label template, measured in millimetres, onto any QPainter target, and wraps this for
 * three outputs: a raster image, a printer and a PDF file. PaintLabel fits the page into the
 * target rectangle with one scale for both axes, centres it, and moves the origin to the corner
 * inside the left and top margins. Each object is then drawn in list order, so later objects paint
 * over earlier ones. Fonts are sized in points converted through the same scale, so text keeps its
 * size relative to the label on every device.
 */
#include "tools/LabelPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "tools/labels/Code39Pattern.h"
#include "ui/QtText.h"

namespace nocturna::tools {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
// Device units per inch given to the PDF writer. The drawing is scaled to the page, so this value
// sets how fine positions and font pixel sizes can be.
constexpr double kPdfResolution = 1200.0;
// Room between the bars and the text under them, in millimetres.
constexpr double kTextGapMm = 0.5;

using app::Q;

// Millimetres to device units.
struct Scale {
    QPointF origin;
    double unitsPerMm = 1.0;

    // Maps a rectangle in label millimetres to device units. For example, x = 10 mm at 8 units per
    // mm with origin x 16 gives left 16 + 80 = 96.
    QRectF Rect(double x, double y, double width, double height) const {
        return {origin.x() + x * unitsPerMm, origin.y() + y * unitsPerMm, width * unitsPerMm,
                height * unitsPerMm};
    }
};

Qt::Alignment Horizontal(LabelAlign align) {
    switch (align) {
        case LabelAlign::Center:
            return Qt::AlignHCenter;
        case LabelAlign::Right:
            return Qt::AlignRight;
        case LabelAlign::Left:
            break;
    }
    return Qt::AlignLeft;
}

// A font of size points on the label, whatever the painter's resolution.
QFont LabelFont(const nocturna::LabelFont& font, const Scale& scale) {
    QFont result(Q(font.family));
    // Converts points to millimetres and then to device units, rounded down and at least 1. For
    // example, 10 pt at 8 units per mm gives 10 / 72 × 25.4 × 8 ≈ 28.2, so 28 pixels.
    result.setPixelSize(
        std::max(1, static_cast<int>(font.size / kPointsPerInch * kMmPerInch * scale.unitsPerMm)));
    result.setBold(font.bold);
    result.setItalic(font.italic);
    return result;
}

void PaintRectangle(QPainter& painter, const LabelObject& object, const Scale& scale) {
    const QRectF rect = scale.Rect(object.x, object.y, object.width, object.height);
    // An empty colour string means no fill or no frame.
    if (!object.fill.empty()) {
        painter.fillRect(rect, QColor(Q(object.fill)));
    }
    if (!object.frame.empty()) {
        // A pen width of 0 draws a cosmetic line one device pixel wide at any scale.
        painter.setPen(QPen(QColor(Q(object.frame)), 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
    }
}

void PaintText(QPainter& painter, const LabelObject& object, const Scale& scale) {
    painter.setFont(LabelFont(object.font, scale));
    painter.setPen(Qt::black);
    // The text wraps inside the object's box and is centred vertically.
    painter.drawText(scale.Rect(object.x, object.y, object.width, object.height),
                     Horizontal(object.align) | Qt::AlignVCenter | Qt::TextWordWrap,
                     Q(object.text));
}

void PaintBarcode(QPainter& painter, const LabelObject& object, const Scale& scale) {
    const QRectF rect = scale.Rect(object.x, object.y, object.width, object.height);
    Code39Pattern pattern;
    std::string error;
    // A text that cannot be encoded is drawn as the encoder's error in red, 2 mm high, inside the
    // box instead of bars.
    if (!MakeCode39(object.text, object.barcode.ratio, object.barcode.checkDigit, pattern, error)) {
        painter.setPen(Qt::red);
        QFont font = painter.font();
        font.setPixelSize(std::max(1, static_cast<int>(2.0 * scale.unitsPerMm)));
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, Q(error));
        return;
    }
    // The narrow element at the zoom asked for, unless the object is too narrow for it.
    double narrow = object.barcode.zoom * kNarrowModuleMm * scale.unitsPerMm;
    // If bars of that width would overflow the box, the narrow module shrinks so the code fills
    // the box exactly; for example, 200 modules in 150 units give 0.75 units each.
    if (pattern.width * narrow > rect.width()) {
        narrow = rect.width() / pattern.width;
    }
    const double width = pattern.width * narrow;
    double left = rect.left();
    // Left alignment keeps the bars at the box's left edge; centre and right shift them within the
    // box.
    if (object.align == LabelAlign::Center) {
        left += (rect.width() - width) / 2.0;
    } else if (object.align == LabelAlign::Right) {
        left += rect.width() - width;
    }
    double barHeight = rect.height();
    QFont font = LabelFont(object.font, scale);
    const double textHeight = QFontMetricsF(font).height();
    if (object.barcode.showText) {
        // With text shown, the bars leave room for one line of text plus a 0.5 mm gap, and their
        // height never goes below zero.
        barHeight = std::max(0.0, barHeight - textHeight - kTextGapMm * scale.unitsPerMm);
    }
    double x = left;
    bool bar = true;
    // Elements alternate bar, space, bar and so on, starting with a bar. Each element is in
    // narrow-module units, and only the bars are filled.
    for (double element : pattern.elements) {
        if (bar) {
            painter.fillRect(QRectF(x, rect.top(), element * narrow, barHeight), Qt::black);
        }
        x += element * narrow;
        bar = !bar;
    }
    if (object.barcode.showText) {
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The text is centred under the bars rather than under the box, and it is the text as the
        // pattern gives it, not the object's text.
        painter.drawText(QRectF(left, rect.bottom() - textHeight, width, textHeight),
                         Qt::AlignHCenter | Qt::AlignBottom, Q(pattern.text));
    }
}

}  // namespace

void PaintLabel(QPainter& painter, const LabelTemplate& label, const QRectF& target) {
    const LabelPage& page = label.page;
    // One scale for both axes keeps the label's proportions. A 58 × 40 mm page in a 580 × 600
    // target gets min(10, 15) = 10 units per mm and is centred with 100 units free above and
    // below.
    const double unitsPerMm = std::min(target.width() / page.width, target.height() / page.height);
    const QPointF pageOrigin(target.left() + (target.width() - page.width * unitsPerMm) / 2.0,
                             target.top() + (target.height() - page.height * unitsPerMm) / 2.0);
    const Scale scale{pageOrigin + QPointF(page.marginLeft, page.marginTop) * unitsPerMm,
                      unitsPerMm};
    // save and restore leave the caller's pen, brush, font and render hints as they were.
    painter.save();
    // Bars and rectangles are drawn without antialiasing so their edges stay sharp; only text is
    // smoothed.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const LabelObject& object : label.objects) {
        switch (object.kind) {
            case LabelObjectKind::Rectangle:
                PaintRectangle(painter, object, scale);
                break;
            case LabelObjectKind::Text:
                PaintText(painter, object, scale);
                break;
            case LabelObjectKind::Barcode:
                PaintBarcode(painter, object, scale);
                break;
        }
    }
    painter.restore();
}

QImage RenderLabelImage(const LabelTemplate& label, double dpi) {
    const double dotsPerMm = dpi / kMmPerInch;
    // The image size rounds the page to whole dots, at least one: 58 mm at 203 dpi is 58 × 7.992 ≈
    // 463.5, which gives 464.
    QImage image(std::max(1, static_cast<int>(label.page.width * dotsPerMm + 0.5)),
                 std::max(1, static_cast<int>(label.page.height * dotsPerMm + 0.5)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    // Records the resolution in the image, in dots per metre as QImage stores it.
    const int dotsPerMetre = static_cast<int>(dotsPerMm * 1000.0 + 0.5);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    PaintLabel(painter, label, QRectF(0, 0, image.width(), image.height()));
    return image;
}

void SetLabelPage(QPagedPaintDevice& device, const LabelTemplate& label) {
    const LabelPage& page = label.page;
    // QPageSize takes the portrait size; the orientation turns it.
    const QSizeF portrait(std::min(page.width, page.height), std::max(page.width, page.height));
    const bool landscape = page.width > page.height;
    // Zero margins, so the paint rectangle covers the whole page.
    device.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool PrintLabel(QPrinter& printer, const LabelTemplate& label) {
    QPainter painter;
    // If the printer cannot be opened, the function returns false before drawing anything.
    if (!painter.begin(&printer)) {
        return false;
    }
    // The page as the printer has it: a label on other paper is scaled to fit.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    PaintLabel(painter, label, QRectF(QPointF(0, 0), QSizeF(page.size())));
    return painter.end();
}

bool WriteLabelPdf(const QString& file, const LabelTemplate& label) {
    QPdfWriter writer(file);
    // The resolution and page layout are set before begin, which opens the first page with them.
    writer.setResolution(static_cast<int>(kPdfResolution));
    writer.setCreator("Nocturna");
    SetLabelPage(writer, label);
    QPainter painter;
    if (!painter.begin(&writer)) {
        return false;
    }
    PaintLabel(
        painter, label,
        QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size()));
    // end finishes the PDF, and its result is the success returned.
    return painter.end();
}

}  // namespace nocturna::tools
