/*
 * Loads the printer driver library a second time for its correction entry points: Load opens it
 * with symbols bound at once and kept local, the constructor looks up the four corrections, any of
 * which may come back null, and the destructor unloads it.
 */
#include "engine/DriverCorrections.h"

#include "shell/Trace.h"

#include <dlfcn.h>

namespace inkora {

namespace {

// dlsym's result as the entry point's pointer type; null when the library lacks the name.
template <typename Function> Function Resolve(void* handle, const char* name) {
    return reinterpret_cast<Function>(dlsym(handle, name));
}

} // namespace

std::unique_ptr<CDriverCorrections> CDriverCorrections::Load(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        INKORA_TRACE("打印机Dll加载失败: %s (%s)", path.c_str(), dlerror());
        return nullptr;
    }
    return std::unique_ptr<CDriverCorrections>(new CDriverCorrections(handle));
}

CDriverCorrections::CDriverCorrections(void* handle)
    : m_handle(handle), m_changeFeedingData(Resolve<ChangeFeedingDataFn>(handle, "ChangeFeedingData")),
      m_getCurrentPass(Resolve<GetCurrentPassFn>(handle, "GetCurrentPass")),
      m_changeBidData(Resolve<ChangeBidDataFn>(handle, "ChangeBidData")),
      m_getCurrentInkmode(Resolve<GetCurrentInkmodeFn>(handle, "GetCurrentInkmode")) {}

CDriverCorrections::~CDriverCorrections() {
    dlclose(m_handle);
}

} // namespace inkora
