#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>

class QFileSystemModel;

namespace inkora {

class CThumbnails;

// The file list's view of a QFileSystemModel: folders, and of the files only the previews of print files,
// each with a thumbnail of itself as its icon. A print file is thus listed once, under its preview's name,
// once its preview exists. Folders come first, then files, each by name with numbers in numeric order.
// UI thread only.
class CPreviewFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    CPreviewFilterModel(QFileSystemModel* files, CThumbnails* thumbnails, QObject* parent = nullptr);

    // The rule for a file's full path: the three characters before its last '.' and everything after that
    // '.', lower-cased, are "prn.bmp" or "prt.bmp" (a.prn.bmp, A.PRT.BMP and xprn.bmp pass; a.prn, a.bmp,
    // a.prn.bmpx do not).
    static bool IsPreviewPath(const QString& path);

    QString FilePath(const QModelIndex& index) const;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    // Folders always pass, and so does a file whose status cannot be read (it is shown rather than hidden).
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void ThumbnailReady(const QString& path);

    QFileSystemModel* m_files;
    CThumbnails* m_thumbnails;
    QCollator m_names;
};

} // namespace inkora
