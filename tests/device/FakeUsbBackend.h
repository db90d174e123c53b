#pragma once

#include "device/UsbBackend.h"
#include "device/UsbDescriptorSet.h"

#include <map>
#include <memory>
#include <vector>

namespace inkora::test {

// A bus of devices made from descriptor bytes. Records what reaches the stack (control time-outs,
// transfer sizes, opens) so tests can check what the layer sent; data transfers always complete.
class FakeUsbBackend : public IUsbBackend {
public:
    std::vector<CUsbDescriptorSet> devices;
    int alternateSetting = 0;
    int opens = 0;
    int counts = 0;
    std::vector<unsigned> controlTimeouts;
    std::map<std::uint8_t, std::uint32_t> transferSizes;

    std::size_t DeviceCount() override {
        ++counts;
        return devices.size();
    }
    std::unique_ptr<IUsbConnection> Open(std::size_t index) override {
        ++opens;
        return index < devices.size() ? std::make_unique<Connection>(*this, devices[index]) : nullptr;
    }
    bool AddListener(IUsbDeviceListener*) override { return false; }
    void RemoveListener(IUsbDeviceListener*) override {}

private:
    class Connection : public IUsbConnection {
    public:
        Connection(FakeUsbBackend& bus, const CUsbDescriptorSet& set) : m_bus(bus), m_set(set) {}
        UsbDeviceInfo Info() const override { return {"fake", "fake", "Fake", 1, 0x01050500, 1}; }
        UsbTransferResult Control(const UsbControlSetup& setup, std::uint8_t* data, std::uint16_t length,
                                  unsigned timeoutMs) override {
            m_bus.controlTimeouts.push_back(timeoutMs);
            return m_set.Answer(setup, data, length);
        }
        UsbTransferResult Transfer(UsbTransferKind, std::uint8_t, std::uint8_t*, std::size_t length,
                                   std::size_t, unsigned) override {
            return {UsbStatus::Ok, length, 0};
        }
        void Abort(std::uint8_t) override {}
        void SetTransferSize(std::uint8_t address, std::uint32_t bytes) override {
            m_bus.transferSizes[address] = bytes;
        }
        int AlternateSetting(std::uint8_t) override { return m_bus.alternateSetting; }

    private:
        FakeUsbBackend& m_bus;
        CUsbDescriptorSet m_set;
    };
};

} // namespace inkora::test
