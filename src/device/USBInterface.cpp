#include "device/USBInterface.h"

#include "device/USBBulkEndpoint.h"
#include "device/USBControlEndpoint.h"
#include "device/USBInterruptEndpoint.h"
#include "device/USBIsocEndpoint.h"

namespace inkora {

namespace {

constexpr std::uint8_t kInterfaceDescriptor = 4;
constexpr std::uint8_t kEndpointDescriptor = 5;
constexpr std::size_t kEndpointDescriptorSize = 7;

// The transfer type lives in bits 0-1 of bmAttributes; the bits above carry isochronous synchronisation
// and usage, which do not change the kind of endpoint object.
std::unique_ptr<CUSBEndpoint> MakeEndpoint(IUsbConnection* connection, const std::uint8_t* descriptor) {
    switch (static_cast<UsbTransferKind>(descriptor[3] & 0x03)) {
    case UsbTransferKind::Control:
        return std::make_unique<CUSBControlEndpoint>(connection, descriptor[4]);
    case UsbTransferKind::Isochronous:
        return std::make_unique<CUSBIsocEndpoint>(connection, descriptor);
    case UsbTransferKind::Bulk:
        return std::make_unique<CUSBBulkEndpoint>(connection, descriptor);
    case UsbTransferKind::Interrupt:
        return std::make_unique<CUSBInterruptEndpoint>(connection, descriptor);
    }
    return nullptr;
}

} // namespace

CUSBInterface::CUSBInterface(IUsbConnection* connection, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 9)
        return;
    m_length = bytes[0];
    m_descriptorType = bytes[1];
    m_interfaceNumber = bytes[2];
    m_alternateSetting = bytes[3];
    m_numEndpoints = bytes[4];
    m_class = bytes[5];
    m_subClass = bytes[6];
    m_protocol = bytes[7];
    m_stringIndex = bytes[8];

    // Every read below stays inside bytes; a descriptor with a length under 2 ends the walk, since
    // stepping over it would never advance.
    std::size_t pos = std::max<std::size_t>(m_length, 2);
    int foreign = 0;
    while (m_endpoints.size() < std::min<std::size_t>(m_numEndpoints, kMaxEndpoints) &&
           pos + 2 <= bytes.size()) {
        const std::uint8_t length = bytes[pos];
        // The next interface descriptor ends this one even when endpoints are missing, so a short
        // interface never swallows the endpoints of its neighbour.
        if (length < 2 || pos + length > bytes.size() || bytes[pos + 1] == kInterfaceDescriptor)
            break;
        if (bytes[pos + 1] == kEndpointDescriptor && length >= kEndpointDescriptorSize) {
            m_endpoints.push_back(MakeEndpoint(connection, &bytes[pos]));
        } else if (++foreign > kMaxForeignDescriptors) {
            break;
        }
        pos += length;
    }
    m_bytesUsed = std::min(pos, bytes.size());
}

std::array<CUSBEndpoint*, CUSBInterface::kMaxEndpoints + 1>
CUSBInterface::Select(CUSBEndpoint* control) const {
    std::array<CUSBEndpoint*, kMaxEndpoints + 1> list{};
    list[0] = control;
    for (std::size_t i = 0; i < m_endpoints.size(); ++i)
        list[i + 1] = m_endpoints[i].get();
    return list;
}

} // namespace inkora
