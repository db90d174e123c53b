/*
 * Draws the toolbar icons in code: ToolbarIcon picks a drawing routine by command id and renders
 * it antialiased into a transparent 32-unit square at scales 1 and 2, and each Draw function
 * paints in those fixed 32-unit coordinates.
 */
#include "gui/ToolbarIcons.h"

#include "gui/CommandIds.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace inkora {

namespace {

constexpr int kSize = 32;

void DrawOpen(QPainter& p) {
    p.setPen(QPen(QColor(150, 110, 20), 1.5));
    p.setBrush(QColor(240, 200, 90));
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(14, 11);
    back.lineTo(27, 11);
    back.lineTo(27, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(252, 222, 130));
    // The lighter front panel is drawn after the back so it covers the back's lower part.
    p.drawPolygon(QPolygonF({QPointF(3, 26), QPointF(8, 15), QPointF(30, 15), QPointF(27, 26)}));
}

void DrawPrinter(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 80), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10));
    p.setBrush(QColor(120, 130, 150));
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 19, 14, 10));
    p.setPen(QPen(QColor(40, 110, 220), 1.5));
    p.drawLine(QPointF(12, 23), QPointF(20, 23));
    p.drawLine(QPointF(12, 26), QPointF(18, 26));
    p.setBrush(QColor(80, 220, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(25, 15.5), 1.5, 1.5);
}

void DrawSettings(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 80), 1.5));
    p.setBrush(QColor(170, 175, 190));
    QPainterPath gear;
    const QPointF c(16, 16);
    // Sixteen points 22.5 degrees apart alternate between radius 13 and 10, giving eight teeth;
    // i=0 lands at (29,16) and i=1 at about (25.2,19.8).
    for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8;
        const double r = (i % 2 == 0) ? 13 : 10;
        const QPointF pt(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    gear.addEllipse(c, 4.5, 4.5);
    // With the odd-even rule the inner circle is left unfilled, so it shows as a hole in the gear.
    gear.setFillRule(Qt::OddEvenFill);
    p.drawPath(gear);
}

void DrawStop(QPainter& p) {
    p.setPen(QPen(QColor(150, 20, 20), 1.5));
    p.setBrush(QColor(220, 50, 50));
    p.drawRoundedRect(QRectF(6, 6, 20, 20), 3, 3);
}

void DrawPause(QPainter& p) {
    p.setPen(QPen(QColor(30, 70, 150), 1.5));
    p.setBrush(QColor(70, 130, 230));
    p.drawRoundedRect(QRectF(7, 5, 7, 22), 2, 2);
    p.drawRoundedRect(QRectF(18, 5, 7, 22), 2, 2);
}

} // namespace

QIcon ToolbarIcon(int commandId) {
    void (*draw)(QPainter&) = nullptr;
    switch (commandId) {
    case ID_FILE_OPEN:
        draw = DrawOpen;
        break;
    case ID_PRINTMON_PRINT:
        draw = DrawPrinter;
        break;
    case ID_FILE_PRINT_SETUP:
        draw = DrawSettings;
        break;
    case ID_PRINTMON_STOP:
        draw = DrawStop;
        break;
    case ID_PRINTMON_PAUSE:
        draw = DrawPause;
        break;
    default:
        // Any other id gets a null QIcon.
        return QIcon();
    }
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(kSize * scale, kSize * scale);
        // The device pixel ratio lets the 64-pixel copy be drawn with the same 32-unit
        // coordinates, so high-density screens get a sharp image.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace inkora
