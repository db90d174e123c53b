#pragma once

#include "device/USBEndpoint.h"

namespace inkora {

// A bulk endpoint: the printer's data endpoints. Transfers go direct or buffered by the transfer mode.
class CUSBBulkEndpoint : public CUSBEndpoint {
public:
    CUSBBulkEndpoint(IUsbConnection* connection, const std::uint8_t* descriptor)
        : CUSBEndpoint(connection, descriptor) {}

protected:
    UsbTransferResult BeginTransfer(std::uint8_t* buffer, std::size_t length) override {
        return BeginDataTransfer(buffer, length);
    }
};

} // namespace inkora
