#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace inkora {

// A frame in the highlight colour around the pane that holds the keyboard focus (one of the window's panes
// or its preview view), so that F6 and Shift+F6, and a click, show where the focus went. It is drawn over
// the window, lets every mouse event through, and follows the pane as it moves, resizes or hides. UI
// thread only.
class CPaneFocusFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 2;

    // window: the top-level window that carries the panes; panes: the widgets to frame.
    CPaneFocusFrame(QWidget* window, QList<QWidget*> panes);

    // The pane framed now; null when the focus is in none of them.
    QWidget* Pane() const { return m_pane; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FollowFocus();
    void Place();

    QList<QWidget*> m_panes;
    QPointer<QWidget> m_pane;
};

} // namespace inkora
