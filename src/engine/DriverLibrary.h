#pragma once

#include "engine/DriverApi.h"

#include <string>

namespace inkora {

struct RipHeader;

// Indexes of the printer entry points in the table lpfnDriver.
enum DriverEntryIndex {
    INDEX_InitPrinter,
    INDEX_StartPrint,
    INDEX_WriteRipData,
    INDEX_SkipLines,
    INDEX_PausePrint,
    INDEX_ResumePrint,
    INDEX_AbortPrint,
    INDEX_EndRipData,
    INDEX_Count
};

// One loaded printer driver library: opened by absolute path, its eight printer entry points resolved into
// lpfnDriver. A library lacking any of them counts as not loadable and nothing of it is called. Unloaded on
// destruction. Used by one thread at a time (the job processor per job, the server for its lifetime).
class CDriverLibrary {
public:
    explicit CDriverLibrary(const std::string& path);
    ~CDriverLibrary();
    CDriverLibrary(const CDriverLibrary&) = delete;
    CDriverLibrary& operator=(const CDriverLibrary&) = delete;

    bool IsLoaded() const { return m_loaded; }
    const std::string& Path() const { return m_path; }
    // Why the library is not loadable (the loader's text or the missing entry point), for the trace.
    const std::string& Error() const { return m_error; }

    // The operator's message when a printer library cannot be loaded.
    static std::string NotLoadableMessage(const std::string& path);

    // Calls through lpfnDriver; only valid while IsLoaded().
    int InitPrinter(int arg) const;
    int StartPrint(const RipHeader& header, int arg) const;
    int WriteRipData(const unsigned char* line, int length) const;
    int SkipLines(int count) const;
    int PausePrint() const;
    int ResumePrint() const;
    int AbortPrint() const;
    int EndRipData() const;

    // Any further exported symbol (the correction entry points); null when missing or not loaded.
    void* Symbol(const char* name) const;

private:
    template <typename Fn> Fn Entry(DriverEntryIndex index) const {
        return reinterpret_cast<Fn>(lpfnDriver[index]);
    }

    std::string m_path;
    std::string m_error;
    void* m_handle = nullptr;
    bool m_loaded = false;
    void* lpfnDriver[INDEX_Count] = {};
};

} // namespace inkora
