/*
 * Draws the document's preview bitmap as a grid of tiles, taking columns from property kXCount and
 * rows from kCopies at each paint. SetDocumentPath stores the path and repaints at once.
 * paintEvent builds the ".bmp" path, LoadPreview decodes the file only when its path, modification
 * time or size differ from the cached copy, and TileRects places the tiles.
 */
#include "gui/PrintMonView.h"

#include "gui/PropPane.h"
#include "shell/Trace.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>

namespace inkora {

CPrintMonView::CPrintMonView(const CPropPane& properties, QWidget* parent)
    : QWidget(parent), m_properties(properties) {
    setObjectName(QStringLiteral("previewView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus); // a pane of its own for F6
}

void CPrintMonView::SetDocumentPath(const std::string& path) {
    INKORA_TRACE("初始化更新");
    m_documentPath = path;
    INKORA_TRACE("更新View");
    repaint();
}

QString CPrintMonView::PreviewPath() const {
    QString path = QString::fromStdString(m_documentPath);
    // A path already containing ".bmp" anywhere is used as it is.
    if (!path.contains(QStringLiteral(".bmp")))
        path += QStringLiteral(".bmp");
    return path;
}

QList<QRect> CPrintMonView::TileRects(QSize image, QSize client, int columns, int rows) {
    QList<QRect> tiles;
    // A 400x300 image in an 800x600 client with 2 columns and 3 rows gives m = 3 and 133x100 cells
    // from origin (200, 150), so the grid covers 266x300.
    const int m = std::max(columns, rows);
    if (m <= 0 || columns <= 0 || rows <= 0)
        return tiles;
    const int cellWidth = image.width() / m;
    const int cellHeight = image.height() / m;
    const int originX = (client.width() - image.width()) / 2;
    const int originY = (client.height() - image.height()) / 2;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            tiles.append(QRect(originX + c * cellWidth, originY + r * cellHeight, cellWidth, cellHeight));
    return tiles;
}

void CPrintMonView::resizeEvent(QResizeEvent*) {
    // The next paint centres the grid in the new size.
    INKORA_TRACE("改变了大小");
}

void CPrintMonView::paintEvent(QPaintEvent*) {
    INKORA_TRACE("绘制，然后DisplayImage()");
    DisplayImage(PreviewPath(), m_properties.Value(CPropPane::kXCount),
                 m_properties.Value(CPropPane::kCopies));
}

void CPrintMonView::DisplayImage(const QString& path, int columns, int rows) {
    INKORA_TRACE("显示BMP文件");
    // The reference points into m_cachedImage and stays valid only until the next LoadPreview
    // call.
    const QImage& image = LoadPreview(path);
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRect& tile : TileRects(image.size(), size(), columns, rows))
        if (!tile.isEmpty())
            painter.drawImage(tile, image);
}

const QImage& CPrintMonView::LoadPreview(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        // A missing file empties the cache, so a null image comes back and nothing is drawn.
        m_cachedImage = QImage();
        m_cachedPath.clear();
        return m_cachedImage;
    }
    const QDateTime time = info.lastModified();
    if (path != m_cachedPath || time != m_cachedTime || info.size() != m_cachedSize) {
        m_cachedImage = QImage(path);
        m_cachedPath = path;
        m_cachedTime = time;
        m_cachedSize = info.size();
    }
    return m_cachedImage;
}

} // namespace inkora
