#pragma once

#include "device/USBConfiguration.h"
#include "device/USBControlEndpoint.h"
#include "device/UsbBackend.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace inkora {

// One USB device of a backend, opened by its index among the present devices: its descriptors as read
// from the device, up to two parsed configurations, the selected interface's endpoint list (entry 0 the
// control endpoint) and the first endpoint of each kind and direction. Used through CUSBDevice by the
// start-up probe and the nozzle dialog. Not thread-safe itself: open and close it on one thread; while it
// is open, transfers on different endpoints may run on different threads. Close destroys every endpoint.
class CUSBDriverDevice {
public:
    static constexpr std::size_t kMaxConfigurations = 2;
    static constexpr std::uint16_t kEnglishUs = 1033;
    // Stacks older than this move data through a block of the endpoint's own.
    static constexpr std::uint32_t kDirectTransferDriverVersion = 0x01050500;

    // openNow: open device 0 at once (the caller may open another index afterwards).
    explicit CUSBDriverDevice(std::shared_ptr<IUsbBackend> backend, bool openNow = true);
    ~CUSBDriverDevice();
    CUSBDriverDevice(const CUSBDriverDevice&) = delete;
    CUSBDriverDevice& operator=(const CUSBDriverDevice&) = delete;

    // Number of present devices (at most 255).
    std::uint8_t DeviceCount();
    // Opens the device with that index, reads its descriptors and builds the endpoint list. False when
    // there is no such device, it cannot be opened, or it has no usable interface (the device then
    // stays open, as IsOpen shows).
    bool Open(std::uint8_t index);
    void Close();
    bool IsOpen() const { return m_connection != nullptr; }
    std::uint8_t DeviceIndex() const { return m_deviceIndex; }

    std::uint16_t VendorID() const { return Word(8); }
    std::uint16_t ProductID() const { return Word(10); }
    const std::array<std::uint8_t, 18>& DeviceDescriptor() const { return m_deviceDescriptor; }

    // Endpoints of the selected interface plus the control endpoint; 0 when nothing is selected.
    std::uint8_t EndPointCount() const { return m_endpointCount; }
    CUSBEndpoint* EndPoint(std::uint8_t j) const { return j < m_endpointCount ? m_endpoints[j] : nullptr; }
    CUSBControlEndpoint* ControlEndpoint() const { return m_control.get(); }
    // The first endpoint of the selected interface of that kind and direction, or null.
    CUSBEndpoint* FirstEndpoint(UsbTransferKind kind, bool in) const;

    std::size_t ConfigurationCount() const { return m_configurations.size(); }
    const CUSBConfiguration* Configuration(std::size_t i) const { return m_configurations[i].parsed.get(); }
    const std::vector<std::uint8_t>& RawConfiguration(std::size_t i) const { return m_configurations[i].raw; }
    // Selects interface object `interfaceObject` of configuration `configuration`; when its alternate
    // setting differs from the device's, asks the device to switch (SET_INTERFACE) first.
    bool SelectInterface(std::size_t configuration, std::size_t interfaceObject);
    const CUSBInterface* SelectedInterface() const { return m_selected; }

    std::uint16_t Language() const { return m_language; }
    const std::string& Manufacturer() const { return m_manufacturer; } // UTF-8
    const std::string& Product() const { return m_product; }
    const std::string& SerialNumber() const { return m_serialNumber; }
    const UsbDeviceInfo& Info() const { return m_info; }
    UsbStatus LastStatus() const { return m_lastStatus; }
    int LastSystemError() const { return m_lastSystemError; }

private:
    struct StoredConfiguration {
        std::vector<std::uint8_t> raw;
        std::unique_ptr<CUSBConfiguration> parsed;
    };

    std::uint16_t Word(std::size_t offset) const {
        return static_cast<std::uint16_t>(m_deviceDescriptor[offset] | (m_deviceDescriptor[offset + 1] << 8));
    }
    // A standard GET_DESCRIPTOR on endpoint 0; the bytes the device sent.
    std::vector<std::uint8_t> GetDescriptor(std::uint16_t value, std::uint16_t index, std::uint16_t length);
    // A string descriptor read in two steps (its size, then all of it); empty when absent.
    std::vector<std::uint8_t> GetStringDescriptor(std::uint8_t stringIndex, std::uint16_t language);
    std::string ReadString(std::uint8_t stringIndex);
    void ReadLanguage();
    void ReadConfigurations();
    void SelectEndpoints(const CUSBInterface& iface);

    std::shared_ptr<IUsbBackend> m_backend;
    std::unique_ptr<IUsbConnection> m_connection;
    std::uint8_t m_deviceCount = 0;
    std::uint8_t m_deviceIndex = 0;
    std::array<std::uint8_t, 18> m_deviceDescriptor{};
    std::vector<StoredConfiguration> m_configurations;
    std::unique_ptr<CUSBControlEndpoint> m_control;
    const CUSBInterface* m_selected = nullptr;
    std::array<CUSBEndpoint*, CUSBInterface::kMaxEndpoints + 1> m_endpoints{};
    std::uint8_t m_endpointCount = 0;
    std::uint16_t m_language = 0;
    std::string m_manufacturer;
    std::string m_product;
    std::string m_serialNumber;
    UsbDeviceInfo m_info;
    UsbStatus m_lastStatus = UsbStatus::Ok;
    int m_lastSystemError = 0;
};

} // namespace inkora
