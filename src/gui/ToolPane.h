#pragma once

#include <QDockWidget>

namespace inkora {

// The dockable pane of the print control bar: docked at the top, without a title bar, and it cannot be
// closed, floated or moved. It hosts a CToolDialog and, on every resize, pins the dialog's USB indicator to
// its right edge. UI thread only.
class CToolPane : public QDockWidget {
    Q_OBJECT
public:
    explicit CToolPane(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace inkora
