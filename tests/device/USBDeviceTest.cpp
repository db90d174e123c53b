/*
 * Tests for how CUSBDevice opens the printer link through a fake USB backend. Open reads the
 * vendor, product and endpoint addresses from the [USB] section of a settings file, searches the
 * devices the backend lists for a match, and binds EpIn, EpOut, EpOut1 and EpOut2 by address. Each
 * step writes a line to the trace sink, and the tests compare that text to fix the order of steps
 * and what each failure reports. The fake backend counts opens and device queries, so a test can
 * show that a call touched no device.
 */
#include "device/USBDevice.h"

#include "device/FakeUsbBackend.h"
#include "shell/Trace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

using test::FakeUsbBackend;

// Builds one device with a 64-byte control packet and one configuration of bulk endpoints at the
// given addresses, with 512-byte packets.
CUsbDescriptorSet Device(std::uint16_t vendor, std::uint16_t product, std::vector<std::uint8_t> endpoints) {
    CUsbDescriptorSet set;
    set.m_device = CUsbDescriptorSet::DeviceDescriptor(vendor, product, 64);
    set.m_configurations.push_back(CUsbDescriptorSet::BulkConfiguration(endpoints, 512));
    return set;
}

class USBDeviceTest : public testing::Test {
protected:
    // Trace output goes to a file in the test's folder, and TearDown resets the sink so later
    // tests do not write into a removed folder.
    void SetUp() override { CTrace::SetSink(m_dir / "trace.txt"); }
    void TearDown() override { CTrace::SetSink(""); }

    // Writes the given keys under a [USB] section and returns the file's path.
    std::string Ini(const std::string& usb) {
        test::WriteFile(m_dir / "Inkora.ini", "[USB]\n" + usb);
        return m_dir / "Inkora.ini";
    }
    std::string Trace() { return test::ReadFile(m_dir / "trace.txt"); }

    test::TempDir m_dir;
    std::shared_ptr<FakeUsbBackend> m_bus = std::make_shared<FakeUsbBackend>();
    // Every key except EPOutAddr2, which the tests add themselves to choose the last OUT endpoint.
    const std::string m_keys = "VendorID=4660\nProductID=22017\nEPInAddr=129\nEPOutAddr=1\nEPOutAddr1=2\n";
};

TEST_F(USBDeviceTest, NoPrinterAttached) {
    CUSBDevice link(m_bus);
    EXPECT_FALSE(link.Open(Ini(m_keys + "EPOutAddr2=3\n")));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.Device, nullptr);
    EXPECT_EQ(Trace(), "Statr to open USB devece!\nSuccess to new CUSBDriverDevice!\nDeviceCount = 0!\n\n");
}

TEST_F(USBDeviceTest, OpensTheSecondOfTwoDevicesWhenOnlyItMatches) {
    // The identifiers are written in decimal (4660 = 0x1234, 22017 = 0x5601).
    m_bus->devices = {Device(0x1111, 0x5601, {0x81, 1, 2, 3}), Device(0x1234, 0x5601, {0x81, 1, 2, 3, 4})};
    CUSBDevice link(m_bus);
    ASSERT_TRUE(link.Open(Ini(m_keys + "EPOutAddr2=3\n")));
    EXPECT_TRUE(link.IsOpen());
    // The first device's vendor 0x1111 does not match, so the device at index 1 is opened.
    EXPECT_EQ(link.Device->DeviceIndex(), 1);
    EXPECT_EQ(link.EpIn->Address(), 0x81);
    EXPECT_EQ(link.EpOut->Address(), 1);
    EXPECT_EQ(link.EpOut1->Address(), 2);
    EXPECT_EQ(link.EpOut2->Address(), 3);
    // An EndPointCount of 6 is the control endpoint plus the five listed addresses.
    EXPECT_EQ(Trace(), "Statr to open USB devece!\nSuccess to new CUSBDriverDevice!\nDeviceCount = 2\n"
                       "Success to open the USB!\nEndPointCount = 6\n"
                       "Success to open the USB of VendorId = 0x1234, ProductId = 0x5601\n"
                       "EpIn = 0x81, EpOut = 0x1, EpOut1 = 0x2, EpOut2 = 0x3\n\n");

    // A second Open on the open link answers at once and touches no device.
    const int opens = m_bus->opens;
    const int counts = m_bus->counts;
    // An empty [USB] section is passed, and the counters below show that no device was opened or
    // listed.
    EXPECT_TRUE(link.Open(Ini("")));
    EXPECT_EQ(m_bus->opens, opens);
    EXPECT_EQ(m_bus->counts, counts);

    link.Close();
    EXPECT_FALSE(link.IsOpen());
    // Close drops the endpoint bindings together with the device.
    EXPECT_EQ(link.EpIn, nullptr);
}

TEST_F(USBDeviceTest, NoDeviceWithTheIdentifiers) {
    m_bus->devices = {Device(0x1111, 0x2222, {0x81, 1, 2, 3})};
    CUSBDevice link(m_bus);
    EXPECT_FALSE(link.Open(Ini(m_keys + "EPOutAddr2=3\n")));
    EXPECT_EQ(link.Device, nullptr);
    EXPECT_NE(
        Trace().find(
            "DeviceCount = 1\nFail to open the USB!\nVendorId = 0x1234, ProductId = 0x5601, error!\n\n"),
        std::string::npos);
}

TEST_F(USBDeviceTest, MissingEndpointsAreReportedWithTheConfiguredAddresses) {
    // EPOutAddr2 names an endpoint the device lacks; an address of 0 never matches endpoint 0.
    for (const std::string last : {"EPOutAddr2=4\n", "EPOutAddr2=0\n"}) {
        // The device offers only 0x81, 1, 2 and 3, so opening fails and no partial binding
        // survives.
        m_bus->devices = {Device(0x1234, 0x5601, {0x81, 1, 2, 3})};
        CUSBDevice link(m_bus);
        EXPECT_FALSE(link.Open(Ini(m_keys + last)));
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.Device, nullptr);
        EXPECT_EQ(link.EpIn, nullptr);
    }
    const std::string trace = Trace();
    // An EndPointCount of 5 is the control endpoint plus four, and the failure line repeats every
    // configured address.
    EXPECT_NE(trace.find(
                  "EndPointCount = 5\nBut the endpoint number error, EPIn = 0x81, EPOut = 0x1, EPOut1 = 0x2, "
                  "EPOut2 = 0x4\n\n"),
              std::string::npos);
    EXPECT_NE(trace.find("EPOut2 = 0x0\n\n"), std::string::npos);
}

TEST_F(USBDeviceTest, TwoKeysWithOneAddressBindTheSameEndpoint) {
    m_bus->devices = {Device(0x1234, 0x5601, {0x81, 1})};
    CUSBDevice link(m_bus);
    ASSERT_TRUE(link.Open(Ini("VendorID=4660\nProductID=22017\nEPInAddr=129\nEPOutAddr=1\nEPOutAddr1=1\n"
                              "EPOutAddr2=1\n")));
    // Keys that share address 1 all point at one endpoint object.
    EXPECT_EQ(link.EpOut, link.EpOut2);
}

} // namespace
} // namespace inkora
