#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>
#include <string>

namespace inkora {

class CPropPane;

// The preview view in the middle of the window: the open document's preview bitmap, drawn as a grid of
// "X幅数" columns by "Y幅数" rows that shows how the job will lie on the media. The counts are read from the
// property pane at every paint; the bitmap is reloaded whenever its file changed on disk. It draws nothing
// else (no frame, no text) and never scrolls. UI thread only.
class CPrintMonView : public QWidget {
    Q_OBJECT
public:
    explicit CPrintMonView(const CPropPane& properties, QWidget* parent = nullptr);

    // A document was opened under path (print file or preview file); the view draws its preview (".bmp"
    // appended unless already named) at once.
    void SetDocumentPath(const std::string& path);
    QString PreviewPath() const;

    // Where each tile of the grid lies: the full image centred in the client area, the grid anchored at its
    // top-left corner and scaled down by the larger count. Rows outer, columns inner; empty when either
    // count is 0 or below.
    static QList<QRect> TileRects(QSize image, QSize client, int columns, int rows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DisplayImage(const QString& path, int columns, int rows);
    const QImage& LoadPreview(const QString& path);

    const CPropPane& m_properties;
    std::string m_documentPath;
    // The decoded preview, kept while its file stays the same.
    QString m_cachedPath;
    QDateTime m_cachedTime;
    qint64 m_cachedSize = -1;
    QImage m_cachedImage;
};

} // namespace inkora
