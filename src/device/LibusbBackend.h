#pragma once

#include "device/UsbBackend.h"
#include "device/UsbListenerList.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct libusb_context;
struct libusb_device;

namespace inkora {

// The machine's USB bus through libusb-1.0: every device except hubs, in the bus's order; descriptors
// and data through asynchronous transfers whose completion one event thread of the backend pumps, so a
// blocked transfer never stops other endpoints, an abort from any thread ends it, and a time-out returns
// only after the cancelled request has come back. Arrival and removal come from libusb's hotplug
// support where the platform has it; listeners hear of them on a thread of their own. A device's interface is
// claimed at its first data transfer (a device bound to another driver then fails that transfer; it is never
// detached from its driver). When libusb cannot start, the bus is empty and cannot notify.
class CLibusbBackend : public IUsbBackend {
public:
    CLibusbBackend();
    ~CLibusbBackend() override;
    CLibusbBackend(const CLibusbBackend&) = delete;
    CLibusbBackend& operator=(const CLibusbBackend&) = delete;

    std::size_t DeviceCount() override;
    std::unique_ptr<IUsbConnection> Open(std::size_t index) override;
    bool AddListener(IUsbDeviceListener* listener) override;
    void RemoveListener(IUsbDeviceListener* listener) override;

private:
    class CConnection;
    static int HotplugCallback(libusb_context* context, libusb_device* device, int event, void* self);
    std::vector<libusb_device*> Devices(libusb_device**& list) const;

    libusb_context* m_context = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_events;
    std::mutex m_hotplugMutex;
    bool m_hotplugRegistered = false;
    int m_hotplugHandle = 0;
    CUsbListenerList m_listeners;
};

} // namespace inkora
