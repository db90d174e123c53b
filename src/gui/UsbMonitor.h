#pragma once

#include "device/DeviceChangeListener.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace inkora {

class CDeviceNotification;

// The window's watch on the printer's USB link: probes the printer once at start and then follows device
// arrival and removal. Every change reaches setOnline on the UI thread with the USB-online flag as it is
// then (the printer's own arrival sets it, its removal clears it, any other device refreshes it
// unchanged), so the print control bar's indicator is refreshed on each. When the USB stack cannot
// report device changes the window keeps running: the failure is traced and the probe's result stands.
// Created and used on the UI thread.
class CUsbMonitor : public QObject, private IDeviceChangeListener {
    Q_OBJECT
public:
    CUsbMonitor(std::string iniPath, std::function<void(bool online)> setOnline, QObject* parent = nullptr);
    ~CUsbMonitor() override;

    // Registers for device changes, then probes the printer. Returns whether notifications are registered.
    bool Start();
    bool Online() const { return m_online; }

private:
    void OnDeviceChange(const DeviceChange& change) override;
    void Apply(const DeviceChange& change);

    std::string m_iniPath;
    std::function<void(bool)> m_setOnline;
    std::unique_ptr<CDeviceNotification> m_notification;
    bool m_online = false;
};

} // namespace inkora
