#pragma once

#include "device/UsbBackend.h"
#include "device/UsbDescriptorSet.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace inkora::test {

// A bus of devices made from descriptor bytes. Records what reaches the stack (control time-outs,
// transfer sizes, opens, data written) so tests can check what the layer sent. OUT transfers always
// complete; IN transfers take the queued replies in turn and, with none left, wait out their time-out (a
// board that stopped answering) unless aborted. Data transfers may run on any thread.
class FakeUsbBackend : public IUsbBackend {
public:
    // A bus with one head board: bulk IN 0x81 and OUT 1, 2, 3, as the work folders' section USB names them.
    static std::shared_ptr<FakeUsbBackend> WithBoard(std::uint16_t vendor, std::uint16_t product) {
        auto bus = std::make_shared<FakeUsbBackend>();
        CUsbDescriptorSet set;
        set.m_device = CUsbDescriptorSet::DeviceDescriptor(vendor, product, 64);
        set.m_configurations.push_back(CUsbDescriptorSet::BulkConfiguration({0x81, 1, 2, 3}, 512));
        bus->devices.push_back(set);
        return bus;
    }
    void QueueReplies(const std::vector<std::string>& texts) {
        std::lock_guard lock(m_mutex);
        replies.insert(replies.end(), texts.begin(), texts.end());
        m_changed.notify_all();
    }
    std::vector<std::string> Written() {
        std::lock_guard lock(m_mutex);
        return written;
    }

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
        UsbTransferResult Transfer(UsbTransferKind, std::uint8_t address, std::uint8_t* data,
                                   std::size_t length, std::size_t, unsigned timeoutMs) override {
            std::unique_lock lock(m_bus.m_mutex);
            if ((address & 0x80) == 0) {
                m_bus.written.emplace_back(reinterpret_cast<const char*>(data), length);
                return {UsbStatus::Ok, length, 0};
            }
            const unsigned aborts = m_aborts;
            if (!m_bus.m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [&] { return !m_bus.replies.empty() || m_aborts != aborts; }))
                return {UsbStatus::TimedOut, 0, 0};
            if (m_aborts != aborts)
                return {UsbStatus::Aborted, 0, 0};
            const std::string reply = m_bus.replies.front();
            m_bus.replies.pop_front();
            const std::size_t n = std::min(reply.size(), length);
            std::memcpy(data, reply.data(), n);
            return {UsbStatus::Ok, n, 0};
        }
        void Abort(std::uint8_t) override {
            std::lock_guard lock(m_bus.m_mutex);
            ++m_aborts;
            m_bus.m_changed.notify_all();
        }
        void SetTransferSize(std::uint8_t address, std::uint32_t bytes) override {
            m_bus.transferSizes[address] = bytes;
        }
        int AlternateSetting(std::uint8_t) override { return m_bus.alternateSetting; }

    private:
        FakeUsbBackend& m_bus;
        CUsbDescriptorSet m_set;
        unsigned m_aborts = 0; // guarded by the bus's mutex
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> replies;
    std::vector<std::string> written;
};

} // namespace inkora::test
