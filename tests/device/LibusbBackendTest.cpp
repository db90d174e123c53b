// The libusb backend against a head board emulated by umockdev: the test binary runs under
// umockdev-wrapper, the testbed provides the board in sysfs and /dev, and an ioctl handler plays the
// kernel's usbfs for it (URB submission, reaping and discarding).
#include "device/LibusbBackend.h"

#include "device/DeviceNotification.h"
#include "device/USBDevice.h"
#include "device/UsbDescriptorSet.h"
#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <umockdev.h>
#include <vector>

namespace inkora {
namespace {

using namespace std::chrono_literals;

// Bus 001, device 002: the same numbers as the busnum/devnum attributes in Plug. The handler is
// attached to this path.
constexpr const char* kDevNode = "/dev/bus/usb/001/002";

// The board's side of usbfs, run on the handler thread of the testbed.
struct EmulatedBoard {
    // Answers the sysfs descriptor read and every control transfer on endpoint 0.
    CUsbDescriptorSet descriptors;
    // Guards every field below. The handler thread and the test thread both take it.
    std::mutex mutex;
    std::vector<std::string> written;         // bulk OUT data, one entry per URB
    std::deque<std::string> replies;          // bulk IN data waiting to be read
    // Each entry holds a reference taken with g_object_ref, and a reap releases it.
    std::deque<UMockdevIoctlData*> completed; // URBs ready to be reaped
    // Parked URBs keep their reference until Discard moves them to completed. Nothing else takes
    // them out.
    std::vector<UMockdevIoctlData*> waiting;  // bulk IN URBs without data yet
    // Once set, submits fail with ENODEV and an empty reap reports ENODEV instead of EAGAIN.
    bool unplugged = false;

    EmulatedBoard() {
        // Vendor and product match the idVendor/idProduct attributes in Plug and the decimal IDs
        // in Ini.
        descriptors.m_device = CUsbDescriptorSet::DeviceDescriptor(0x1234, 0x5601, 64, 1, 2, 0);
        descriptors.m_configurations.push_back(
            CUsbDescriptorSet::BulkConfiguration({0x81, 0x01, 0x02, 0x03}, 512));
        // Served through Answer; the test reads the product string back as "Emulated board".
        descriptors.m_strings = {{1, "Emulated maker"}, {2, "Emulated board"}};
    }

    // Everything libusb reads from sysfs: the device descriptor and the configurations.
    std::vector<std::uint8_t> SysfsDescriptors() const {
        // Device descriptor first, then each configuration in order, all joined into one byte run
        // for the sysfs "descriptors" attribute.
        std::vector<std::uint8_t> all = descriptors.m_device;
        for (const auto& c : descriptors.m_configurations)
            all.insert(all.end(), c.begin(), c.end());
        return all;
    }

    // Takes over the reference it is given, so callers pass one they hold or have just taken.
    void Finish(UMockdevIoctlData* urbData) { completed.push_back(urbData); }

    // arg holds the client's pointer to its URB.
    bool Submit(UMockdevIoctlData* pointer, int& error) {
        // The ioctl argument is the client's URB. Resolving it gives the struct, whose status and
        // actual_length are what the client reads when it reaps.
        UMockdevIoctlData* arg = umockdev_ioctl_data_resolve(pointer, 0, sizeof(usbdevfs_urb), nullptr);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(arg->data);
        if (unplugged) {
            error = ENODEV;
            return false;
        }
        // The data the URB's buffer field points at, buffer_length bytes long.
        UMockdevIoctlData* buffer = urb->buffer_length > 0
                                        ? umockdev_ioctl_data_resolve(arg, offsetof(usbdevfs_urb, buffer),
                                                                      urb->buffer_length, nullptr)
                                        : nullptr;
        // Reset first, so a URB the client reuses does not keep values from its last run.
        urb->status = 0;
        urb->actual_length = 0;
        // A control buffer starts with the 8-byte setup packet, with little-endian words. The data
        // stage follows at byte 8. For example, bytes 0x00, 0x01 at s[2] and s[3] give value
        // 0x0100.
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            UsbControlSetup setup;
            const std::uint8_t* s = buffer->data;
            setup.requestType = s[0];
            setup.request = s[1];
            setup.value = static_cast<std::uint16_t>(s[2] | (s[3] << 8));
            setup.index = static_cast<std::uint16_t>(s[4] | (s[5] << 8));
            const auto length = static_cast<std::uint16_t>(s[6] | (s[7] << 8));
            const UsbTransferResult r = descriptors.Answer(setup, buffer->data + 8, length);
            // Any answer other than Ok is reported as a stall, -EPIPE.
            urb->status = r.status == UsbStatus::Ok ? 0 : -EPIPE;
            urb->actual_length = static_cast<int>(r.bytes);
        } else if ((urb->endpoint & 0x80) == 0) {
            // An OUT URB (bit 0x80 clear) is kept whole as one written entry and counted as fully
            // sent.
            written.emplace_back(reinterpret_cast<char*>(buffer->data), urb->buffer_length);
            urb->actual_length = urb->buffer_length;
        } else if (!replies.empty()) {
            // An IN URB with a reply already queued completes at once.
            Fill(urb, buffer);
        } else {
            // With no reply queued, the URB is parked. Fill runs only at submit time, so a reply
            // pushed later never reaches a parked URB; only Discard releases it.
            waiting.push_back(g_object_ref(arg));
            return true;
        }
        // Every finished URB waits in completed until one reap hands it out.
        Finish(g_object_ref(arg));
        return true;
    }

    void Fill(usbdevfs_urb* urb, UMockdevIoctlData* buffer) {
        // A reply longer than the buffer is cut: 26 bytes into a 10-byte buffer gives 10, and the
        // other 16 are dropped.
        const std::string reply = replies.front();
        replies.pop_front();
        const std::size_t n = std::min<std::size_t>(reply.size(), urb->buffer_length);
        std::memcpy(buffer->data, reply.data(), n);
        urb->actual_length = static_cast<int>(n);
    }

    // Moves a waiting URB, found by its address in the client, to the reapable ones as cancelled.
    bool Discard(gulong clientAddress) {
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if ((*it)->client_addr == clientAddress) {
                // A discarded URB is reaped with -ENOENT, so the client sees it as cancelled
                // rather than failed.
                reinterpret_cast<usbdevfs_urb*>((*it)->data)->status = -ENOENT;
                Finish(*it);
                // The loop returns right after the erase, so the invalidated iterator is never
                // advanced.
                waiting.erase(it);
                return true;
            }
        }
        return false;
    }

    // Runs on the handler thread's main context. Every path completes the client exactly once and
    // returns TRUE, which claims the ioctl.
    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        auto& board = *static_cast<EmulatedBoard*>(self);
        std::lock_guard lock(board.mutex);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        const gulong request = umockdev_ioctl_client_get_request(client);
        int error = 0;
        switch (request) {
        case USBDEVFS_SUBMITURB:
            if (!board.Submit(arg, error)) {
                umockdev_ioctl_client_complete(client, -1, error);
                return TRUE;
            }
            break;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            // REAPURB is handled like the NDELAY form and never blocks. Nothing ready gives
            // EAGAIN, or ENODEV after an unplug, so the client can tell the device has gone.
            if (board.completed.empty()) {
                umockdev_ioctl_client_complete(client, -1, board.unplugged ? ENODEV : EAGAIN);
                return TRUE;
            }
            // arg points at the client's URB pointer, which is made to point at the reaped URB.
            umockdev_ioctl_data_set_ptr(umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr), 0,
                                        board.completed.front());
            // Drops the reference taken when the URB was finished, now that its pointer is in the
            // client's hands.
            g_object_unref(board.completed.front());
            board.completed.pop_front();
            break;
        case USBDEVFS_DISCARDURB: {
            // The argument is the URB pointer itself. The value read from its data is tried first
            // and the argument's own client address second, so either form matches a parked URB.
            // No match gives EINVAL.
            gulong address = arg->client_addr;
            if (arg->data_len >= static_cast<gint>(sizeof(void*)))
                std::memcpy(&address, arg->data, sizeof address);
            if (!board.Discard(address) && !board.Discard(arg->client_addr)) {
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            break;
        }
        // Accepted with no effect: interfaces are not tracked.
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_SETINTERFACE:
            break;
        // Bulk continuation is the only capability reported.
        case USBDEVFS_GET_CAPABILITIES:
            *reinterpret_cast<std::uint32_t*>(umockdev_ioctl_data_resolve(arg, 0, 4, nullptr)->data) =
                USBDEVFS_CAP_BULK_CONTINUATION;
            break;
        default:
            // Any other request fails with ENOTTY.
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return TRUE;
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
};

// The testbed with its handler thread: a main context of its own runs the ioctl handler.
class LibusbBackendTest : public testing::Test {
protected:
    void SetUp() override {
        m_testbed = umockdev_testbed_new();
        // Checked after the testbed exists, so a plain run without the wrapper fails here with the
        // hint.
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper";
        m_context = g_main_context_new();
        m_handler = umockdev_ioctl_base_new();
        g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&EmulatedBoard::OnIoctl), &m_board);
        std::promise<void> ready;
        // ready is captured by reference. SetUp waits on it before returning, so the promise
        // outlives its use.
        m_thread = std::thread([this, &ready] {
            g_main_context_push_thread_default(m_context);
            ready.set_value();
            while (!m_stop)
                g_main_context_iteration(m_context, FALSE), std::this_thread::sleep_for(1ms);
            g_main_context_pop_thread_default(m_context);
        });
        ready.get_future().wait();
    }

    // The thread is joined before the handler, testbed and context are released, so the loop never
    // runs on freed objects.
    void TearDown() override {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_handler)
            g_object_unref(m_handler);
        if (m_testbed)
            g_object_unref(m_testbed);
        if (m_context)
            g_main_context_unref(m_context);
    }

    void Plug() {
        // Attributes end at the first nullptr and properties at the second. idVendor/idProduct are
        // the descriptor IDs in hex, and BUSNUM/DEVNUM match kDevNode.
        m_sysfs = umockdev_testbed_add_device(m_testbed, "usb", "1-1", nullptr,
                                              // attributes
                                              "busnum", "1", "devnum", "2", "idVendor", "1234", "idProduct",
                                              "5601", "bConfigurationValue", "1", "speed", "480", nullptr,
                                              // properties
                                              "DEVNAME", kDevNode, "DEVTYPE", "usb_device", "BUSNUM", "001",
                                              "DEVNUM", "002", "PRODUCT", "1234/5601/100", nullptr);
        ASSERT_NE(m_sysfs, nullptr);
        std::vector<std::uint8_t> bytes = m_board.SysfsDescriptors();
        // The bytes libusb parses for the device and its configurations.
        umockdev_testbed_set_attribute_binary(m_testbed, m_sysfs, "descriptors", bytes.data(),
                                              static_cast<int>(bytes.size()));
        // The testbed makes no node for a device added this way; the preload serves the path once it exists.
        gchar* root = umockdev_testbed_get_root_dir(m_testbed);
        const std::string node = std::string(root) + kDevNode;
        g_free(root);
        std::filesystem::create_directories(std::filesystem::path(node).parent_path());
        test::WriteFile(node, "");
        // The handler is attached from the handler thread so that its main context serves it.
        std::promise<bool> attached;
        GMainContext* context = m_context;
        // Lives on Plug's stack. The wait below keeps it valid until the callback has run.
        struct Call {
            UMockdevTestbed* testbed;
            UMockdevIoctlBase* handler;
            std::promise<bool>* done;
        } call{m_testbed, m_handler, &attached};
        g_main_context_invoke(
            context,
            [](gpointer data) -> gboolean {
                auto* c = static_cast<Call*>(data);
                c->done->set_value(umockdev_testbed_attach_ioctl(c->testbed, kDevNode, c->handler, nullptr));
                return G_SOURCE_REMOVE;
            },
            &call);
        // Blocks until the callback has run on the handler thread.
        ASSERT_TRUE(attached.get_future().get());
    }

    // The flag is set before the remove uevent, so any URB submitted once the device is gone fails
    // with ENODEV.
    void Unplug() {
        {
            std::lock_guard lock(m_board.mutex);
            m_board.unplugged = true;
        }
        umockdev_testbed_uevent(m_testbed, m_sysfs, "remove");
        umockdev_testbed_remove_device(m_testbed, m_sysfs);
    }

    std::string Ini() {
        // 4660 = 0x1234, 22017 = 0x5601 and 129 = 0x81, the same IDs and endpoint the board
        // declares.
        test::WriteFile(m_dir / "Inkora.ini",
                        "[USB]\nBackend=libusb\nVendorID=4660\nProductID=22017\nEPInAddr=129\n"
                        "EPOutAddr=1\nEPOutAddr1=2\nEPOutAddr2=3\n");
        return m_dir / "Inkora.ini";
    }

    EmulatedBoard m_board;
    test::TempDir m_dir;
    UMockdevTestbed* m_testbed = nullptr;
    UMockdevIoctlBase* m_handler = nullptr;
    GMainContext* m_context = nullptr;
    gchar* m_sysfs = nullptr;
    // Written by the test thread and read by the handler loop.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(LibusbBackendTest, EnumeratesOpensAndMovesData) {
    Plug();
    auto bus = std::make_shared<CLibusbBackend>();
    // Plug sends no uevent, so enumeration alone must find the board.
    ASSERT_EQ(bus->DeviceCount(), 1u);

    CUSBDevice link(bus);
    ASSERT_TRUE(link.Open(Ini()));
    EXPECT_EQ(link.Device->VendorID(), 0x1234);
    EXPECT_EQ(link.Device->ProductID(), 0x5601);
    EXPECT_EQ(link.Device->EndPointCount(), 5);
    EXPECT_EQ(link.Device->Product(), "Emulated board");
    EXPECT_EQ(link.Device->Info().path, kDevNode);

    std::uint8_t query[] = {'$', 'P', 'C', '\r'};
    std::size_t length = sizeof query;
    ASSERT_TRUE(link.EpOut->Transfer(query, length));
    EXPECT_EQ(length, 4u);
    {
        std::lock_guard lock(m_board.mutex);
        ASSERT_EQ(m_board.written.size(), 1u);
        EXPECT_EQ(m_board.written[0], "$PC\r");
        // Queued before the IN transfer, because a URB submitted with no reply waiting is parked
        // and never filled later.
        m_board.replies.push_back("$P0A095215-15+00450253000\r");
    }
    std::uint8_t reply[1000] = {};
    length = sizeof reply;
    ASSERT_TRUE(link.EpIn->Transfer(reply, length));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), length), "$P0A095215-15+00450253000\r");

    // No reply waiting: the transfer times out after the request was discarded.
    link.EpIn->SetTimeout(200);
    length = sizeof reply;
    // The parked URB is discarded and reaped as -ENOENT, which leaves waiting empty.
    EXPECT_FALSE(link.EpIn->Transfer(reply, length));
    EXPECT_EQ(link.EpIn->LastStatus(), UsbStatus::TimedOut);
    EXPECT_EQ(length, 0u);
    {
        std::lock_guard lock(m_board.mutex);
        EXPECT_TRUE(m_board.waiting.empty());
    }

    // Unplugged, the open link fails its transfers and the bus is empty.
    Unplug();
    length = sizeof query;
    // The submit now fails with ENODEV.
    EXPECT_FALSE(link.EpOut->Transfer(query, length));
    link.Close();
    // Polls for up to 100 × 20 ms = 2 s for the backend to drop the device.
    for (int i = 0; i < 100 && bus->DeviceCount() != 0; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(bus->DeviceCount(), 0u);
}

// Collects changes from the notification side. WaitFor waits up to 5 s for at least n of them.
class Recorder : public IDeviceChangeListener {
public:
    void OnDeviceChange(const DeviceChange& change) override {
        std::lock_guard lock(mutex);
        changes.push_back(change);
        changed.notify_all();
    }
    bool WaitFor(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return changes.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DeviceChange> changes;
};

TEST_F(LibusbBackendTest, ReportsArrivalAndRemoval) {
    auto bus = std::make_shared<CLibusbBackend>();
    Recorder recorder;
    CDeviceNotification notification(Ini(), recorder, bus);
    // Registered before Plug, so the arrival is not missed.
    ASSERT_TRUE(notification.Register());

    Plug();
    // Plug sends no uevent; this one announces the arrival, and Unplug sends the removal.
    umockdev_testbed_uevent(m_testbed, m_sysfs, "add");
    ASSERT_TRUE(recorder.WaitFor(1));
    Unplug();
    ASSERT_TRUE(recorder.WaitFor(2));
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.changes[0].kind, DeviceChange::Kind::Arrival);
    EXPECT_TRUE(recorder.changes[0].isPrinter);
    EXPECT_EQ(recorder.changes[1].kind, DeviceChange::Kind::Removal);
    EXPECT_TRUE(recorder.changes[1].isPrinter);
}

} // namespace
} // namespace inkora
