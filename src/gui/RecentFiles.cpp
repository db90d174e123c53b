/*
 * Holds the list in memory and copies it whole to and from one settings key; Load and Add pass
 * each path through PrintFileOf first, so a preview and its print file share one entry.
 */
#include "gui/RecentFiles.h"

#include "document/DocumentPath.h"

#include <QSettings>

namespace inkora {

namespace {
const QString kKey = QStringLiteral("RecentFiles/files");

// A preview stands for its print file, which is what opens either way.
QString PrintFileOf(const QString& path) {
    return QString::fromStdString(CDocumentPath::PrintPath(path.toStdString()));
}
} // namespace

void CRecentFiles::Load(const QSettings& settings) {
    m_files.clear();
    for (const QString& path : settings.value(kKey).toStringList())
        if (const QString file = PrintFileOf(path); !m_files.contains(file) && m_files.size() < kMaxFiles)
            m_files << file;
}

void CRecentFiles::Save(QSettings& settings) const {
    settings.setValue(kKey, m_files);
}

void CRecentFiles::Add(const QString& path) {
    const QString file = PrintFileOf(path);
    m_files.removeAll(file);
    m_files.prepend(file);
    // Removing before prepending keeps each file once; e.g. A,B,C,D plus E gives E,A,B,C,D and
    // this loop drops D.
    while (m_files.size() > kMaxFiles)
        m_files.removeLast();
}

void CRecentFiles::Remove(const QString& path) {
    m_files.removeAll(path);
}

} // namespace inkora
