#include "gui/UsbMonitor.h"

#include "device/DeviceNotification.h"
#include "device/USBDevice.h"
#include "shell/Trace.h"

#include <QMetaObject>

namespace inkora {

CUsbMonitor::CUsbMonitor(std::string iniPath, std::function<void(bool)> setOnline, QObject* parent)
    : QObject(parent), m_iniPath(std::move(iniPath)), m_setOnline(std::move(setOnline)) {}

CUsbMonitor::~CUsbMonitor() = default;

bool CUsbMonitor::Start() {
    m_notification =
        std::make_unique<CDeviceNotification>(m_iniPath, static_cast<IDeviceChangeListener&>(*this));
    const bool registered = m_notification->Register();
    if (registered) {
        INKORA_TRACE("打印机USB设备注册成功");
    } else {
        // Without notifications the indicator only shows what the probe found; printing does not need them.
        INKORA_TRACE("打印机USB设备注册失败");
        INKORA_TRACE_ERROR_SYSTEM();
        m_notification.reset();
    }
    if (CUSBDevice::Probe(m_iniPath)) {
        m_online = true;
        m_setOnline(true);
    }
    return registered;
}

void CUsbMonitor::OnDeviceChange(const DeviceChange& change) {
    // A backend thread: the flag and the indicator belong to the UI thread.
    QMetaObject::invokeMethod(
        this, [this, change] { Apply(change); }, Qt::QueuedConnection);
}

void CUsbMonitor::Apply(const DeviceChange& change) {
    if (change.isPrinter && change.kind == DeviceChange::Kind::Arrival)
        INKORA_TRACE("添加USB");
    if (change.isPrinter && change.kind == DeviceChange::Kind::Removal)
        INKORA_TRACE("移除USB");
    m_online = change.OnlineAfter(m_online);
    m_setOnline(m_online);
}

} // namespace inkora
