#pragma once

#include <QFontMetrics>
#include <QRect>

namespace inkora {

// Dialog units of a font, in which dialog templates place their controls: a quarter of the font's average
// character width across, an eighth of its height down.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFontMetrics& metrics)
        : m_x(metrics.averageCharWidth()), m_y(metrics.height()) {}

    int X(int units) const { return units * m_x / 4; }
    int Y(int units) const { return units * m_y / 8; }
    QRect Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }

private:
    int m_x;
    int m_y;
};

} // namespace inkora
