// The virtual printer's cutter library: the cut data of a job is stored as it arrives, one file per job in
// the output folder; the call with count 0 closes it.
#define INKORA_DRIVER_EXPORTS
#include "VirtualPrinterSettings.h"
#include "engine/DriverApi.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace {

std::mutex g_mutex;
FILE* g_file = nullptr;

FILE* OpenCutFile() {
    const auto settings =
        inkora::VirtualPrinterSettings::ForLibraryOf(reinterpret_cast<const void*>(&OpenCutFile));
    std::error_code ec;
    std::filesystem::create_directories(settings.outputFolder, ec);
    char name[64];
    std::snprintf(name, sizeof name, "cut-%lld.dat", static_cast<long long>(std::time(nullptr)));
    return std::fopen((settings.outputFolder + name).c_str(), "ab");
}

} // namespace

extern "C" int WritePrnData(const unsigned char* data, int count) {
    std::lock_guard lock(g_mutex);
    if (count <= 0 || !data) {
        if (g_file)
            std::fclose(g_file);
        g_file = nullptr;
        return 1;
    }
    if (!g_file)
        g_file = OpenCutFile();
    if (!g_file)
        return 0;
    return std::fwrite(data, 1, static_cast<std::size_t>(count), g_file) == static_cast<std::size_t>(count)
               ? 1
               : 0;
}
