/*
 * Paints the label itself, filling the whole widget with the stored background (or DisabledColor
 * while disabled) and drawing the text in the stored colour, so these colours decide the look, not
 * the palette's.
 */
#include "gui/StaticText.h"

#include <QPainter>

namespace inkora {

CStaticText::CStaticText(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_background(palette().color(QPalette::Button)) {}

void CStaticText::SetFont(const QFont& font) {
    setFont(font);
    update();
}

void CStaticText::SetFont(const QString& description) {
    QFont font;
    // A description QFont cannot parse leaves the current font unchanged.
    if (font.fromString(description))
        SetFont(font);
}

void CStaticText::SetFont(int pointSize, const QString& face, bool redraw) {
    QFont font = this->font();
    if (!face.trimmed().isEmpty())
        font.setFamily(face);
    font.setPointSize(pointSize);
    setFont(font);
    // False skips the repaint for a caller whose next SetTextColor or SetBackgroundColor call
    // repaints anyway.
    if (redraw)
        update();
}

void CStaticText::SetBackgroundColor(const QColor& colour) {
    m_background = colour;
    update();
}

void CStaticText::SetTextColor(const QColor& colour) {
    m_textColour = colour;
    update();
}

void CStaticText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), isEnabled() ? m_background : DisabledColor());
    painter.setPen(m_textColour);
    painter.setFont(font());
    painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

} // namespace inkora
