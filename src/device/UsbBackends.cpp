/*
 * Builds the stack the ini file names: the simulator for that folder when the key says so, the
 * libusb stack otherwise.
 */
#include "device/UsbBackends.h"

#include "device/LibusbBackend.h"
#include "device/SimulatorBackend.h"
#include "shell/IniFile.h"

#include <algorithm>
#include <cctype>

namespace inkora {

std::shared_ptr<IUsbBackend> CUsbBackends::Create(const std::string& iniPath) {
    std::string kind = CIniFile::ReadString(iniPath, "USB", "Backend", "libusb");
    // Lower-cased so the key matches whatever its letter case.
    std::transform(kind.begin(), kind.end(), kind.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (kind == "simulator")
        return std::make_shared<CSimulatorBackend>(iniPath);
    return std::make_shared<CLibusbBackend>();
}

} // namespace inkora
