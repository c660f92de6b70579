/*
 * Draws the station and meter list pictures in code and hands them out as shared icons. Warning
 * and Mast each paint on a transparent 16 x 16 pixmap from Blank, and ListIconOf builds the three
 * icons once, on its first call.
 */
#include "views/lbs/LbsIcons.h"

#include <array>

#include <QPainter>
#include <QPainterPath>

#include "jobs/BusTask.h"
#include "ui/Icons.h"

namespace nocturna::app {
namespace {

constexpr int kSize = 16;

QPixmap Blank() {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap Warning() {
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(8, 1);
    triangle.lineTo(15, 14.5);
    triangle.lineTo(1, 14.5);
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(150, 110, 0), 1));
    painter.setBrush(QColor(250, 200, 30));
    painter.drawPath(triangle);
    painter.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
    painter.drawPoint(QPointF(8, 12.3));
    return pixmap;
}

QPixmap Mast() {
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 80, 160), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 4), QPointF(4, 15));
    painter.drawLine(QPointF(8, 4), QPointF(12, 15));
    painter.drawLine(QPointF(5.5, 11), QPointF(10.5, 11));
    painter.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree, so this arc starts at 30 degrees and spans
    // 120, curving above the mast's top.
    painter.drawArc(QRectF(2, 0.5, 12, 8), 30 * 16, 120 * 16);
    painter.setBrush(QColor(40, 80, 160));
    painter.drawEllipse(QPointF(8, 4), 1.3, 1.3);
    return pixmap;
}

}  // namespace

const QIcon& ListIconOf(ListIcon icon) {
    // The icon value is cast straight to a position, so ListIcon's values must run 0, 1, 2 in the
    // order warning, tick, mast. The local static is built on the first call, which must come
    // after the GUI application exists.
    static const std::array<QIcon, 3> kIcons = {QIcon(Warning()),
                                                QIcon(JobStateIcon(JobState::Done)), QIcon(Mast())};
    return kIcons[static_cast<std::size_t>(icon)];
}

}  // namespace nocturna::app
