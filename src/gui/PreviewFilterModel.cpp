/*
 * Filters and sorts a file-system model for the file list. filterAcceptsRow keeps folders,
 * unreadable files and preview paths. lessThan puts folders first, then orders names with the
 * collator. data swaps in thumbnails from CThumbnails, and ThumbnailReady repaints a row when one
 * arrives.
 */
#include "gui/PreviewFilterModel.h"

#include "gui/Thumbnails.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QStyle>
#include <algorithm>
#include <sys/stat.h>

namespace inkora {

CPreviewFilterModel::CPreviewFilterModel(QFileSystemModel* files, CThumbnails* thumbnails, QObject* parent)
    : QSortFilterProxyModel(parent), m_files(files), m_thumbnails(thumbnails) {
    setSourceModel(files);
    // Numeric mode sorts "2" before "10", and case is ignored.
    m_names.setNumericMode(true);
    m_names.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorting on column 0 is what makes lessThan take effect.
    sort(0);
    connect(thumbnails, &CThumbnails::Ready, this, &CPreviewFilterModel::ThumbnailReady);
}

bool CPreviewFilterModel::IsPreviewPath(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // The tail starts three characters before the last dot. "a.prn.bmp" has its dot at 5, so
    // mid(2) is "prn.bmp". "a.bmp" clamps to 0 and gives "a.bmp", which fails.
    const QString tail = path.mid(std::max<qsizetype>(0, dot - 3)).toLower();
    return tail == QLatin1String("prn.bmp") || tail == QLatin1String("prt.bmp");
}

bool CPreviewFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex index = m_files->index(sourceRow, 0, sourceParent);
    if (m_files->isDir(index))
        return true;
    const QString path = m_files->filePath(index);
    struct stat status {};
    // The file's status is read here; a file whose status cannot be read is kept visible.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return true;
    return IsPreviewPath(path);
}

bool CPreviewFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const bool leftFolder = m_files->isDir(left);
    if (leftFolder != m_files->isDir(right))
        return leftFolder;
    return m_names.compare(m_files->fileName(left), m_files->fileName(right)) < 0;
}

QString CPreviewFilterModel::FilePath(const QModelIndex& index) const {
    return m_files->filePath(mapToSource(index));
}

QVariant CPreviewFilterModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole && index.column() == 0) {
        const QModelIndex source = mapToSource(index);
        if (m_files->isDir(source)) {
            // Without an icon theme the model has no folder icon: the style's own stands in.
            const QVariant icon = QSortFilterProxyModel::data(index, role);
            if (icon.value<QIcon>().isNull())
                return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
            return icon;
        } else {
            // The model's own record of the file, so a paint costs no file-system call.
            const QIcon thumbnail = m_thumbnails->Get(m_files->filePath(source),
                                                      m_files->lastModified(source), m_files->size(source));
            if (!thumbnail.isNull())
                return thumbnail;
        }
    }
    return QSortFilterProxyModel::data(index, role);
}

void CPreviewFilterModel::ThumbnailReady(const QString& path) {
    // A path the model does not hold, or one the filter hides, maps to an invalid index and is
    // ignored.
    const QModelIndex index = mapFromSource(m_files->index(path));
    if (index.isValid())
        emit dataChanged(index, index, {Qt::DecorationRole});
}

} // namespace inkora
