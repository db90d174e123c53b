#pragma once

#include <QWidget>

class QLineEdit;

namespace inkora {

// A pair of arrow buttons bound to the edit on its left: each click, or the Up/Down key in the edit, moves
// an integer position by one within a range, wrapping from one end to the other, and writes the position
// into the edit as its text (replacing whatever the edit showed). The position starts at 0 and is the
// control's own: typing into the edit does not move it. UI thread only.
class CUpDown : public QWidget {
    Q_OBJECT
public:
    CUpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent = nullptr);

    int Position() const { return m_position; }
    void SetPosition(int position);
    void Step(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_buddy;
    int m_minimum;
    int m_maximum;
    int m_position = 0;
};

} // namespace inkora
