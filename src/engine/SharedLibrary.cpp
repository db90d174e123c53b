#include "engine/SharedLibrary.h"

#include <dlfcn.h>

namespace inkora {

CSharedLibrary::CSharedLibrary(const std::string& path) {
    // RTLD_LOCAL keeps the library's symbols from resolving another library's calls.
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = ::dlerror();
        m_error = error ? error : "cannot open " + path;
    }
}

CSharedLibrary::~CSharedLibrary() {
    if (m_handle)
        ::dlclose(m_handle);
}

void* CSharedLibrary::Symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace inkora
