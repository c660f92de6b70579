/*
 * Draws the held label as a white sheet with a dark shadow offset 3 pixels, on a grey ground. The
 * sheet gets the largest scale at which both page sides fit inside the widget less a 12-pixel
 * border, and its rectangle then goes to PaintLabel.
 */
#include "tools/LabelPreview.h"

#include <QPainter>

#include "tools/LabelPainter.h"

namespace nocturna::tools {
namespace {

constexpr int kBorder = 12;
constexpr QSize kHint(480, 220);

}  // namespace

LabelPreview::LabelPreview(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LabelPreview::SetLabel(const LabelTemplate& label) {
    label_ = label;
    update();
}

QSize LabelPreview::sizeHint() const {
    return kHint;
}

void LabelPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    const QRectF area = QRectF(rect()).adjusted(kBorder, kBorder, -kBorder, -kBorder);
    const LabelPage& page = label_.page;
    // The smaller ratio wins. For a 100 by 50 page in the 456 by 196 area left by the size hint,
    // it is min(4.56, 3.92) = 3.92, so the sheet is 392 by 196.
    const double scale = std::min(area.width() / page.width, area.height() / page.height);
    const QSizeF size(page.width * scale, page.height * scale);
    const QRectF sheet(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.fillRect(sheet.translated(3, 3), QColor(0x40, 0x40, 0x40));
    painter.fillRect(sheet, Qt::white);
    PaintLabel(painter, label_, sheet);
}

}  // namespace nocturna::tools
