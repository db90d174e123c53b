#pragma once

#include <QStringList>

class QSettings;

namespace inkora {

// The recently used print files, newest first, at most four, each once; a preview file (a.prn.bmp) counts
// as its print file. Kept in the per-user settings store.
class CRecentFiles {
public:
    static constexpr int kMaxFiles = 4;

    void Load(const QSettings& settings);
    void Save(QSettings& settings) const;

    // Puts path first (moving it up if it is already listed).
    void Add(const QString& path);
    void Remove(const QString& path);
    const QStringList& Files() const { return m_files; }

private:
    QStringList m_files;
};

} // namespace inkora
