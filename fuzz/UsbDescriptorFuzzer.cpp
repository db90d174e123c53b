// Feeds arbitrary descriptors to the USB layer's descriptor parser: a device whose endpoint 0 answers
// GET_DESCRIPTOR with bytes of the input is opened, which reads and parses its device, configuration and
// string descriptors, and every interface is selected in turn. Nothing may fault, and every endpoint the
// parser made must be usable. Input: 18 bytes of device descriptor, two bytes giving the length of the
// configuration bytes that follow, then the bytes every string descriptor request is answered with.
#include "device/USBConfiguration.h"
#include "device/USBDriverDevice.h"
#include "device/USBInterface.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace inkora;

class FuzzedConnection : public IUsbConnection {
public:
    FuzzedConnection(std::vector<std::uint8_t> device, std::vector<std::uint8_t> configuration,
                     std::vector<std::uint8_t> strings)
        : m_device(std::move(device)), m_configuration(std::move(configuration)),
          m_strings(std::move(strings)) {}

    UsbDeviceInfo Info() const override { return {"fuzz", "fuzz", "Fuzz", 1, 0x01050500, 1}; }
    UsbTransferResult Control(const UsbControlSetup& setup, std::uint8_t* data, std::uint16_t length,
                              unsigned) override {
        const std::vector<std::uint8_t>* answer = nullptr;
        switch (setup.value >> 8) {
        case 1:
            answer = &m_device;
            break;
        case 2:
            answer = &m_configuration;
            break;
        case 3:
            answer = &m_strings;
            break;
        default:
            return {UsbStatus::Ok, 0, 0}; // SET_INTERFACE and the like
        }
        const std::size_t n = std::min<std::size_t>(length, answer->size());
        if (n > 0 && data)
            std::memcpy(data, answer->data(), n);
        return {UsbStatus::Ok, n, 0};
    }
    UsbTransferResult Transfer(UsbTransferKind, std::uint8_t, std::uint8_t*, std::size_t length, std::size_t,
                               unsigned) override {
        return {UsbStatus::Ok, length, 0};
    }
    void Abort(std::uint8_t) override {}
    void SetTransferSize(std::uint8_t, std::uint32_t) override {}
    int AlternateSetting(std::uint8_t) override { return 0; }

private:
    std::vector<std::uint8_t> m_device;
    std::vector<std::uint8_t> m_configuration;
    std::vector<std::uint8_t> m_strings;
};

class FuzzedBus : public IUsbBackend {
public:
    FuzzedBus(const std::uint8_t* data, std::size_t size) : m_data(data, data + size) {}
    std::size_t DeviceCount() override { return 1; }
    std::unique_ptr<IUsbConnection> Open(std::size_t) override {
        const std::size_t deviceEnd = std::min<std::size_t>(18, m_data.size());
        std::vector<std::uint8_t> device(m_data.begin(), m_data.begin() + deviceEnd);
        std::size_t at = deviceEnd;
        std::size_t configurationSize = 0;
        if (at + 2 <= m_data.size()) {
            configurationSize = m_data[at] | (m_data[at + 1] << 8);
            at += 2;
        }
        const std::size_t configurationEnd = std::min(m_data.size(), at + configurationSize);
        std::vector<std::uint8_t> configuration(m_data.begin() + at, m_data.begin() + configurationEnd);
        std::vector<std::uint8_t> strings(m_data.begin() + configurationEnd, m_data.end());
        return std::make_unique<FuzzedConnection>(std::move(device), std::move(configuration),
                                                  std::move(strings));
    }
    bool AddListener(IUsbDeviceListener*) override { return false; }
    void RemoveListener(IUsbDeviceListener*) override {}

private:
    std::vector<std::uint8_t> m_data;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CUSBDriverDevice device(std::make_shared<FuzzedBus>(data, size), false);
    device.Open(0);
    for (std::size_t c = 0; c < device.ConfigurationCount(); ++c) {
        const CUSBConfiguration* configuration = device.Configuration(c);
        for (std::size_t i = 0; configuration && i < configuration->InterfaceCount(); ++i) {
            if (!device.SelectInterface(c, i))
                continue;
            for (std::uint8_t j = 0; j < device.EndPointCount(); ++j)
                if (!device.EndPoint(j))
                    std::abort();
        }
    }
    return 0;
}
