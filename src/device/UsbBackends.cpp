#include "device/UsbBackends.h"

#include "device/LibusbBackend.h"
#include "device/SimulatorBackend.h"
#include "shell/IniFile.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace inkora {

std::shared_ptr<IUsbBackend> CUsbBackends::For(const std::string& iniPath) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<IUsbBackend>> simulators;
    static std::shared_ptr<IUsbBackend> bus;

    std::string kind = CIniFile::ReadString(iniPath, "USB", "Backend", "libusb");
    for (char& c : kind)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard lock(mutex);
    if (kind == "simulator") {
        std::error_code error;
        const std::string key = std::filesystem::weakly_canonical(iniPath, error).string();
        auto& simulator = simulators[key.empty() ? iniPath : key];
        if (!simulator)
            simulator = std::make_shared<CSimulatorBackend>(iniPath);
        return simulator;
    }
    if (!bus)
        bus = std::make_shared<CLibusbBackend>();
    return bus;
}

} // namespace inkora
