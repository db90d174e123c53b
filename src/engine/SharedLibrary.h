#pragma once

#include <string>

namespace inkora {

// A dynamic library opened by absolute path for single entry points (the cutter library's WritePrnData, the
// setting library's SettingDialog); closed on destruction. The printer driver, whose eight entry points
// must all exist, goes through CDriverLibrary instead. Used by one thread at a time.
class CSharedLibrary {
public:
    explicit CSharedLibrary(const std::string& path);
    ~CSharedLibrary();
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    // The loader's reason when the library could not be opened.
    const std::string& Error() const { return m_error; }
    // The exported symbol, or null when it is missing or the library is not loaded.
    void* Symbol(const char* name) const;

private:
    void* m_handle = nullptr;
    std::string m_error;
};

} // namespace inkora
