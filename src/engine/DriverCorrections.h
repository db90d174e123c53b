#pragma once

#include "engine/DriverApi.h"

#include <memory>
#include <string>

namespace inkora {

// The print control bar's own load of the printer driver library, separate from the job processor's: it
// resolves only the four correction entry points, each of which may be missing (the bar then skips the
// correction that needs it). The library is unloaded when the object is destroyed. Not thread-safe by
// itself: its owner serialises calls with the unload.
class CDriverCorrections {
public:
    // The library at path, or nullptr (with a trace naming the path) when it cannot be loaded.
    static std::unique_ptr<CDriverCorrections> Load(const std::string& path);
    ~CDriverCorrections();
    CDriverCorrections(const CDriverCorrections&) = delete;
    CDriverCorrections& operator=(const CDriverCorrections&) = delete;

    // The feed correction needs ChangeFeedingData and GetCurrentPass; the bidirectional correction needs
    // ChangeBidData and GetCurrentInkmode (which must exist although it is never called).
    bool CanChangeFeed() const { return m_changeFeedingData && m_getCurrentPass; }
    bool CanChangeBid() const { return m_changeBidData && m_getCurrentInkmode; }
    bool HasCurrentPass() const { return m_getCurrentPass != nullptr; }

    // Callers check the matching Can...() first.
    void ChangeFeedingData(int correction) const { m_changeFeedingData(correction); }
    int GetCurrentPass() const { return m_getCurrentPass(); }
    void ChangeBidData(int correction) const { m_changeBidData(correction); }

private:
    explicit CDriverCorrections(void* handle);

    void* m_handle;
    ChangeFeedingDataFn m_changeFeedingData = nullptr;
    GetCurrentPassFn m_getCurrentPass = nullptr;
    ChangeBidDataFn m_changeBidData = nullptr;
    GetCurrentInkmodeFn m_getCurrentInkmode = nullptr;
};

} // namespace inkora
