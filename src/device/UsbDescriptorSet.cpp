/*
 * Builds device and bulk configuration descriptors as byte vectors and serves GET_DESCRIPTOR
 * requests from the stored set. Every answer goes through Deliver, which cuts it to the length the
 * host asked for.
 */
#include "device/UsbDescriptorSet.h"

#include "shell/TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace inkora {

namespace {

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

UsbTransferResult Deliver(const std::vector<std::uint8_t>& bytes, std::uint8_t* data, std::uint16_t length) {
    // A request shorter than the descriptor gets its first length bytes and still reports Ok.
    const std::size_t n = std::min<std::size_t>(bytes.size(), length);
    if (n > 0)
        std::memcpy(data, bytes.data(), n);
    return {UsbStatus::Ok, n, 0};
}

} // namespace

std::vector<std::uint8_t> CUsbDescriptorSet::DeviceDescriptor(std::uint16_t vendorId, std::uint16_t productId,
                                                              std::uint8_t maxPacketSize0,
                                                              std::uint8_t manufacturer, std::uint8_t product,
                                                              std::uint8_t serial) {
    // Order: length 18, type 1, USB 2.0, vendor class, packet size of endpoint 0, vendor, product,
    // release 1.00, three string indexes, one configuration: 2+2+4+2+2+2+4 = 18 bytes.
    std::vector<std::uint8_t> d{18, 1};
    PutWord(d, 0x0200);
    d.insert(d.end(), {0xFF, 0x00, 0x00, maxPacketSize0});
    PutWord(d, vendorId);
    PutWord(d, productId);
    PutWord(d, 0x0100);
    d.insert(d.end(), {manufacturer, product, serial, 1});
    return d;
}

std::vector<std::uint8_t> CUsbDescriptorSet::BulkConfiguration(const std::vector<std::uint8_t>& addresses,
                                                               std::uint16_t maxPacketSize) {
    // Header with wTotalLength 0 until filled below, one interface, configuration value 1,
    // attributes 0x80 and 50 units of 2 mA.
    std::vector<std::uint8_t> c{9, 2, 0, 0, 1, 1, 0, 0x80, 50};
    c.insert(c.end(), {9, 4, 0, 0, static_cast<std::uint8_t>(addresses.size()), 0xFF, 0, 0, 0});
    for (std::uint8_t address : addresses) {
        c.insert(c.end(), {7, 5, address, 2});
        PutWord(c, maxPacketSize);
        c.push_back(0);
    }
    // wTotalLength is the whole vector: two addresses give 9 + 9 + 2 * 7 = 32, so bytes 2-3 become
    // 32, 0.
    c[2] = static_cast<std::uint8_t>(c.size() & 0xFF);
    c[3] = static_cast<std::uint8_t>(c.size() >> 8);
    return c;
}

UsbTransferResult CUsbDescriptorSet::Answer(const UsbControlSetup& setup, std::uint8_t* data,
                                            std::uint16_t length) const {
    constexpr std::uint8_t kGetDescriptor = 6;
    // Only standard device-to-host requests to the device pass; the descriptor type is the high
    // byte of wValue, the index the low byte.
    if (setup.requestType != 0x80 || setup.request != kGetDescriptor)
        return {UsbStatus::Stall, 0, 0};
    const std::uint8_t type = setup.value >> 8;
    const std::uint8_t index = setup.value & 0xFF;
    if (type == 1)
        return Deliver(m_device, data, length);
    if (type == 2 && index < m_configurations.size())
        return Deliver(m_configurations[index], data, length);
    if (type == 3 && index == 0) {
        // String index 0 lists the language IDs instead of text: one language gives length 4.
        std::vector<std::uint8_t> d{static_cast<std::uint8_t>(2 + 2 * m_languages.size()), 3};
        for (std::uint16_t id : m_languages)
            PutWord(d, id);
        return Deliver(d, data, length);
    }
    if (type == 3 && m_strings.contains(index)) {
        const std::string utf16 = CTextEncoding::Encode(m_strings.at(index), TextEncoding::Utf16LeBom);
        // Skips the first two encoded bytes and caps the descriptor at 254 bytes so bLength fits a
        // byte; 6 encoded bytes give a 6-byte descriptor of 2 header bytes and 4 text bytes.
        std::vector<std::uint8_t> d{static_cast<std::uint8_t>(std::min<std::size_t>(utf16.size(), 254)), 3};
        d.insert(d.end(), utf16.begin() + 2, utf16.begin() + d[0]);
        return Deliver(d, data, length);
    }
    return {UsbStatus::Stall, 0, 0};
}

} // namespace inkora
