#pragma once

#include "device/UsbBackend.h"

#include <memory>
#include <string>

namespace inkora {

// Picks the USB stack a work folder uses, by key Backend of section USB of its Inkora.ini: "simulator" is
// the simulated head board of that folder, anything else (or no key) the machine's USB bus through
// libusb. Each call makes a new stack: the front end makes one at start and hands it to everything that
// talks to the printer (the USB monitor, the nozzle dialog), so the simulated board keeps what it was told
// between two dialogs, and the stack's threads end when the front end lets it go, not at static
// destruction after main. Thread-safe.
class CUsbBackends {
public:
    static std::shared_ptr<IUsbBackend> Create(const std::string& iniPath);
};

} // namespace inkora
