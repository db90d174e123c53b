/*
 * Tests for CUSBConfiguration, which parses a raw configuration descriptor into interface objects.
 * It makes one object per interface descriptor, each alternate setting included, and each object
 * holds the endpoint objects that follow it. Small builders assemble descriptors byte by byte in
 * the standard USB layout, so each case sets exactly the fields it checks. The malformed cases
 * check that lengths, counts and the total length are bounded by the bytes actually given.
 */
#include "device/USBConfiguration.h"

#include <gtest/gtest.h>
#include <vector>

namespace inkora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a configuration descriptor from descriptor pieces and fills in wTotalLength.
Bytes Config(std::initializer_list<Bytes> parts) {
    // The nine-byte configuration header: total length left at zero, one interface, configuration
    // value 1, attributes 0x80 and maximum power 50.
    Bytes c{9, 2, 0, 0, 1, 1, 0, 0x80, 50};
    for (const Bytes& p : parts)
        c.insert(c.end(), p.begin(), p.end());
    // wTotalLength is little-endian, low byte first.
    c[2] = static_cast<std::uint8_t>(c.size());
    c[3] = static_cast<std::uint8_t>(c.size() >> 8);
    return c;
}
Bytes Iface(std::uint8_t number, std::uint8_t alt, std::uint8_t endpoints) {
    // A nine-byte interface descriptor of vendor-specific class 0xFF.
    return {9, 4, number, alt, endpoints, 0xFF, 0, 0, 0};
}
Bytes Ep(std::uint8_t address, std::uint8_t attributes, std::uint16_t wMaxPacketSize) {
    // A seven-byte endpoint descriptor with wMaxPacketSize in little-endian order and an interval
    // of 1.
    return {7,
            5,
            address,
            attributes,
            static_cast<std::uint8_t>(wMaxPacketSize),
            static_cast<std::uint8_t>(wMaxPacketSize >> 8),
            1};
}

TEST(USBConfiguration, ParsesInterfacesEndpointsAndAlternateSettings) {
    // Alternate setting 1 of interface 0 becomes an object of its own, so three descriptors give
    // three objects.
    const Bytes bytes = Config({Iface(0, 0, 2),
                                Ep(0x81, 2, 512),
                                {5, 0x24, 1, 2, 3},
                                Ep(0x01, 2, 512),
                                Iface(0, 1, 1),
                                Ep(0x82, 3, 64),
                                Iface(1, 0, 0)});
    const CUSBConfiguration config(nullptr, bytes);

    EXPECT_EQ(config.m_totalLength, bytes.size());
    EXPECT_EQ(config.m_configurationValue, 1);
    EXPECT_EQ(config.m_maxPower, 50);
    ASSERT_EQ(config.InterfaceCount(), 3u);
    const CUSBInterface& first = *config.Interface(0);
    // The class-specific descriptor between the endpoints is stepped over without taking an entry.
    ASSERT_EQ(first.EndpointCount(), 2u);
    EXPECT_EQ(first.Endpoint(0)->Address(), 0x81);
    EXPECT_EQ(first.Endpoint(1)->Address(), 0x01);
    // The interface counts every byte it consumed, the skipped five included: 9 + 7 + 5 + 7 = 28.
    EXPECT_EQ(first.BytesUsed(), 9u + 7 + 5 + 7);
    // Interface 0 has alternate settings 0 and 1.
    EXPECT_EQ(first.m_alternateSettingCount, 2);
    EXPECT_EQ(config.Interface(1)->m_alternateSetting, 1);
    EXPECT_EQ(config.Interface(1)->Endpoint(0)->Kind(), UsbTransferKind::Interrupt);
    EXPECT_EQ(config.Interface(2)->m_alternateSettingCount, 1);
}

struct EndpointCase {
    std::uint8_t attributes;
    std::uint16_t wMaxPacketSize;
    UsbTransferKind kind;
    std::uint16_t packetsPerMicroframe;
    std::uint16_t maxPacketSize;
};

class USBEndpointDescriptor : public testing::TestWithParam<EndpointCase> {};

TEST_P(USBEndpointDescriptor, KindAndPacketSize) {
    const EndpointCase& c = GetParam();
    const CUSBConfiguration config(nullptr,
                                   Config({Iface(0, 0, 1), Ep(0x83, c.attributes, c.wMaxPacketSize)}));
    ASSERT_EQ(config.Interface(0)->EndpointCount(), 1u);
    const CUSBEndpoint& ep = *config.Interface(0)->Endpoint(0);
    EXPECT_EQ(ep.Kind(), c.kind);
    EXPECT_EQ(ep.PacketsPerMicroframe(), c.packetsPerMicroframe);
    EXPECT_EQ(ep.MaxPacketSize(), c.maxPacketSize);
    EXPECT_TRUE(ep.IsIn());
}

// For isochronous endpoints, bits 11 and 12 of wMaxPacketSize add packets per microframe. 0x1400
// holds 2 there and 1024 in the size bits, giving 3 packets and 3072 bytes, while 0x0800 | 1023
// gives 2 × 1023 = 2046.
INSTANTIATE_TEST_SUITE_P(
    Cases, USBEndpointDescriptor,
    testing::Values(EndpointCase{2, 512, UsbTransferKind::Bulk, 1, 512},
                    EndpointCase{3, 64, UsbTransferKind::Interrupt, 1, 64},
                    EndpointCase{1, 0x1400, UsbTransferKind::Isochronous, 3, 3072},
                    EndpointCase{1, 0x0800 | 1023, UsbTransferKind::Isochronous, 2, 2046},
                    // Synchronisation bits above the type do not hide an isochronous endpoint.
                    EndpointCase{0x05, 192, UsbTransferKind::Isochronous, 1, 192}));

TEST(USBConfiguration, KeepsAtMostEightInterfaceObjects) {
    Bytes parts;
    // Nine interface descriptors go in, but only eight objects are kept.
    for (std::uint8_t i = 0; i < 9; ++i) {
        const Bytes one = Iface(i, 0, 0);
        parts.insert(parts.end(), one.begin(), one.end());
    }
    const CUSBConfiguration config(nullptr, Config({parts}));
    EXPECT_EQ(config.InterfaceCount(), 8u);
}

TEST(USBConfiguration, MalformedBytesNeverReadPastTheDescriptor) {
    // A zero-length descriptor, a length that runs past the end, a total length larger than the bytes,
    // and an interface that declares more endpoints than follow it.
    const std::vector<Bytes> cases = {
        Config({Iface(0, 0, 1), {0, 5, 0x81}}),
        Config({Iface(0, 0, 1), {40, 5, 0x81, 2, 0, 2, 0}}),
        [] {
            Bytes b = Config({Iface(0, 0, 1), Ep(0x81, 2, 512)});
            // Setting the low byte to 0xFF claims 255 bytes, while the cut below leaves the 7-byte
            // endpoint three bytes short.
            b[2] = 0xFF;
            b.resize(b.size() - 3);
            return b;
        }(),
        Config({Iface(0, 0, 3), Ep(0x81, 2, 512), Iface(1, 0, 1), Ep(0x02, 2, 512)}),
    };
    // Every case must still yield interface 0, holding at most the one endpoint that is whole.
    for (const Bytes& bytes : cases) {
        const CUSBConfiguration config(nullptr, bytes);
        ASSERT_GE(config.InterfaceCount(), 1u);
        EXPECT_LE(config.Interface(0)->EndpointCount(), 1u);
    }
    // The short interface did not take its neighbour's endpoint.
    const CUSBConfiguration last(nullptr, cases.back());
    ASSERT_EQ(last.InterfaceCount(), 2u);
    // The second interface still owns endpoint 0x02, even though the first declared three
    // endpoints.
    EXPECT_EQ(last.Interface(1)->Endpoint(0)->Address(), 0x02);
}

} // namespace
} // namespace inkora
