#pragma once

#include <QListView>

class QFileSystemModel;
class QItemSelection;

namespace inkora {

class CPreviewFilterModel;
class CThumbnails;

// The file list: the sub-folders and preview files of one folder as large icons, each preview showing a
// thumbnail of itself. The list follows the folder as files come and go. Selecting a preview (mouse or
// keyboard) reports its path for opening; a folder entry opens nothing. Activating a folder (double click,
// Enter) shows it and reports it, so the folder tree can follow. UI thread only.
class CFilterShellListCtrl : public QListView {
    Q_OBJECT
public:
    static constexpr int kThumbnailSize = 96;

    explicit CFilterShellListCtrl(QWidget* parent = nullptr);

    // Shows folder, refilled through the filter, unless it is shown already or is no folder.
    void ShowFolder(const QString& folder);
    // The folder shown, absolute, without a trailing '/' (except the root).
    const QString& CurrentFolder() const { return m_folder; }

    CPreviewFilterModel* Filter() const { return m_filter; }

signals:
    // A file entry was selected: the path of its preview file.
    void FileSelected(const QString& path);
    // A sub-folder was opened in the list.
    void FolderOpened(const QString& folder);

private:
    void OnSelectionChanged(const QItemSelection& selected);
    void OnActivated(const QModelIndex& index);

    QFileSystemModel* m_files;
    CThumbnails* m_thumbnails;
    CPreviewFilterModel* m_filter;
    QString m_folder;
};

} // namespace inkora
