#include "gui/RecentFiles.h"

#include <QSettings>

namespace inkora {

namespace {
const QString kKey = QStringLiteral("RecentFiles/files");
} // namespace

void CRecentFiles::Load(const QSettings& settings) {
    m_files = settings.value(kKey).toStringList().mid(0, kMaxFiles);
}

void CRecentFiles::Save(QSettings& settings) const {
    settings.setValue(kKey, m_files);
}

void CRecentFiles::Add(const QString& path) {
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > kMaxFiles)
        m_files.removeLast();
}

void CRecentFiles::Remove(const QString& path) {
    m_files.removeAll(path);
}

} // namespace inkora
