#pragma once

#include "device/UsbBackend.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace inkora {

// The descriptors a device hands out, and the standard GET_DESCRIPTOR answers made from them. Devices
// that live in this program (the simulated head board, test devices) answer endpoint 0 through it.
class CUsbDescriptorSet {
public:
    std::vector<std::uint8_t> m_device;                      // 18 bytes
    std::vector<std::vector<std::uint8_t>> m_configurations; // whole configuration descriptors
    std::vector<std::uint16_t> m_languages{1033};
    std::map<std::uint8_t, std::string> m_strings; // string index -> UTF-8 text, the same in every language

    // A device descriptor of USB 2.0 with one configuration and the given string indexes.
    static std::vector<std::uint8_t> DeviceDescriptor(std::uint16_t vendorId, std::uint16_t productId,
                                                      std::uint8_t maxPacketSize0,
                                                      std::uint8_t manufacturer = 0, std::uint8_t product = 0,
                                                      std::uint8_t serial = 0);
    // A configuration with interface 0, alternate setting 0, vendor class, and one bulk endpoint for each
    // address (bit 7 set: IN) with the given maximum packet size.
    static std::vector<std::uint8_t> BulkConfiguration(const std::vector<std::uint8_t>& addresses,
                                                       std::uint16_t maxPacketSize);

    // Answers a standard request on endpoint 0: GET_DESCRIPTOR of the device, a configuration or a string.
    // Anything else stalls.
    UsbTransferResult Answer(const UsbControlSetup& setup, std::uint8_t* data, std::uint16_t length) const;
};

} // namespace inkora
