#pragma once

#include "device/USBInterface.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace inkora {

// A parsed configuration descriptor: its header fields and up to eight interface objects, one per
// interface descriptor (alternate settings included), in descriptor order. Built by CUSBDriverDevice::Open
// from the raw bytes it read; owns the interfaces and through them the endpoints.
class CUSBConfiguration {
public:
    static constexpr std::size_t kMaxInterfaces = 8;

    // bytes: the whole configuration descriptor as read (wTotalLength bytes, or fewer if the device sent
    // fewer; parsing never reads beyond them).
    CUSBConfiguration(IUsbConnection* connection, std::span<const std::uint8_t> bytes);

    std::uint8_t m_length = 0;
    std::uint8_t m_descriptorType = 0;
    std::uint16_t m_totalLength = 0;
    std::uint8_t m_numInterfaces = 0;
    std::uint8_t m_configurationValue = 0;
    std::uint8_t m_stringIndex = 0;
    std::uint8_t m_attributes = 0;
    std::uint8_t m_maxPower = 0;

    std::size_t InterfaceCount() const { return m_interfaces.size(); }
    CUSBInterface* Interface(std::size_t i) const { return m_interfaces[i].get(); }

private:
    std::vector<std::unique_ptr<CUSBInterface>> m_interfaces;
};

} // namespace inkora
