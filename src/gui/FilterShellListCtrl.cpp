#include "gui/FilterShellListCtrl.h"

#include "gui/ExplorerMenu.h"
#include "gui/FileEntryDelegate.h"
#include "gui/PreviewFilterModel.h"
#include "gui/Thumbnails.h"

#include <QDir>
#include <QFileSystemModel>

namespace inkora {

CFilterShellListCtrl::CFilterShellListCtrl(QWidget* parent)
    : QListView(parent), m_files(new QFileSystemModel(this)),
      m_thumbnails(new CThumbnails(QSize(kThumbnailSize, kThumbnailSize), this)),
      m_filter(new CPreviewFilterModel(m_files, m_thumbnails, this)) {
    setObjectName(QStringLiteral("fileList"));
    // No hidden entries (a preview being written is a hidden file); System keeps a dangling link listed.
    m_files->setFilter(QDir::AllEntries | QDir::AllDirs | QDir::System | QDir::NoDotAndDotDot);
    setModel(m_filter);
    setViewMode(QListView::IconMode);
    const QSize icon(kThumbnailSize, kThumbnailSize);
    setIconSize(icon);
    const QSize cell(kThumbnailSize + 36, kThumbnailSize + 2 * fontMetrics().lineSpacing() + 8);
    setGridSize(cell + QSize(4, 4));
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    // One size for every entry, set by the delegate rather than by whichever entry comes first: the view
    // lays out hundreds of entries without asking each for its icon, so only the thumbnails on screen are
    // made, and an entry whose thumbnail is not made yet takes the room of one that is.
    setItemDelegate(new CFileEntryDelegate(icon, cell, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { CExplorerMenu::Popup(this, viewport()->mapToGlobal(pos)); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CFilterShellListCtrl::OnSelectionChanged);
    connect(this, &QAbstractItemView::activated, this, &CFilterShellListCtrl::OnActivated);
}

void CFilterShellListCtrl::ShowFolder(const QString& folder) {
    const QFileInfo info(folder);
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    if (path == m_folder || !info.isDir())
        return;
    m_folder = path;
    m_thumbnails->Clear();
    clearSelection();
    setRootIndex(m_filter->mapFromSource(m_files->setRootPath(path)));
}

void CFilterShellListCtrl::OnSelectionChanged(const QItemSelection& selected) {
    for (const QModelIndex& index : selected.indexes()) {
        if (index.data(Qt::DisplayRole).toString().isEmpty())
            continue;
        const QString path = m_filter->FilePath(index);
        const QFileInfo info(path);
        // A folder, or an entry whose status cannot be read, opens nothing.
        if (!info.exists() || info.isDir())
            continue;
        emit FileSelected(path);
    }
}

void CFilterShellListCtrl::OnActivated(const QModelIndex& index) {
    const QString path = m_filter->FilePath(index);
    if (!QFileInfo(path).isDir())
        return; // a file was opened when it was selected
    ShowFolder(path);
    emit FolderOpened(m_folder);
}

} // namespace inkora
