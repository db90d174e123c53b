#pragma once

#include <QDockWidget>

namespace inkora {

class CFilterShellListCtrl;

// The dockable file list pane: the filtered list, inset by one pixel inside a frame in the button-shadow
// colour. The main frame links it to the folder pane and opens what it reports. UI thread only.
class CFilePane : public QDockWidget {
    Q_OBJECT
public:
    explicit CFilePane(QWidget* parent = nullptr);

    CFilterShellListCtrl* List() const { return m_list; }

private:
    CFilterShellListCtrl* m_list;
};

} // namespace inkora
