/*
 * Decides, before each raster line, which planes to blank, looking at the parameter file at most
 * once per kLookInterval. BeforeLine keeps the last answer in m_planes together with the document
 * it came from. Apply reads the mode and Count, and through Store writes Count back when the file
 * does not hold it already. An answer counts as settled only when nothing had to be written, so
 * the line after a write looks at the file again.
 */
#include "engine/WhiteInkMode.h"

#include "shell/IniDocument.h"
#include "shell/IniFile.h"

#include <limits>

namespace inkora {

namespace {

constexpr std::uint64_t kFirstWhitePlane = 6;
constexpr std::uint64_t kAllPlanes = std::numeric_limits<std::uint64_t>::max();

} // namespace

CWhiteInkMode::CWhiteInkMode(std::string parameterFile) : m_parameterFile(std::move(parameterFile)) {}

CWhiteInkMode::~CWhiteInkMode() = default;

CWhiteInkMode::Planes CWhiteInkMode::BeforeLine() {
    // The time is taken before the look: any change older than the interval happened before that look.
    const auto now = std::chrono::steady_clock::now();
    // Within the interval of a settled look, the cached answer stands without a stat.
    if (m_settled && now - m_lookedAt < kLookInterval)
        return m_planes;
    auto doc = CIniFile::Current(m_parameterFile);
    // The same document object as the settled look: the answer still holds, and only the look time
    // is renewed.
    if (doc && doc == m_settled) {
        m_lookedAt = now;
        return m_planes;
    }
    Planes planes;
    const bool settled = Apply(doc.get(), planes);
    // After a write nothing is kept as settled, so the next line looks again and reads the written
    // file.
    m_settled = settled ? std::move(doc) : nullptr;
    m_lookedAt = now;
    m_planes = planes;
    return planes;
}

bool CWhiteInkMode::Apply(const CIniDocument* doc, Planes& planes) {
    switch (CIniFile::ReadInt(doc, kSection, "nWhiteMode", kDefaultMode)) {
    case 0:
    case 2:
        // Modes 0 and 2 leave planes as constructed, first == end == 0, so nothing is blanked.
        return Store(doc, "0");
    case 1:
        switch (CIniFile::ReadInt(doc, kSection, "Count", 0)) {
        case 0:
            // Count 0 blanks plane 6 and every plane above it; Count 1 blanks planes 0 to 5.
            planes = {kFirstWhitePlane, kAllPlanes};
            return Store(doc, "0");
        case 1:
            planes = {0, kFirstWhitePlane};
            return Store(doc, "1");
        // Any other Count writes nothing and blanks nothing, and the answer is settled.
        default:
            return true;
        }
    case 3:
        return Store(doc, "1");
    default:
        return true;
    }
}

bool CWhiteInkMode::Store(const CIniDocument* doc, const char* count) {
    // A null doc, an absent or unreadable file, always leads to a write and an unsettled answer.
    if (doc && doc->Stores(kSection, "Count", count))
        return true;
    CIniFile::WriteString(m_parameterFile, kSection, "Count", count);
    return false;
}

} // namespace inkora
