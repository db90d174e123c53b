#pragma once

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>

namespace inkora {

// Thumbnails of preview files for the file list's large icons. Get hands out a finished thumbnail at once;
// a missing one is decoded and scaled on a worker thread of its own (one file at a time, so a folder of
// hundreds of previews neither freezes the window nor takes the processors from printing), and Ready
// reports it on the UI thread. A file rewritten since (another modification time or size) is decoded
// again. UI thread only, apart from the worker.
class CThumbnails : public QObject {
    Q_OBJECT
public:
    explicit CThumbnails(QSize size, QObject* parent = nullptr);
    ~CThumbnails() override;

    // The thumbnail of the preview file at path as it was at modified/bytes; null while it is being made
    // and for a file that is no image.
    QIcon Get(const QString& path, const QDateTime& modified, qint64 bytes);
    // Forgets every thumbnail and drops the files not yet decoded (the list shows another folder).
    void Clear();

    QSize Size() const { return m_size; }

signals:
    void Ready(const QString& path);

private:
    struct Entry {
        QDateTime modified;
        qint64 bytes = -1;
        QIcon icon;
        quint64 request = 0; // of the decoding under way; 0 once done
    };
    void Finished(quint64 request, const QString& path, const QImage& image);

    QSize m_size;
    QThreadPool m_pool;
    QHash<QString, Entry> m_entries;
    quint64 m_lastRequest = 0; // numbers the decodings, so a late result for a forgotten entry is dropped
};

} // namespace inkora
