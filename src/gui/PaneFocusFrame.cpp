/*
 * Frames the pane holding the keyboard focus. On each application focus change, FollowFocus picks
 * the visible pane that is or contains the focus widget, and Place sets the frame over it in the
 * window's coordinates. Event filters on the panes re-place the frame when the framed one moves,
 * resizes, shows or hides.
 */
#include "gui/PaneFocusFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace inkora {

CPaneFocusFrame::CPaneFocusFrame(QWidget* window, QList<QWidget*> panes)
    : QWidget(window), m_panes(std::move(panes)) {
    setObjectName(QStringLiteral("paneFocusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    for (QWidget* pane : m_panes)
        pane->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &CPaneFocusFrame::FollowFocus);
}

void CPaneFocusFrame::FollowFocus() {
    const QWidget* focus = QApplication::focusWidget();
    QWidget* framed = nullptr;
    // When panes nest, the last matching one in the list wins.
    for (QWidget* pane : m_panes)
        if (focus && pane->isVisible() && (pane == focus || pane->isAncestorOf(focus)))
            framed = pane;
    m_pane = framed;
    Place();
}

void CPaneFocusFrame::Place() {
    if (!m_pane || !m_pane->isVisible()) {
        hide();
        return;
    }
    // Maps the pane's corner into the window, the frame's parent.
    setGeometry(QRect(m_pane->mapTo(parentWidget(), QPoint(0, 0)), m_pane->size()));
    raise();
    show();
    update();
}

bool CPaneFocusFrame::eventFilter(QObject* watched, QEvent* event) {
    // Only the framed pane's events matter; every event still passes on unchanged.
    if (watched == m_pane.data()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            Place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CPaneFocusFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), kWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 2-pixel pen, so the whole line falls inside the frame.
    painter.drawRect(QRectF(rect()).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
}

} // namespace inkora
