#include "gui/Thumbnails.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace inkora {

namespace {

// Reads only as much of the file as the scaled image needs where the format allows it.
QImage ReadScaled(const QString& path, QSize box) {
    QImageReader reader(path);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > box.width() || full.height() > box.height()))
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

} // namespace

CThumbnails::CThumbnails(QSize size, QObject* parent) : QObject(parent), m_size(size) {
    m_pool.setMaxThreadCount(1);
}

CThumbnails::~CThumbnails() {
    // The worker posts its results to this object: it ends before the object does.
    m_pool.clear();
    m_pool.waitForDone();
}

QIcon CThumbnails::Get(const QString& path, const QDateTime& modified, qint64 bytes) {
    Entry& entry = m_entries[path];
    if (entry.modified == modified && entry.bytes == bytes)
        return entry.icon; // done, or being made
    const quint64 request = ++m_lastRequest;
    entry = Entry{modified, bytes, QIcon(), request};
    const QSize box = m_size;
    m_pool.start([this, request, path, box] {
        const QImage image = ReadScaled(path, box);
        QMetaObject::invokeMethod(
            this, [this, request, path, image] { Finished(request, path, image); }, Qt::QueuedConnection);
    });
    return QIcon();
}

void CThumbnails::Finished(quint64 request, const QString& path, const QImage& image) {
    const auto it = m_entries.find(path);
    if (it == m_entries.end() || it->request != request)
        return;
    it->request = 0;
    if (!image.isNull())
        it->icon = QIcon(QPixmap::fromImage(image));
    emit Ready(path);
}

void CThumbnails::Clear() {
    m_pool.clear();
    m_entries.clear();
}

} // namespace inkora
