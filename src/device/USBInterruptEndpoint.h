#pragma once

#include "device/USBEndpoint.h"

namespace inkora {

// An interrupt endpoint; transfers like a bulk one, the stack polls it at the descriptor's interval.
class CUSBInterruptEndpoint : public CUSBEndpoint {
public:
    CUSBInterruptEndpoint(IUsbConnection* connection, const std::uint8_t* descriptor)
        : CUSBEndpoint(connection, descriptor) {}

protected:
    UsbTransferResult BeginTransfer(std::uint8_t* buffer, std::size_t length) override {
        return BeginDataTransfer(buffer, length);
    }
};

} // namespace inkora
