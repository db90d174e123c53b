#pragma once

#include "device/DeviceChangeListener.h"
#include "device/UsbBackend.h"

#include <memory>
#include <string>

namespace inkora {

// A registration for device arrival and removal on the USB stack of a work folder.
// Each change is passed on with isPrinter set when the device has the VendorID and ProductID of section
// USB (read at every change, so an edited file counts at once). Created by the window at start; the
// listener is called on the backend's thread until the registration is destroyed.
class CDeviceNotification : private IUsbDeviceListener {
public:
    CDeviceNotification(std::string iniPath, IDeviceChangeListener& listener,
                        std::shared_ptr<IUsbBackend> backend);
    ~CDeviceNotification() override;
    CDeviceNotification(const CDeviceNotification&) = delete;
    CDeviceNotification& operator=(const CDeviceNotification&) = delete;

    // False when the stack cannot report device changes; the program then runs on without them.
    bool Register();

private:
    void OnUsbDeviceChange(const UsbDeviceChange& change) override;

    std::string m_iniPath;
    IDeviceChangeListener& m_listener;
    std::shared_ptr<IUsbBackend> m_backend;
    bool m_registered = false;
};

} // namespace inkora
