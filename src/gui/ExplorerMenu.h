#pragma once

#include <QMenu>

namespace inkora {

// The right-click menu of the folder and file panes: Open, Open with, Compile, Cut, Copy, Remove and
// Properties (fixed Chinese texts in every language), every entry disabled, because the panes carry out none
// of them; an entry is opened by selecting it. Deletes itself when closed. UI thread only.
class CExplorerMenu : public QMenu {
    Q_OBJECT
public:
    explicit CExplorerMenu(QWidget* parent);

    // Gives the focus to control and shows a new menu at the global position.
    static CExplorerMenu* Popup(QWidget* control, const QPoint& globalPos);
};

} // namespace inkora
