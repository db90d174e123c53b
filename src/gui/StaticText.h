#pragma once

#include <QColor>
#include <QLabel>

namespace inkora {

// A label with colours of its own: the text in the text colour over the background colour, or over a grey
// when the label is disabled. The print control bar's USB indicator uses it to show the link state. UI
// thread only.
class CStaticText : public QLabel {
    Q_OBJECT
public:
    explicit CStaticText(const QString& text = {}, QWidget* parent = nullptr);

    virtual void SetFont(const QFont& font);
    // A description as QFont::toString() writes it.
    virtual void SetFont(const QString& description);
    // A blank face keeps the platform's default face.
    virtual void SetFont(int pointSize, const QString& face, bool redraw = true);

    void SetBackgroundColor(const QColor& colour);
    void SetTextColor(const QColor& colour);
    QColor BackgroundColor() const { return m_background; }
    QColor TextColor() const { return m_textColour; }
    static QColor DisabledColor() { return {200, 200, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_textColour = Qt::black;
    QColor m_background;
};

} // namespace inkora
