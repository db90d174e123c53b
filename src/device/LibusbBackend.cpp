/*
 * Puts the USB backend on libusb. The backend owns the libusb context, one event thread that pumps
 * completions, and the hotplug registration, and each CConnection wraps one opened device handle.
 * A connection submits every transfer asynchronously and records it in a pending map keyed by
 * endpoint, so that Abort can cancel it; it then waits on a Completion that the event thread
 * signals. Interfaces are claimed lazily and released with the handle. DeviceCount and Open each
 * list the bus afresh, so an index stays valid only while the bus is unchanged.
 */
#include "device/LibusbBackend.h"

#include "shell/Trace.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <libusb.h>
#include <map>
#include <set>

namespace inkora {

namespace {

constexpr std::uint32_t kDirectTransferVersion = 0x01050500; // caller buffers go to the stack as they are
constexpr std::uint8_t kSetInterface = 11;

// LIBUSB_TRANSFER_ERROR and any unlisted libusb status become Error.
UsbStatus StatusOf(libusb_transfer_status status) {
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return UsbStatus::Ok;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return UsbStatus::TimedOut;
    case LIBUSB_TRANSFER_CANCELLED:
        return UsbStatus::Aborted;
    case LIBUSB_TRANSFER_STALL:
        return UsbStatus::Stall;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return UsbStatus::NoDevice;
    case LIBUSB_TRANSFER_OVERFLOW:
        return UsbStatus::Overflow;
    case LIBUSB_TRANSFER_ERROR:
        break;
    }
    return UsbStatus::Error;
}

// Gives the errno reported next to each status, for callers that speak errno, such as ETIMEDOUT
// for a time-out and EIO for a generic error.
int ErrnoOf(UsbStatus status) {
    switch (status) {
    case UsbStatus::Ok:
        return 0;
    case UsbStatus::TimedOut:
        return ETIMEDOUT;
    case UsbStatus::Aborted:
        return ECANCELED;
    case UsbStatus::Stall:
        return EPIPE;
    case UsbStatus::NoDevice:
        return ENODEV;
    case UsbStatus::Overflow:
        return EOVERFLOW;
    case UsbStatus::Error:
        break;
    }
    return EIO;
}

UsbTransferResult SubmitFailure(int error) {
    const UsbStatus status = error == LIBUSB_ERROR_NO_DEVICE ? UsbStatus::NoDevice : UsbStatus::Error;
    return {status, 0, ErrnoOf(status)};
}

// Waits for one asynchronous transfer; the backend's event thread runs the callback.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;

    // Runs on the event thread. Setting the flag under the mutex means no wakeup is lost between
    // Wait's check and its sleep.
    static void LIBUSB_CALL Callback(libusb_transfer* transfer) {
        auto* self = static_cast<Completion*>(transfer->user_data);
        std::lock_guard lock(self->mutex);
        self->finished = true;
        self->done.notify_all();
    }
    // Call only after a successful submit, and before the Completion leaves scope, because the
    // transfer holds a pointer to it.
    void Wait() {
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return finished; });
    }
};

} // namespace

class CLibusbBackend::CConnection : public IUsbConnection {
public:
    // The connection owns the handle. Its destructor closes the handle after releasing each
    // claimed interface.
    CConnection(libusb_device_handle* handle) : m_handle(handle) {}
    ~CConnection() override {
        for (int number : m_claimed)
            libusb_release_interface(m_handle, number);
        libusb_close(m_handle);
    }

    UsbDeviceInfo Info() const override {
        libusb_device* device = libusb_get_device(m_handle);
        const int bus = libusb_get_bus_number(device);
        const int address = libusb_get_device_address(device);
        char path[64];
        // Bus 1 and address 5 give "/dev/bus/usb/001/005" and deviceName "usb-1-5".
        std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", bus, address);
        const libusb_version* version = libusb_get_version();
        UsbDeviceInfo info;
        info.path = path;
        info.deviceName = "usb-" + std::to_string(bus) + "-" + std::to_string(address);
        info.friendlyName = "USB device " + std::to_string(address) + " on bus " + std::to_string(bus);
        info.address = static_cast<std::uint8_t>(address);
        info.driverVersion = kDirectTransferVersion;
        // Packs the running libusb version one byte per part, with the low byte zero: major 1,
        // minor 2 and micro 3 give 0x01020300.
        info.interfaceVersion = (version->major << 24) | (version->minor << 16) | (version->micro << 8);
        return info;
    }

    UsbTransferResult Control(const UsbControlSetup& setup, std::uint8_t* data, std::uint16_t length,
                              unsigned timeoutMs) override {
        // Changing an alternate setting must go through the stack, which keeps its own record of it.
        if (setup.request == kSetInterface && (setup.requestType & 0x7F) == 0x01) {
            // Masking with 0x7F drops the direction bit, which leaves a standard request to an
            // interface. libusb changes an alternate setting only on a claimed interface, so the
            // interface is claimed first.
            const int r = Claim(setup.index)
                              ? libusb_set_interface_alt_setting(m_handle, setup.index, setup.value)
                              : LIBUSB_ERROR_BUSY;
            if (r != 0)
                return SubmitFailure(r);
            std::lock_guard lock(m_mutex);
            // The setting is recorded only after the stack accepted it, so AlternateSetting
            // reports what was really set.
            m_alternate[setup.index] = setup.value;
            return {UsbStatus::Ok, 0, 0};
        }
        // One buffer holds the setup packet followed by the data stage. For an OUT request, the
        // caller's bytes are copied in behind the setup.
        std::vector<std::uint8_t> block(LIBUSB_CONTROL_SETUP_SIZE + length);
        libusb_fill_control_setup(block.data(), setup.requestType, setup.request, setup.value, setup.index,
                                  length);
        const bool in = (setup.requestType & 0x80) != 0;
        if (!in && length > 0)
            std::copy(data, data + length, block.begin() + LIBUSB_CONTROL_SETUP_SIZE);
        libusb_transfer* transfer = libusb_alloc_transfer(0);
        Completion completion;
        libusb_fill_control_transfer(transfer, m_handle, block.data(), &Completion::Callback, &completion,
                                     timeoutMs);
        // Control transfers are filed under endpoint address 0, so Abort(0) cancels them.
        UsbTransferResult result = Run(transfer, completion, 0);
        // For an IN request, the received bytes are copied back, never more than the caller's
        // length.
        if (in && result.bytes > 0)
            std::copy_n(block.begin() + LIBUSB_CONTROL_SETUP_SIZE,
                        std::min<std::size_t>(result.bytes, length), data);
        return result;
    }

    UsbTransferResult Transfer(UsbTransferKind kind, std::uint8_t address, std::uint8_t* data,
                               std::size_t length, std::size_t packetSize, unsigned timeoutMs) override {
        // The first data transfer on an endpoint claims its interface. If the claim fails, nothing
        // is submitted and the caller gets EBUSY.
        if (!ClaimFor(address))
            return {UsbStatus::Error, 0, EBUSY};
        // The packet count rounds up: 1000 bytes with 256-byte packets gives (1000 + 255) / 256 =
        // 4. Other kinds allocate no packets.
        const int packets = kind == UsbTransferKind::Isochronous && packetSize > 0
                                ? static_cast<int>((length + packetSize - 1) / packetSize)
                                : 0;
        libusb_transfer* transfer = libusb_alloc_transfer(packets);
        Completion completion;
        const int size = static_cast<int>(length);
        switch (kind) {
        case UsbTransferKind::Isochronous:
            libusb_fill_iso_transfer(transfer, m_handle, address, data, size, packets, &Completion::Callback,
                                     &completion, timeoutMs);
            libusb_set_iso_packet_lengths(transfer, static_cast<unsigned>(packetSize));
            break;
        case UsbTransferKind::Interrupt:
            libusb_fill_interrupt_transfer(transfer, m_handle, address, data, size, &Completion::Callback,
                                           &completion, timeoutMs);
            break;
        default:
            libusb_fill_bulk_transfer(transfer, m_handle, address, data, size, &Completion::Callback,
                                      &completion, timeoutMs);
            break;
        }
        return Run(transfer, completion, address);
    }

    // Cancels every transfer pending on the endpoint. Each waiting Run then returns Aborted once
    // libusb reports the cancellation.
    void Abort(std::uint8_t address) override {
        std::lock_guard lock(m_mutex);
        for (auto [it, end] = m_pending.equal_range(address); it != end; ++it)
            libusb_cancel_transfer(it->second);
    }

    // The stack moves whatever length a transfer asks for; there is nothing to announce.
    void SetTransferSize(std::uint8_t, std::uint32_t) override {}

    int AlternateSetting(std::uint8_t interfaceNumber) override {
        // A configured device starts in alternate setting 0; later changes are made through Control.
        std::lock_guard lock(m_mutex);
        const auto it = m_alternate.find(interfaceNumber);
        return it == m_alternate.end() ? 0 : it->second;
    }

private:
    // Submitting and recording under one lock means Abort never sees a transfer that libusb has
    // not accepted. Removing the record under the lock before freeing means Abort never cancels a
    // freed transfer.
    UsbTransferResult Run(libusb_transfer* transfer, Completion& completion, std::uint8_t address) {
        {
            std::lock_guard lock(m_mutex);
            const int r = libusb_submit_transfer(transfer);
            if (r != 0) {
                libusb_free_transfer(transfer);
                return SubmitFailure(r);
            }
            m_pending.emplace(address, transfer);
        }
        // Blocks until the event thread runs the callback, whether the transfer completed, timed
        // out, was cancelled or lost its device.
        completion.Wait();
        UsbTransferResult result;
        result.status = StatusOf(transfer->status);
        result.systemError = ErrnoOf(result.status);
        // An isochronous transfer reports its bytes per packet, so the total is their sum.
        if (transfer->type == LIBUSB_TRANSFER_TYPE_ISOCHRONOUS) {
            for (int i = 0; i < transfer->num_iso_packets; ++i)
                result.bytes += transfer->iso_packet_desc[i].actual_length;
        } else {
            result.bytes = static_cast<std::size_t>(transfer->actual_length);
        }
        {
            std::lock_guard lock(m_mutex);
            // Several transfers may be pending on one endpoint, so the record is found by its
            // pointer.
            for (auto [it, end] = m_pending.equal_range(address); it != end; ++it) {
                if (it->second == transfer) {
                    m_pending.erase(it);
                    break;
                }
            }
        }
        libusb_free_transfer(transfer);
        return result;
    }

    bool Claim(int number) {
        std::lock_guard lock(m_mutex);
        if (m_claimed.contains(number))
            return true;
        if (libusb_claim_interface(m_handle, number) != 0)
            return false;
        m_claimed.insert(number);
        return true;
    }

    // Claims the interface of the active configuration that holds the endpoint.
    bool ClaimFor(std::uint8_t address) {
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(libusb_get_device(m_handle), &config) != 0)
            return false;
        // Searches every alternate setting of every interface and stops at the first that lists
        // the endpoint. An endpoint absent from the active configuration therefore fails the
        // claim.
        int number = -1;
        for (int i = 0; i < config->bNumInterfaces && number < 0; ++i)
            for (int a = 0; a < config->interface[i].num_altsetting && number < 0; ++a) {
                const libusb_interface_descriptor& alt = config->interface[i].altsetting[a];
                for (int e = 0; e < alt.bNumEndpoints; ++e)
                    if (alt.endpoint[e].bEndpointAddress == address)
                        number = alt.bInterfaceNumber;
            }
        libusb_free_config_descriptor(config);
        return number >= 0 && Claim(number);
    }

    libusb_device_handle* m_handle;
    std::mutex m_mutex;
    std::multimap<std::uint8_t, libusb_transfer*> m_pending;
    std::set<int> m_claimed;
    std::map<int, int> m_alternate;
};

CLibusbBackend::CLibusbBackend() {
    // On failure the context stays null and no event thread starts, so later calls see an empty
    // bus.
    if (libusb_init(&m_context) != 0) {
        m_context = nullptr;
        INKORA_TRACE("libusb cannot start: no USB devices");
        return;
    }
    m_events = std::thread([this] {
        while (!m_stop) {
            // The 200 ms limit makes the loop check m_stop at least that often, even when no event
            // arrives.
            timeval tv{0, 200000};
            libusb_handle_events_timeout_completed(m_context, &tv, nullptr);
        }
    });
}

CLibusbBackend::~CLibusbBackend() {
    m_listeners.Stop();
    if (!m_context)
        return;
    if (m_hotplugRegistered)
        libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);
    // Interrupting the handler wakes the event thread at once instead of after its time-out. The
    // context is released only after the thread has ended.
    m_stop = true;
    libusb_interrupt_event_handler(m_context);
    m_events.join();
    libusb_exit(m_context);
}

// The returned pointers point into list, which the caller frees once done with them. Devices whose
// descriptor cannot be read are left out, as hubs are.
std::vector<libusb_device*> CLibusbBackend::Devices(libusb_device**& list) const {
    std::vector<libusb_device*> devices;
    list = nullptr;
    if (!m_context)
        return devices;
    const ssize_t n = libusb_get_device_list(m_context, &list);
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) == 0 && d.bDeviceClass != LIBUSB_CLASS_HUB)
            devices.push_back(list[i]);
    }
    return devices;
}

std::size_t CLibusbBackend::DeviceCount() {
    libusb_device** list = nullptr;
    const std::size_t n = Devices(list).size();
    if (list)
        libusb_free_device_list(list, 1);
    return n;
}

std::unique_ptr<IUsbConnection> CLibusbBackend::Open(std::size_t index) {
    libusb_device** list = nullptr;
    const std::vector<libusb_device*> devices = Devices(list);
    libusb_device_handle* handle = nullptr;
    // An index past the end, or a device that cannot be opened, gives no connection. The list is
    // freed either way, and an open handle keeps its own reference to the device.
    if (index < devices.size() && libusb_open(devices[index], &handle) != 0)
        handle = nullptr;
    if (list)
        libusb_free_device_list(list, 1);
    return handle ? std::make_unique<CConnection>(handle) : nullptr;
}

int CLibusbBackend::HotplugCallback(libusb_context*, libusb_device* device, int event, void* self) {
    auto* backend = static_cast<CLibusbBackend*>(self);
    libusb_device_descriptor d{};
    libusb_get_device_descriptor(device, &d);
    const UsbDeviceChange change{event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED
                                     ? UsbDeviceChange::Kind::Arrival
                                     : UsbDeviceChange::Kind::Removal,
                                 d.idVendor, d.idProduct};
    // Listeners run outside libusb's callback, where they may use the bus.
    backend->m_listeners.Post(change);
    return 0;
}

bool CLibusbBackend::AddListener(IUsbDeviceListener* listener) {
    // Without a context or hotplug support, the caller learns that no changes will come.
    if (!m_context || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        return false;
    std::lock_guard lock(m_hotplugMutex);
    // One libusb callback matching every vendor, product and class serves all listeners. The mutex
    // keeps two first listeners from registering it twice.
    if (!m_hotplugRegistered) {
        const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        if (libusb_hotplug_register_callback(
                m_context, events, LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY,
                LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                [](libusb_context* c, libusb_device* d, libusb_hotplug_event e, void* s) {
                    return HotplugCallback(c, d, static_cast<int>(e), s);
                },
                this, &m_hotplugHandle) != LIBUSB_SUCCESS)
            return false;
        m_hotplugRegistered = true;
    }
    m_listeners.Add(listener);
    return true;
}

void CLibusbBackend::RemoveListener(IUsbDeviceListener* listener) {
    // The libusb callback stays registered until the backend is destroyed.
    m_listeners.Remove(listener);
}

} // namespace inkora
