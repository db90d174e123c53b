/*
 * Loads the job processor's printer driver library and forwards calls to its eight print entry
 * points. The constructor makes the path absolute, opens the library, and looks up each entry
 * point in kEntryNames order; the first failure leaves a message in m_error and m_loaded false, so
 * m_loaded means every entry point resolved. The wrappers fetch each entry point by its index
 * through Entry and call it; StartPrint first writes the header into its RipHeader::kSize bytes.
 */
#include "engine/DriverLibrary.h"

#include "engine/RipHeader.h"
#include "shell/Trace.h"

#include <dlfcn.h>
#include <filesystem>

namespace inkora {

namespace {

// Must follow the INDEX_ order, since lpfnDriver[i] is filled under kEntryNames[i] and the
// wrappers read it by INDEX_ constant.
constexpr const char* kEntryNames[INDEX_Count] = {
    "InitPrinter", "StartPrint",  "WriteRipData", "SkipLines",
    "PausePrint",  "ResumePrint", "AbortPrint",   "EndRipData",
};

} // namespace

CDriverLibrary::CDriverLibrary(const std::string& path) {
    // A name without a folder would send dlopen searching the library path: always load the file itself.
    std::error_code ec;
    // With an error code, absolute returns an empty path on failure, which lands in "no library
    // path"; "drv/x.so" becomes the working folder joined with it.
    m_path = path.empty() ? path : std::filesystem::absolute(path, ec).string();
    if (m_path.empty()) {
        m_error = "no library path";
        return;
    }
    m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror may return null, hence the fallback text.
        const char* error = ::dlerror();
        m_error = error ? error : "cannot be loaded";
        INKORA_TRACE("%s", m_error.c_str());
        return;
    }
    for (int i = 0; i < INDEX_Count; ++i) {
        lpfnDriver[i] = ::dlsym(m_handle, kEntryNames[i]);
        if (!lpfnDriver[i]) {
            m_error = std::string("entry point ") + kEntryNames[i] + " is missing";
            INKORA_TRACE("%s: %s", m_path.c_str(), m_error.c_str());
            return;
        }
    }
    // Reached only when all INDEX_Count lookups succeeded.
    m_loaded = true;
}

CDriverLibrary::~CDriverLibrary() {
    if (m_handle)
        ::dlclose(m_handle);
}

std::string CDriverLibrary::NotLoadableMessage(const std::string& path) {
    return "打印机Dll路径为：" + path + "\n请检查Dll是否存在";
}

int CDriverLibrary::InitPrinter(int arg) const {
    return Entry<InitPrinterFn>(INDEX_InitPrinter)(arg);
}

int CDriverLibrary::StartPrint(const RipHeader& header, int arg) const {
    // The header's bytes live on the stack for the duration of the call only.
    unsigned char bytes[RipHeader::kSize];
    header.ToBytes(bytes);
    return Entry<StartPrintFn>(INDEX_StartPrint)(bytes, arg);
}

int CDriverLibrary::WriteRipData(const unsigned char* line, int length) const {
    return Entry<WriteRipDataFn>(INDEX_WriteRipData)(line, length);
}

int CDriverLibrary::SkipLines(int count) const {
    return Entry<SkipLinesFn>(INDEX_SkipLines)(count);
}

int CDriverLibrary::PausePrint() const {
    return Entry<PausePrintFn>(INDEX_PausePrint)();
}

int CDriverLibrary::ResumePrint() const {
    return Entry<ResumePrintFn>(INDEX_ResumePrint)();
}

int CDriverLibrary::AbortPrint() const {
    return Entry<AbortPrintFn>(INDEX_AbortPrint)();
}

int CDriverLibrary::EndRipData() const {
    return Entry<EndRipDataFn>(INDEX_EndRipData)();
}

// Looks up any other name in the same library; null when the library never opened.
void* CDriverLibrary::Symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace inkora
