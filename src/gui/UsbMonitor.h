#pragma once

#include "device/DeviceChangeListener.h"

#include <QObject>
#include <memory>
#include <string>

namespace inkora {

class CDeviceNotification;
class CPrinterState;
class IUsbBackend;

// The one owner of the printer's USB-online state (CPrinterState::usbOnline, which printing threads read):
// it probes the printer once at start and then follows device arrival and removal on the work folder's
// USB stack. Every change, the printer's or another device's, ends in Changed on the UI thread with the
// state already updated (the printer's own arrival sets it, its removal clears it, anything else leaves it),
// so the print control bar's indicator and the nozzle dialog refresh from Online(). When the stack cannot
// report device changes the window keeps running: the failure is traced and the probe's result stands.
// Created and used on the UI thread.
class CUsbMonitor : public QObject, private IDeviceChangeListener {
    Q_OBJECT
public:
    CUsbMonitor(std::shared_ptr<IUsbBackend> backend, std::string iniPath, CPrinterState& printerState,
                QObject* parent = nullptr);
    ~CUsbMonitor() override;

    // Registers for device changes, then probes the printer. Returns whether notifications are registered.
    bool Start();
    bool Online() const;
    const std::shared_ptr<IUsbBackend>& Backend() const { return m_backend; }

signals:
    void Changed();

private:
    void OnDeviceChange(const DeviceChange& change) override;
    void Apply(const DeviceChange& change);

    std::shared_ptr<IUsbBackend> m_backend;
    std::string m_iniPath;
    CPrinterState& m_printerState;
    std::unique_ptr<CDeviceNotification> m_notification;
};

} // namespace inkora
