#pragma once

#include "device/USBEndpoint.h"

namespace inkora {

// Endpoint 0 of an opened device. The request fields are set before each Transfer, which sends them with
// the data stage; the time-out travels in whole seconds (at least one second for any non-zero time-out).
// Created by CUSBDriverDevice::Open with target device, type vendor, direction to the device, all else 0.
class CUSBControlEndpoint : public CUSBEndpoint {
public:
    enum class Target : std::uint8_t { Device = 0, Interface = 1, Endpoint = 2, Other = 3 };
    enum class RequestType : std::uint8_t { Standard = 0, Class = 1, Vendor = 2 };
    enum class Direction : std::uint8_t { ToDevice = 0, ToHost = 1 };

    // maxPacketSize: bMaxPacketSize0 of the device descriptor.
    CUSBControlEndpoint(IUsbConnection* connection, std::uint8_t maxPacketSize);

    Target m_target = Target::Device;
    RequestType m_requestType = RequestType::Vendor;
    Direction m_direction = Direction::ToDevice;
    std::uint8_t m_request = 0;
    std::uint16_t m_value = 0;
    std::uint16_t m_index = 0;

    // The bmRequestType byte the fields above make.
    std::uint8_t RequestTypeByte() const;
    // Timeout as it travels with the request.
    unsigned TimeoutSeconds() const;

protected:
    UsbTransferResult BeginTransfer(std::uint8_t* buffer, std::size_t length) override;
};

} // namespace inkora
