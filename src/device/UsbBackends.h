#pragma once

#include "device/UsbBackend.h"

#include <memory>
#include <string>

namespace inkora {

// Picks the USB stack a work folder uses, by key Backend of section USB of its Inkora.ini: "simulator" is
// the simulated head board of that folder, anything else (or no key) the machine's USB bus through
// libusb. Instances are shared for the life of the process, so the simulated board keeps what it was told
// between two dialogs. Thread-safe.
class CUsbBackends {
public:
    static std::shared_ptr<IUsbBackend> For(const std::string& iniPath);
};

} // namespace inkora
