/*
 * Parses a configuration descriptor: the nine-byte header first, then each descriptor that follows
 * it. Each interface descriptor, together with every byte after it, goes to a CUSBInterface, which
 * reports how many bytes it took. Finally, each interface object learns how many objects share its
 * interface number.
 */
#include "device/USBConfiguration.h"

#include <algorithm>

namespace inkora {

namespace {
constexpr std::uint8_t kInterfaceDescriptor = 4;
}

CUSBConfiguration::CUSBConfiguration(IUsbConnection* connection, std::span<const std::uint8_t> bytes) {
    // With fewer than nine bytes, every field stays 0 and there are no interfaces.
    if (bytes.size() < 9)
        return;
    m_length = bytes[0];
    m_descriptorType = bytes[1];
    m_totalLength = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    m_numInterfaces = bytes[4];
    m_configurationValue = bytes[5];
    m_stringIndex = bytes[6];
    m_attributes = bytes[7];
    m_maxPower = bytes[8];

    // The walk stops at wTotalLength or at the bytes actually read, whichever is smaller; for
    // example, wTotalLength 32 with 25 bytes read gives end 25.
    const std::size_t end = std::min<std::size_t>(m_totalLength, bytes.size());
    // A header whose length byte is 0 or 1 still moves the walk past the length and type bytes.
    std::size_t pos = std::max<std::size_t>(m_length, 2);
    while (pos + 2 <= end && m_interfaces.size() < kMaxInterfaces) {
        const std::uint8_t length = bytes[pos];
        if (length < 2 || pos + length > end)
            break; // a zero length would never advance; a truncated descriptor is not trusted
        if (bytes[pos + 1] == kInterfaceDescriptor) {
            auto iface = std::make_unique<CUSBInterface>(connection, bytes.subspan(pos, end - pos));
            // Advancing by at least the descriptor's own length keeps the walk moving even if
            // BytesUsed reports less.
            pos += std::max<std::size_t>(iface->BytesUsed(), length);
            m_interfaces.push_back(std::move(iface));
        } else {
            pos += length;
        }
    }
    // This is the count of alternate settings; for example, interface numbers 0, 0, 1 give counts
    // 2, 2, 1.
    for (auto& iface : m_interfaces)
        iface->m_alternateSettingCount =
            static_cast<int>(std::count_if(m_interfaces.begin(), m_interfaces.end(), [&](const auto& other) {
                return other->m_interfaceNumber == iface->m_interfaceNumber;
            }));
}

} // namespace inkora
