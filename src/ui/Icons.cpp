/*
 * Paints the program's icons in code rather than loading images. Each icon starts from a
 * transparent square pixmap, and small helpers draw a shaded disc, a rounded badge or centred bold
 * letters on it. ConnectIcon puts a white plug on a disc coloured by the image number,
 * JobStateIcon draws one 16-pixel symbol per job state, LampPixmap draws a green or grey disc, and
 * Tool maps each tool to a coloured, lettered badge. Every call makes a new pixmap and painter;
 * the only thing kept between calls is ConnectIcon's colour table.
 */
#include "ui/Icons.h"

#include <array>

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "jobs/BusTask.h"

namespace nocturna::app {
namespace {

// Pixmap sides in pixels: 32 for button icons, 16 for small icons, 24 for the lamp.
constexpr int kButtonSize = 32;
constexpr int kSmall = 16;
constexpr int kLamp = 24;

QPixmap Blank(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before anything is
    // drawn.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void Disc(QPainter& painter, const QRectF& box, const QColor& colour) {
    // The gradient's centre sits a sixth of the box up and to the left of the middle, which gives
    // the highlight. A 28-pixel disc gets an offset of about 4.7 and a radius of 17.5.
    QRadialGradient gradient(box.center() - QPointF(box.width() / 6, box.height() / 6),
                             box.width() / 1.6);
    gradient.setColorAt(0, colour.lighter(170));
    gradient.setColorAt(1, colour.darker(120));
    painter.setBrush(gradient);
    painter.setPen(QPen(colour.darker(180), 1));
    painter.drawEllipse(box);
}

void Letters(QPainter& painter, const QRectF& box, const QString& text, const QColor& colour) {
    QFont font = painter.font();
    font.setBold(true);
    // Letters fill 55% of the box height: a 30-pixel badge box gives a 16-pixel font (16.5
    // truncated).
    font.setPixelSize(static_cast<int>(box.height() * 0.55));
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
}

QPixmap Badge(int size, const QColor& colour, const QString& text) {
    QPixmap pixmap = Blank(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel inset keeps the outline inside the pixmap; corners round by a fifth of the side,
    // 6.4 pixels at 32.
    const QRectF box(1, 1, size - 2, size - 2);
    painter.setBrush(colour);
    painter.setPen(QPen(colour.darker(160), 1));
    painter.drawRoundedRect(box, size / 5.0, size / 5.0);
    Letters(painter, box, text, Qt::white);
    return pixmap;
}

}  // namespace

QIcon ConnectIcon(int image) {
    static const std::array<QColor, 4> kColours = {QColor(150, 150, 150), QColor(240, 190, 40),
                                                   QColor(40, 180, 70), QColor(220, 50, 40)};
    // image & 3 keeps any number within the four colours; for example, 5 gives index 1, the amber
    // one.
    const QColor colour = kColours[static_cast<std::size_t>(image & 3)];
    QPixmap pixmap = Blank(kButtonSize);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Disc(painter, QRectF(2, 2, kButtonSize - 4, kButtonSize - 4), colour);
    // A plug: two prongs and a cord.
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Coordinates are on the 32-pixel grid: the prongs stand at x 13 and 19, either side of the
    // centre line at 16, where the cord runs.
    painter.drawLine(QPointF(13, 9), QPointF(13, 14));
    painter.drawLine(QPointF(19, 9), QPointF(19, 14));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(10, 14, 12, 6), 2, 2);
    painter.drawLine(QPointF(16, 20), QPointF(16, 25));
    return QIcon(pixmap);
}

QPixmap JobStateIcon(JobState state) {
    QPixmap pixmap = Blank(kSmall);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A value outside the listed states leaves the pixmap transparent.
    switch (state) {
        case JobState::Waiting: {  // an hourglass
            painter.setPen(QPen(QColor(90, 90, 90), 1.2));
            painter.setBrush(QColor(230, 200, 120));
            // The two triangles meet at the centre (8, 8); the path comes back there before
            // closing, which gives the hourglass outline.
            QPainterPath glass;
            glass.moveTo(3, 2);
            glass.lineTo(13, 2);
            glass.lineTo(8, 8);
            glass.lineTo(13, 14);
            glass.lineTo(3, 14);
            glass.lineTo(8, 8);
            glass.closeSubpath();
            painter.drawPath(glass);
            break;
        }
        case JobState::Running: {  // play
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 160, 60));
            const std::array<QPointF, 3> play = {QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)};
            painter.drawPolygon(play.data(), static_cast<int>(play.size()));
            break;
        }
        case JobState::Stopped:  // pause
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(60, 110, 200));
            // Two 4-pixel bars with a 2-pixel gap between them.
            painter.drawRect(QRectF(3, 2, 4, 12));
            painter.drawRect(QRectF(9, 2, 4, 12));
            break;
        case JobState::Done:  // a tick
            painter.setPen(QPen(QColor(30, 150, 50), 2.5, Qt::SolidLine, Qt::RoundCap));
            // A short stroke down to (7, 13), then a long stroke up to (14, 3).
            painter.drawLine(QPointF(3, 9), QPointF(7, 13));
            painter.drawLine(QPointF(7, 13), QPointF(14, 3));
            break;
        case JobState::Failed:  // a cross
            painter.setPen(QPen(QColor(210, 40, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(3, 3), QPointF(13, 13));
            painter.drawLine(QPointF(13, 3), QPointF(3, 13));
            break;
    }
    return pixmap;
}

QPixmap LampPixmap(bool available) {
    QPixmap pixmap = Blank(kLamp);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Disc(painter, QRectF(2, 2, kLamp - 4, kLamp - 4),
         available ? QColor(30, 200, 60) : QColor(150, 150, 150));
    return pixmap;
}

QIcon Tool(ToolIcon icon) {
    // The first six tools get 32-pixel badges, the next six 16-pixel ones, and the logo 64.
    switch (icon) {
        case ToolIcon::Map:
            return QIcon(Badge(kButtonSize, QColor(60, 140, 90), "К"));
        case ToolIcon::SummaryTable:
            return QIcon(Badge(kButtonSize, QColor(70, 110, 170), "Т"));
        case ToolIcon::Stations:
            return QIcon(Badge(kButtonSize, QColor(150, 90, 160), "БС"));
        case ToolIcon::RadioPackets:
            return QIcon(Badge(kButtonSize, QColor(200, 120, 40), "Р"));
        case ToolIcon::JoinMessages:
            return QIcon(Badge(kButtonSize, QColor(40, 150, 150), "J"));
        case ToolIcon::PacketServer:
            return QIcon(Badge(kButtonSize, QColor(120, 120, 120), "S"));
        case ToolIcon::Search:
            return QIcon(Badge(kSmall, QColor(70, 110, 170), "?"));
        case ToolIcon::Sort:
            return QIcon(Badge(kSmall, QColor(70, 110, 170), "↓"));
        case ToolIcon::DeleteAll:
            return QIcon(Badge(kSmall, QColor(200, 60, 50), "×"));
        case ToolIcon::DeleteFinished:
            return QIcon(Badge(kSmall, QColor(60, 150, 70), "✓"));
        case ToolIcon::Information:
            return QIcon(Badge(kSmall, QColor(60, 120, 200), "i"));
        case ToolIcon::Error:
            return QIcon(Badge(kSmall, QColor(210, 50, 40), "!"));
        case ToolIcon::Logo:
            return QIcon(Badge(64, QColor(230, 170, 30), "N"));
    }
    // Reached only for a value outside the enum, which gets an empty icon.
    return {};
}

}  // namespace nocturna::app
