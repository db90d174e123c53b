/*
 * Tests for the simulated USB backend and the classes that use it. CUSBDevice opens the simulated
 * board named in a settings file, its endpoints send "$P" messages and read the board's replies,
 * and CDeviceNotification and bus listeners are told when the board goes away or comes back. A
 * marker file in the settings folder drives plugging: while it exists the board is unplugged, and
 * removing it plugs the board in again. Reads may run on a std::async thread and notifications
 * arrive on another thread, so the helpers here guard shared state with a mutex and wait with a
 * time-out.
 */
#include "device/SimulatorBackend.h"

#include "device/DeviceNotification.h"
#include "device/USBDevice.h"
#include "device/UsbBackends.h"
#include "support/TempDir.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace inkora {
namespace {

using namespace std::chrono_literals;

class SimulatorTest : public testing::Test {
protected:
    SimulatorTest() {
        // The identifiers are decimal: 4660 is vendor 0x1234 and 129 is IN endpoint 0x81.
        test::WriteFile(m_ini, "[USB]\nBackend=simulator\nVendorID=4660\nProductID=22018\nEPInAddr=129\n"
                               "EPOutAddr=1\nEPOutAddr1=2\nEPOutAddr2=3\n");
        // The backend reads the same settings file that the link opens later.
        m_bus = std::make_shared<CSimulatorBackend>(m_ini);
    }
    void Unplug() { test::WriteFile(m_dir / CSimulatorBackend::kUnplugFile, ""); }
    void Plug() { std::filesystem::remove(m_dir / CSimulatorBackend::kUnplugFile); }

    // Transfer takes the buffer length in and gives the count moved back in it, so a send counts
    // only when every byte went.
    static bool Send(CUSBEndpoint& ep, const std::string& text) {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        std::size_t length = bytes.size();
        return ep.Transfer(bytes.data(), length) && length == bytes.size();
    }
    // Reads one transfer of up to 1000 bytes. A failed transfer yields the marker text "<failed>",
    // so tests compare it like any reply.
    static std::string Receive(CUSBEndpoint& ep) {
        std::uint8_t buffer[1000] = {};
        std::size_t length = sizeof buffer;
        if (!ep.Transfer(buffer, length))
            return "<failed>";
        return std::string(reinterpret_cast<char*>(buffer), length);
    }

    test::TempDir m_dir;
    std::string m_ini = m_dir / "Inkora.ini";
    std::shared_ptr<CSimulatorBackend> m_bus;
};

TEST_F(SimulatorTest, TheLinkFindsTheBoardOfTheSettingsFile) {
    CUSBDevice link(m_bus);
    ASSERT_TRUE(link.Open(m_ini));
    EXPECT_EQ(link.Device->VendorID(), 0x1234);
    EXPECT_EQ(link.Device->ProductID(), 22018);
    EXPECT_EQ(link.Device->Product(), "Simulated head board");
    link.EpIn->SetTransferSize(1000);
    // The 1000-byte request is recorded as 1024 for IN endpoint 0x81.
    EXPECT_EQ(m_bus->TransferSize(0x81), 1024u);
}

TEST_F(SimulatorTest, StoresSettingsAndAnswersTheQueryWithThirtyTwoReplies) {
    CUSBDevice link(m_bus);
    ASSERT_TRUE(link.Open(m_ini));
    // Group 1: left 9.5, right 21.5, adjusts -1.5/+0, set temperature 45.0.
    ASSERT_TRUE(Send(*link.EpOut, "$P0A095215-15+00450253000\r"));
    ASSERT_TRUE(Send(*link.EpOut, "$P7D085120123085120123085\r"));
    // The board stores only what arrives on EpOut, but the send on EpOut1 still succeeds.
    ASSERT_TRUE(Send(*link.EpOut1, "ignored"));
    EXPECT_EQ(m_bus->Board().Setting(0), "$P0A095215-15+00450253000\r");

    std::vector<std::string> replies;
    for (int query = 0; query < 3; ++query) {
        // Each "$PC" query makes the board queue one reply per setting message, and all 32 are
        // read before the next query.
        ASSERT_TRUE(Send(*link.EpOut, "$PC\r"));
        replies.clear();
        for (int k = 0; k < 32; ++k)
            replies.push_back(Receive(*link.EpIn));
    }
    // Settings are echoed; the first reply of a group carries temperatures that rose from 25.0 toward 45.0
    // (three queries of up to 2 degrees: 31.0 at the heads, 28.0 at the base plate).
    EXPECT_EQ(replies[0], "$P0A095215-15+00450310280\r");
    // Message B of group 1 was never sent, so its reply is all zeros.
    EXPECT_EQ(replies[1], "$P0B000000000000000000000\r");
    EXPECT_EQ(replies[31], "$P7D085120123085120123085\r");
    // A group set to 0.0 cools toward it.
    EXPECT_EQ(replies[4].substr(19), "190220\r");

    // Nothing more to read: the time-out ends the transfer.
    link.EpIn->SetTimeout(50);
    // With no replies queued, the 50 ms time-out ends the read.
    EXPECT_EQ(Receive(*link.EpIn), "<failed>");
    EXPECT_EQ(link.EpIn->LastStatus(), UsbStatus::TimedOut);
}

TEST_F(SimulatorTest, AbortEndsAWaitingTransfer) {
    CUSBDevice link(m_bus);
    ASSERT_TRUE(link.Open(m_ini));
    link.EpIn->SetTimeout(60000);
    // The reader blocks in the transfer for up to a minute unless something ends it.
    auto reader = std::async(std::launch::async, [&] { return Receive(*link.EpIn); });
    // Abort is repeated every 20 ms until the reader returns, so an abort that lands before the
    // transfer starts waiting cannot leave the test stuck.
    while (reader.wait_for(20ms) != std::future_status::ready)
        link.EpIn->Abort();
    EXPECT_EQ(reader.get(), "<failed>");
    EXPECT_EQ(link.EpIn->LastStatus(), UsbStatus::Aborted);
}

// Collects device changes that arrive on the notifier's thread. The mutex guards the list, and the
// condition variable wakes WaitFor.
class RecordingListener : public IDeviceChangeListener {
public:
    void OnDeviceChange(const DeviceChange& change) override {
        std::lock_guard lock(m_mutex);
        m_changes.push_back(change);
        m_changed.notify_all();
    }
    // Waits up to five seconds for at least count changes and returns false on time-out, so a lost
    // notification fails the test instead of hanging it.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return m_changes.size() >= count; });
    }
    std::vector<DeviceChange> Changes() {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DeviceChange> m_changes;
};

TEST_F(SimulatorTest, UnpluggingEndsTransfersAndNotifiesAndPluggingBringsTheBoardBack) {
    RecordingListener listener;
    CDeviceNotification notification(m_ini, listener, m_bus);
    ASSERT_TRUE(notification.Register());
    CUSBDevice link(m_bus);
    ASSERT_TRUE(link.Open(m_ini));
    link.EpIn->SetTimeout(60000);
    auto reader = std::async(std::launch::async, [&] { return Receive(*link.EpIn); });

    // Unplugging must both end the blocked read and report a removal.
    Unplug();
    ASSERT_TRUE(listener.WaitFor(1));
    EXPECT_EQ(reader.get(), "<failed>");
    EXPECT_EQ(link.EpIn->LastStatus(), UsbStatus::NoDevice);
    EXPECT_FALSE(Send(*link.EpOut, "$PC\r"));
    EXPECT_EQ(m_bus->DeviceCount(), 0u);
    // With the board gone, a fresh link cannot open either.
    EXPECT_FALSE(CUSBDevice(m_bus).Open(m_ini));

    Plug();
    ASSERT_TRUE(listener.WaitFor(2));
    const std::vector<DeviceChange> changes = listener.Changes();
    EXPECT_EQ(changes[0].kind, DeviceChange::Kind::Removal);
    EXPECT_EQ(changes[1].kind, DeviceChange::Kind::Arrival);
    EXPECT_TRUE(changes[0].isPrinter);
    EXPECT_EQ(changes[1].vendorId, 0x1234);
    // A printer removal turns the online flag off whatever it was, and a printer arrival turns it
    // on.
    EXPECT_FALSE(changes[0].OnlineAfter(true));
    EXPECT_TRUE(changes[1].OnlineAfter(false));
    // The old link stays dead; a new one opens.
    EXPECT_FALSE(Send(*link.EpOut, "$PC\r"));
    EXPECT_TRUE(CUSBDevice(m_bus).Open(m_ini));
}

// A listener that looks at the bus and removes itself from inside its call, as a window's monitor might.
class SelfRemovingListener : public IUsbDeviceListener {
public:
    explicit SelfRemovingListener(IUsbBackend& bus) : m_bus(bus) {}
    // Both calls happen inside the notification, so the bus must let a listener query it and
    // unregister itself from within its own callback.
    void OnUsbDeviceChange(const UsbDeviceChange&) override {
        m_seen.set_value(m_bus.DeviceCount());
        m_bus.RemoveListener(this);
    }
    std::future<std::size_t> Seen() { return m_seen.get_future(); }

private:
    IUsbBackend& m_bus;
    std::promise<std::size_t> m_seen;
};

class ArrivalListener : public IUsbDeviceListener {
public:
    // Only arrivals set the promise, because the removal round reaches this listener too and a
    // promise can be set only once.
    void OnUsbDeviceChange(const UsbDeviceChange& change) override {
        if (change.kind == UsbDeviceChange::Kind::Arrival)
            m_arrived.set_value();
    }
    std::promise<void> m_arrived;
};

TEST_F(SimulatorTest, AListenerMayUseTheBusAndRemoveItselfWhileCalled) {
    SelfRemovingListener listener(*m_bus);
    ArrivalListener later; // called after the first one in every round
    std::future<std::size_t> seen = listener.Seen();
    std::future<void> arrived = later.m_arrived.get_future();
    ASSERT_TRUE(m_bus->AddListener(&listener));
    ASSERT_TRUE(m_bus->AddListener(&later));
    Unplug();
    ASSERT_EQ(seen.wait_for(5s), std::future_status::ready);
    // The device count is already 0 by the time the removal is reported.
    EXPECT_EQ(seen.get(), 0u);
    // The arrival's round has passed the removed listener by (a second call would throw on its promise).
    Plug();
    EXPECT_EQ(arrived.wait_for(5s), std::future_status::ready);
    // The fixture's bus outlives the test body, so this listener is unregistered before it is
    // destroyed.
    m_bus->RemoveListener(&later);
}

TEST(DeviceChange, OnlyThePrintersOwnChangesMoveTheOnlineFlag) {
    // A removal from a device other than the printer leaves the flag as it was.
    const DeviceChange other{DeviceChange::Kind::Removal, 0x046D, 0xC077, false};
    EXPECT_TRUE(other.OnlineAfter(true));
    EXPECT_FALSE((DeviceChange{DeviceChange::Kind::Arrival, 1, 2, false}.OnlineAfter(false)));
}

TEST(UsbBackends, TheSettingsFileChoosesTheStack) {
    test::TempDir dir;
    test::WriteFile(dir / "a.ini", "[USB]\nBackend=Simulator\n");
    test::WriteFile(dir / "b.ini", "[USB]\nBackend=libusb\n");
    // Backend=Simulator yields a simulator backend, while Backend=libusb yields some other kind.
    EXPECT_NE(dynamic_cast<CSimulatorBackend*>(CUsbBackends::Create(dir / "a.ini").get()), nullptr);
    EXPECT_EQ(dynamic_cast<CSimulatorBackend*>(CUsbBackends::Create(dir / "b.ini").get()), nullptr);
}

TEST(UsbBackends, TheStagedWorkFolderProbesTheSimulatedBoard) {
    // Uses the settings file of the staged work folder, which must exist before the probe result
    // means anything.
    const std::string ini = test::StageDir() + "Inkora_K4C/Inkora.ini";
    ASSERT_TRUE(std::filesystem::exists(ini));
    EXPECT_TRUE(CUSBDevice::Probe(CUsbBackends::Create(ini), ini));
}

} // namespace
} // namespace inkora
