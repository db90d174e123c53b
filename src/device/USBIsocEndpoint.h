#pragma once

#include "device/USBEndpoint.h"

namespace inkora {

// An isochronous endpoint. A transfer is cut into packets of the maximum packet size by the backend;
// bytes moved is the sum over the packets.
class CUSBIsocEndpoint : public CUSBEndpoint {
public:
    CUSBIsocEndpoint(IUsbConnection* connection, const std::uint8_t* descriptor)
        : CUSBEndpoint(connection, descriptor) {}

protected:
    UsbTransferResult BeginTransfer(std::uint8_t* buffer, std::size_t length) override {
        return BeginDataTransfer(buffer, length);
    }
};

} // namespace inkora
