/*
 * Passes the USB backend's device changes on to the program's listener. Register adds this object
 * to the backend once, and the destructor removes it only if that worked. Each raw change becomes
 * a DeviceChange whose printer flag compares the device's identifiers with the USB section of the
 * settings file.
 */
#include "device/DeviceNotification.h"

#include "shell/IniFile.h"

namespace inkora {

CDeviceNotification::CDeviceNotification(std::string iniPath, IDeviceChangeListener& listener,
                                         std::shared_ptr<IUsbBackend> backend)
    : m_iniPath(std::move(iniPath)), m_listener(listener), m_backend(std::move(backend)) {}

CDeviceNotification::~CDeviceNotification() {
    if (m_registered)
        m_backend->RemoveListener(this);
}

bool CDeviceNotification::Register() {
    if (!m_registered)
        m_registered = m_backend->AddListener(this);
    return m_registered;
}

void CDeviceNotification::OnUsbDeviceChange(const UsbDeviceChange& change) {
    DeviceChange out;
    out.kind = change.kind == UsbDeviceChange::Kind::Arrival ? DeviceChange::Kind::Arrival
                                                             : DeviceChange::Kind::Removal;
    out.vendorId = change.vendorId;
    out.productId = change.productId;
    // Both settings are masked to 16 bits, so a stored 0x104B8 matches a device id of 0x04B8.
    out.isPrinter = change.vendorId == (CIniFile::ReadInt(m_iniPath, "USB", "VendorID", 0) & 0xFFFF) &&
                    change.productId == (CIniFile::ReadInt(m_iniPath, "USB", "ProductID", 0) & 0xFFFF);
    m_listener.OnDeviceChange(out);
}

} // namespace inkora
