#pragma once

#include "device/USBDriverDevice.h"

#include <memory>
#include <string>

namespace inkora {

// The program's link to the printer's head-control board: finds the device whose vendor and product
// identifiers section USB of Inkora.ini names, opens it and binds the IN endpoint and the three OUT
// endpoints named there. Every step is reported on the trace as the link's own bare texts. Used by the
// window's start-up probe (open, look, close) and, through a shared handle, by the nozzle dialog, whose
// window and reader threads transfer on the endpoints; opening and closing happen on one thread.
class CUSBDevice {
public:
    // backend: the USB stack the printer is looked for on (CUsbBackends::Create for a work folder).
    explicit CUSBDevice(std::shared_ptr<IUsbBackend> backend) : m_backend(std::move(backend)) {}
    ~CUSBDevice();
    CUSBDevice(const CUSBDevice&) = delete;
    CUSBDevice& operator=(const CUSBDevice&) = delete;

    // True when the printer is open and all four endpoints are bound; on an open link true at once.
    bool Open(const std::string& iniPath);
    bool IsOpen() const { return Device && Device->IsOpen(); }
    void Close();

    // Opens a link, reports whether the printer answered, and closes it again.
    static bool Probe(const std::shared_ptr<IUsbBackend>& backend, const std::string& iniPath);

    std::unique_ptr<CUSBDriverDevice> Device;
    // Endpoints of Device (not owned); meaningful only while IsOpen.
    CUSBEndpoint* EpIn = nullptr;
    CUSBEndpoint* EpOut = nullptr;
    CUSBEndpoint* EpOut1 = nullptr;
    CUSBEndpoint* EpOut2 = nullptr;

private:
    void Drop();

    std::shared_ptr<IUsbBackend> m_backend;
};

} // namespace inkora
