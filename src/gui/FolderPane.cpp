/*
 * Shows a QFileSystemModel of folders, rooted at the file system root, in a tree with one column.
 * Every change of the tree's current index emits FolderSelected with its path, whether it comes
 * from the user, from ShowFolder or from the context menu. ShowFolder does nothing for the folder
 * that is already current, so setting it again emits nothing.
 */
#include "gui/FolderPane.h"

#include "gui/ExplorerMenu.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

namespace inkora {

CFolderPane::CFolderPane(QWidget* parent)
    : QDockWidget(parent), m_folders(new QFileSystemModel(this)), m_tree(new QTreeView(this)) {
    setObjectName(QStringLiteral("folderPane"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    // Without QDir::Hidden, hidden folders stay out; Drives adds the roots.
    m_folders->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_folders->setRootPath(QDir::rootPath());
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setModel(m_folders);
    // Only the name column stays visible.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_tree->setRootIsDecorated(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setAttribute(Qt::WA_Hover); // hot tracking
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CFolderPane::OnContextMenu);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index, as when the current entry is cleared, reports nothing.
                if (current.isValid())
                    emit FolderSelected(m_folders->filePath(current));
            });
    setWidget(m_tree);
    setFocusProxy(m_tree);
}

void CFolderPane::ShowFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    const QModelIndex index = m_folders->index(QDir::cleanPath(info.absoluteFilePath()));
    // A path the model has no index for selects nothing, and the current folder is skipped so that
    // no second FolderSelected is emitted.
    if (!index.isValid() || index == m_tree->currentIndex())
        return;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index); // expands the parents
}

QString CFolderPane::CurrentFolder() const {
    const QModelIndex current = m_tree->currentIndex();
    // Empty until a folder becomes current.
    return current.isValid() ? m_folders->filePath(current) : QString();
}

void CFolderPane::OnContextMenu(const QPoint& pos) {
    // The list follows the folder under the mouse before the menu shows.
    const QModelIndex under = m_tree->indexAt(pos);
    // Selecting the folder emits FolderSelected before the menu opens; a click on empty space
    // leaves the selection as it was.
    if (under.isValid())
        m_tree->setCurrentIndex(under);
    CExplorerMenu::Popup(m_tree, m_tree->viewport()->mapToGlobal(pos));
}

} // namespace inkora
