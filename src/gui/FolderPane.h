#pragma once

#include <QDockWidget>

class QFileSystemModel;
class QTreeView;

namespace inkora {

// The dockable folder pane: the tree of the file system's folders (no hidden ones). Choosing a folder
// reports it, so the file list shows it; ShowFolder selects a folder and expands the tree down to it. A
// right click first selects the folder under the mouse. UI thread only.
class CFolderPane : public QDockWidget {
    Q_OBJECT
public:
    explicit CFolderPane(QWidget* parent = nullptr);

    // Selects folder in the tree, expanding its parents; nothing when it is no folder.
    void ShowFolder(const QString& folder);
    // The selected folder; empty before one is selected.
    QString CurrentFolder() const;

    QTreeView* Tree() const { return m_tree; }

signals:
    void FolderSelected(const QString& folder);

private:
    void OnContextMenu(const QPoint& pos);

    QFileSystemModel* m_folders;
    QTreeView* m_tree;
};

} // namespace inkora
