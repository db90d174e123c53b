/*
 * Tests for CUSBDriverDevice, which opens one device by index from the backend's list and reads
 * its device, configuration and string descriptors. It lists the control endpoint first, followed
 * by the endpoints of the interface object for the current alternate setting. Built with only a
 * backend, it opens device 0 at once; the index test passes false and calls Open itself. The fake
 * backend records control time-outs and transfer sizes, so the tests can check what reached the
 * bus.
 */
#include "device/USBDriverDevice.h"

#include "device/FakeUsbBackend.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

using test::FakeUsbBackend;

CUsbDescriptorSet Device(std::uint16_t vendor, std::uint16_t product, std::vector<std::uint8_t> endpoints,
                         std::uint16_t packet = 512) {
    CUsbDescriptorSet set;
    // String indexes 1 and 2 name the manufacturer and product, and index 0 leaves the serial
    // number without a string.
    set.m_device = CUsbDescriptorSet::DeviceDescriptor(vendor, product, 64, 1, 2, 0);
    set.m_configurations.push_back(CUsbDescriptorSet::BulkConfiguration(endpoints, packet));
    // The product string has non-ASCII letters, so decoding of string descriptors is exercised.
    set.m_strings = {{1, "Maker"}, {2, "Board ünïcode"}};
    return set;
}

TEST(USBDriverDevice, WithoutDevicesNothingOpens) {
    auto bus = std::make_shared<FakeUsbBackend>();
    CUSBDriverDevice device(bus);
    EXPECT_EQ(device.DeviceCount(), 0);
    EXPECT_FALSE(device.Open(0));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.EndPointCount(), 0);
    // No open is attempted while the list is empty.
    EXPECT_EQ(bus->opens, 0);
}

TEST(USBDriverDevice, IndexEqualToTheCountFailsAndResetsTheIndex) {
    auto bus = std::make_shared<FakeUsbBackend>();
    bus->devices = {Device(1, 2, {0x81}), Device(3, 4, {0x81})};
    CUSBDriverDevice device(bus, false);
    ASSERT_TRUE(device.Open(1));
    EXPECT_EQ(device.DeviceIndex(), 1);
    // Index 2 equals the count of two devices, so the open fails, the device is left closed and
    // the index falls back to 0.
    EXPECT_FALSE(device.Open(2));
    EXPECT_EQ(device.DeviceIndex(), 0);
    EXPECT_FALSE(device.IsOpen());
}

TEST(USBDriverDevice, OpensDeviceZeroAtCreationAndReadsItsDescriptors) {
    auto bus = std::make_shared<FakeUsbBackend>();
    bus->devices = {Device(0x1234, 0x5601, {0x81, 0x01, 0x02, 0x03})};
    // 0x0407 comes first and 1033 (0x0409) second.
    bus->devices[0].m_languages = {0x0407, 1033};
    CUSBDriverDevice device(bus);

    ASSERT_TRUE(device.IsOpen());
    EXPECT_EQ(device.VendorID(), 0x1234);
    EXPECT_EQ(device.ProductID(), 0x5601);
    // One bulk IN and three bulk OUT endpoints and the control endpoint in front.
    ASSERT_EQ(device.EndPointCount(), 5);
    EXPECT_EQ(device.EndPoint(0), device.ControlEndpoint());
    EXPECT_EQ(device.EndPoint(0)->Address(), 0);
    EXPECT_EQ(device.EndPoint(0)->MaxPacketSize(), 64);
    EXPECT_EQ(device.EndPoint(4)->Address(), 0x03);
    // Index 5 is one past the last endpoint and gives null.
    EXPECT_EQ(device.EndPoint(5), nullptr);
    EXPECT_EQ(device.FirstEndpoint(UsbTransferKind::Bulk, true)->Address(), 0x81);
    EXPECT_EQ(device.FirstEndpoint(UsbTransferKind::Bulk, false)->Address(), 0x01);
    EXPECT_EQ(device.FirstEndpoint(UsbTransferKind::Interrupt, false), nullptr);
    // English-US is preferred when the device offers it, even in second place.
    EXPECT_EQ(device.Language(), 1033);
    EXPECT_EQ(device.Manufacturer(), "Maker");
    EXPECT_EQ(device.Product(), "Board ünïcode");
    EXPECT_EQ(device.SerialNumber(), "");
    // Descriptor requests carry a five-second time-out.
    EXPECT_EQ(bus->controlTimeouts.front(), 5000u);

    device.Close();
    EXPECT_FALSE(device.IsOpen());
    // Close also clears the endpoint list and the identifiers.
    EXPECT_EQ(device.EndPointCount(), 0);
    EXPECT_EQ(device.VendorID(), 0);
}

TEST(USBDriverDevice, SelectsTheInterfaceOfTheCurrentAlternateSetting) {
    auto bus = std::make_shared<FakeUsbBackend>();
    CUsbDescriptorSet set = Device(1, 2, {});
    // Interface 0 with setting 0 holding IN endpoint 0x81, then setting 1 declaring two endpoints:
    // IN 0x82 here and OUT 0x02 appended below.
    set.m_configurations[0] = {9, 2, 41, 0, 1, 1, 0, 0x80, 50, 9,    4, 0, 0, 1, 0xFF, 0,    0, 0, 7, 5, 0x81,
                               2, 0, 2,  0, 9, 4, 0, 1,    2,  0xFF, 0, 0, 0, 7, 5,    0x82, 2, 0, 2, 0};
    set.m_configurations[0].insert(set.m_configurations[0].end(), {7, 5, 0x02, 2, 0, 2, 0});
    // The total length is rewritten to 48 after the seven appended bytes.
    set.m_configurations[0][2] = static_cast<std::uint8_t>(set.m_configurations[0].size());
    bus->devices = {set};
    bus->alternateSetting = 1;
    CUSBDriverDevice device(bus);
    // Setting 1 gives the control endpoint plus 0x82 and 0x02.
    ASSERT_EQ(device.EndPointCount(), 3);
    EXPECT_EQ(device.EndPoint(1)->Address(), 0x82);

    // No interface object has the device's setting: the device opens without endpoints.
    bus->alternateSetting = 7;
    EXPECT_TRUE(device.Open(0));
    EXPECT_TRUE(device.IsOpen());
    // Unlike the other opens, no control endpoint is counted here either.
    EXPECT_EQ(device.EndPointCount(), 0);
}

TEST(USBDriverDevice, TransferSizeIsRoundedUpToWholePackets) {
    auto bus = std::make_shared<FakeUsbBackend>();
    bus->devices = {Device(1, 2, {0x81, 0x02}, 64)};
    CUSBDriverDevice device(bus);
    // With 64-byte packets, 1000 rounds up to 16 × 64 = 1024, while 128 is already two whole
    // packets.
    EXPECT_EQ(device.EndPoint(1)->SetTransferSize(1000), 1024u);
    EXPECT_EQ(bus->transferSizes[0x81], 1024u);
    EXPECT_EQ(device.EndPoint(2)->SetTransferSize(128), 128u);
    EXPECT_EQ(bus->transferSizes[0x02], 128u);
}

TEST(USBDriverDevice, ControlTimeoutTravelsInWholeSeconds) {
    auto bus = std::make_shared<FakeUsbBackend>();
    bus->devices = {Device(1, 2, {0x81})};
    CUSBDriverDevice device(bus);
    CUSBControlEndpoint& control = *device.ControlEndpoint();
    control.m_direction = CUSBControlEndpoint::Direction::ToHost;
    control.m_requestType = CUSBControlEndpoint::RequestType::Standard;
    control.m_request = 6;
    control.m_value = 0x0100;
    // ToHost sets bit 7, and a standard request to the device leaves the other bits zero, giving
    // 0x80. Request 6 with value 0x0100 asks for the device descriptor.
    EXPECT_EQ(control.RequestTypeByte(), 0x80);

    // Time-outs travel as whole seconds written in milliseconds. 500 rises to 1000, 1999 is cut to
    // 1000, 10000 stays, and 0 stays 0.
    for (auto [timeout, sent] : {std::pair{500u, 1000u}, {10000u, 10000u}, {1999u, 1000u}, {0u, 0u}}) {
        control.SetTimeout(timeout);
        std::uint8_t buffer[18] = {};
        std::size_t length = sizeof buffer;
        EXPECT_TRUE(control.Transfer(buffer, length));
        // The device descriptor is 18 bytes long, so the whole buffer is filled.
        EXPECT_EQ(length, 18u);
        EXPECT_EQ(buffer[8], 1); // the vendor identifier came back through the control endpoint
        EXPECT_EQ(bus->controlTimeouts.back(), sent) << timeout;
    }
}

} // namespace
} // namespace inkora
