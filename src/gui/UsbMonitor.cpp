#include "gui/UsbMonitor.h"

#include "device/DeviceNotification.h"
#include "device/USBDevice.h"
#include "engine/PrinterState.h"
#include "shell/Trace.h"

#include <QMetaObject>

namespace inkora {

CUsbMonitor::CUsbMonitor(std::shared_ptr<IUsbBackend> backend, std::string iniPath,
                         CPrinterState& printerState, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_iniPath(std::move(iniPath)),
      m_printerState(printerState) {}

// The registration goes first, so no backend thread calls into a half-destroyed monitor.
CUsbMonitor::~CUsbMonitor() {
    m_notification.reset();
}

bool CUsbMonitor::Start() {
    m_notification = std::make_unique<CDeviceNotification>(
        m_iniPath, static_cast<IDeviceChangeListener&>(*this), m_backend);
    const bool registered = m_notification->Register();
    if (registered) {
        INKORA_TRACE("打印机USB设备注册成功");
    } else {
        // Without notifications the indicator only shows what the probe found; printing does not need them.
        INKORA_TRACE("打印机USB设备注册失败");
        INKORA_TRACE_ERROR_SYSTEM();
        m_notification.reset();
    }
    if (CUSBDevice::Probe(m_backend, m_iniPath)) {
        m_printerState.usbOnline = true;
        emit Changed();
    }
    return registered;
}

bool CUsbMonitor::Online() const {
    return m_printerState.usbOnline.load();
}

void CUsbMonitor::OnDeviceChange(const DeviceChange& change) {
    // A backend thread: the state changes on the UI thread, in the order the changes came.
    QMetaObject::invokeMethod(
        this, [this, change] { Apply(change); }, Qt::QueuedConnection);
}

void CUsbMonitor::Apply(const DeviceChange& change) {
    if (change.isPrinter && change.kind == DeviceChange::Kind::Arrival)
        INKORA_TRACE("添加USB");
    if (change.isPrinter && change.kind == DeviceChange::Kind::Removal)
        INKORA_TRACE("移除USB");
    m_printerState.usbOnline = change.OnlineAfter(m_printerState.usbOnline.load());
    emit Changed();
}

} // namespace inkora
