#pragma once

#include "device/USBEndpoint.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace inkora {

// One interface descriptor of a configuration (each alternate setting is an interface object of its own)
// with the endpoint objects of the descriptors that follow it. Built by CUSBConfiguration while a device
// opens; owns its endpoints. Entry 0 of the endpoint array is the device's control endpoint once the
// interface has been selected.
class CUSBInterface {
public:
    static constexpr std::size_t kMaxEndpoints = 15;
    // Descriptors of other kinds (class-specific ones) stepped over while looking for endpoints.
    static constexpr int kMaxForeignDescriptors = 11;

    // bytes start at the interface descriptor and end where the configuration ends.
    CUSBInterface(IUsbConnection* connection, std::span<const std::uint8_t> bytes);

    std::uint8_t m_length = 0;
    std::uint8_t m_descriptorType = 0;
    std::uint8_t m_interfaceNumber = 0;
    std::uint8_t m_alternateSetting = 0;
    std::uint8_t m_numEndpoints = 0;
    std::uint8_t m_class = 0;
    std::uint8_t m_subClass = 0;
    std::uint8_t m_protocol = 0;
    std::uint8_t m_stringIndex = 0;
    int m_alternateSettingCount = 0; // interface descriptors of the configuration with this number

    // Bytes of the configuration descriptor this interface and its endpoints took.
    std::size_t BytesUsed() const { return m_bytesUsed; }
    // Endpoints found after the descriptor, in descriptor order (entries 1 to k of the endpoint array).
    std::size_t EndpointCount() const { return m_endpoints.size(); }
    CUSBEndpoint* Endpoint(std::size_t i) const { return m_endpoints[i].get(); }

    // Puts control into entry 0 and returns the array: entry 0 the control endpoint, then the endpoints.
    std::array<CUSBEndpoint*, kMaxEndpoints + 1> Select(CUSBEndpoint* control) const;

private:
    std::size_t m_bytesUsed = 0;
    std::vector<std::unique_ptr<CUSBEndpoint>> m_endpoints;
};

} // namespace inkora
