#pragma once

#include <cstdint>

namespace inkora {

// A device arrived on or left the USB bus; isPrinter says whether it carries the printer's identifiers.
struct DeviceChange {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool isPrinter = false;

    // The USB-online flag after this change: the printer's arrival sets it, its removal clears it, every
    // other change leaves it as it was.
    bool OnlineAfter(bool online) const {
        if (!isPrinter)
            return online;
        return kind == Kind::Arrival;
    }
};

// Told of every device arrival and removal (the window refreshes its USB indicator on each). Called on a
// thread of the USB backend, never the UI thread: implementations hop to their own thread.
class IDeviceChangeListener {
public:
    virtual ~IDeviceChangeListener() = default;
    virtual void OnDeviceChange(const DeviceChange& change) = 0;
};

} // namespace inkora
