/*
 * Puts two stacked arrow buttons beside a line edit and keeps an integer position of its own. A
 * button click or an Up/Down key press in the edit moves the position through Step. Step wraps the
 * position past either end of the range and hands it to SetPosition, which stores it and rewrites
 * the edit's text, so every move ends in both.
 */
#include "gui/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace inkora {

CUpDown::CUpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_buddy(buddy), m_minimum(minimum), m_maximum(maximum) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The up button is made first, so the vertical layout puts it on top; auto-repeat lets a held
    // button keep stepping.
    for (const bool up : {true, false}) {
        auto* button = new QToolButton(this);
        button->setObjectName(up ? QStringLiteral("up") : QStringLiteral("down"));
        button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        // NoFocus leaves the keyboard focus in the edit, where the filter handles the arrow keys.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        connect(button, &QToolButton::clicked, this, [this, up] { Step(up ? 1 : -1); });
        layout->addWidget(button);
    }
    buddy->installEventFilter(this);
}

void CUpDown::SetPosition(int position) {
    m_position = position;
    m_buddy->setText(QString::number(m_position));
}

// The position wraps rather than stopping at an end: with range 1..12 at 12, Step(1) gives 13,
// which is above the maximum, so the position becomes 1.
void CUpDown::Step(int delta) {
    int next = m_position + delta;
    if (next > m_maximum)
        next = m_minimum;
    else if (next < m_minimum)
        next = m_maximum;
    SetPosition(next);
}

bool CUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Returning true consumes the key, so the edit never sees Up or Down.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace inkora
