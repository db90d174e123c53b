/*
 * Drives CNozzleLink against two backends: CSimulatorBackend, which keeps the settings it receives
 * and can be unplugged by a file in the ini's folder, and test::FakeUsbBackend, which returns
 * scripted replies and records what was written. Each test writes an ini whose Backend key picks
 * one of them and whose USB keys match the fake board's IDs and endpoints. The tests cover a full
 * send and read-back with progress reports, a board that stops answering, Cancel ending a waiting
 * read and every later call, a missing printer, and an unplug in the middle of a send followed by
 * a fresh send.
 */
#include "device/NozzleLink.h"

#include "device/FakeUsbBackend.h"
#include "device/SimulatorBackend.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>

namespace inkora {
namespace {

using namespace std::chrono_literals;

// The decimal forms of 0x1234, 0x5601 and 0x81, the same IDs FakeBoard passes and the endpoints
// WithBoard declares.
const std::string kUsbKeys =
    "VendorID=4660\nProductID=22017\nEPInAddr=129\nEPOutAddr=1\nEPOutAddr1=2\nEPOutAddr2=3\n";
// Short time-outs keep the missing-reply test far below its five-second bound.
constexpr CNozzleLink::Timeouts kShort{200, 200, 50};

// Every group gets the same values, the colours repeat 0 to 3, and the curve counts 1, 2, 3 and so
// on through iota, so the result is fixed and the board's stored settings can be compared with it
// byte for byte.
SettingMessages Messages() {
    HeadGroupValues groups{};
    for (auto& g : groups)
        g = {21.5f, 21.5f, 0.0f, 0.0f, 40.0f, 0.0f, 0.0f};
    VoltageCurveTable curve{};
    std::iota(curve.begin(), curve.end(), 1.0f);
    return BuildSettingMessages(groups, GroupColours{0, 1, 2, 3, 0, 1, 2, 3}, curve);
}

// The slot is read as a C string, so the text ends at its first zero byte.
std::string Slot(const ReplyTable& replies, int k) {
    return reinterpret_cast<const char*>(replies.Slot(k).data());
}

class NozzleLinkTest : public testing::Test {
protected:
    std::string Ini(const std::string& backend) {
        test::WriteFile(m_dir / "Inkora.ini", "[USB]\nBackend=" + backend + "\n" + kUsbKeys);
        return m_dir / "Inkora.ini";
    }
    static std::shared_ptr<test::FakeUsbBackend> FakeBoard() {
        return test::FakeUsbBackend::WithBoard(4660, 22017);
    }
    test::TempDir m_dir;
};

TEST_F(NozzleLinkTest, SendsTheSettingsAndReadsThemBackFromTheSimulatedBoard) {
    const std::string ini = Ini("simulator");
    auto board = std::make_shared<CSimulatorBackend>(ini);
    CNozzleLink link(board, ini);
    const SettingMessages messages = Messages();
    std::vector<int> progress;
    // The callback gets the number of messages sent so far; a full send reports 32 times, ending
    // at 32.
    const CNozzleLink::Result sent = link.Send(messages, [&](int done) { progress.push_back(done); });
    EXPECT_EQ(sent.outcome, CNozzleLink::Outcome::Done);
    EXPECT_EQ(progress.size(), 32u);
    EXPECT_EQ(progress.back(), 32);
    for (int k = 0; k < kSettingMessages; ++k)
        EXPECT_EQ(board->Board().Setting(k), std::string(messages[k].begin(), messages[k].end())) << k;

    ReplyTable replies;
    progress.clear();
    const CNozzleLink::Result read = link.Read(replies, [&](int done) { progress.push_back(done); });
    EXPECT_EQ(read.outcome, CNozzleLink::Outcome::Done);
    EXPECT_EQ(progress.back(), 32);
    // The heads warm from 25.0 toward 40.0 by 2 degrees a query, the base plate by 1.
    EXPECT_EQ(Slot(replies, 0), "$P0A215215+00+00400270260\r");
    EXPECT_EQ(Slot(replies, 31), std::string(messages[31].begin(), messages[31].end()));
    // The link sets the transfer size of the IN endpoint 0x81 on the board.
    EXPECT_EQ(board->TransferSize(0x81), 1024u);
}

TEST_F(NozzleLinkTest, ABoardThatStopsAnsweringEndsTheReadAtTheMissingReply) {
    auto bus = FakeBoard();
    // Five replies and then silence: reading slot 5 times out, so firstFailed is 5 and slot 4
    // still holds "$P1A". A single query goes out for all of them.
    bus->QueueReplies({"$P0A215215+00+00400270260\r", "$P0B", "$P0C", "$P0D", "$P1A"});
    CNozzleLink link(bus, Ini("fake"), kShort);
    ReplyTable replies;
    const auto start = std::chrono::steady_clock::now();
    const CNozzleLink::Result result = link.Read(replies, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s); // the injected time-out, not ten seconds
    EXPECT_EQ(result.outcome, CNozzleLink::Outcome::ReplyMissing);
    EXPECT_EQ(result.firstFailed, 5);
    EXPECT_EQ(result.status, UsbStatus::TimedOut);
    EXPECT_EQ(bus->Written(), std::vector<std::string>{"$PC\r"});
    EXPECT_EQ(Slot(replies, 4), "$P1A");
}

TEST_F(NozzleLinkTest, CancelEndsAWaitingReadAndEveryLaterOperation) {
    auto bus = FakeBoard();
    // One-minute time-outs, so within the test's time only Cancel can end the read.
    CNozzleLink link(bus, Ini("fake"), {60000, 60000, 60000});
    ReplyTable replies;
    auto reader = std::async(std::launch::async, [&] { return link.Read(replies, nullptr); });
    while (bus->Written().empty()) // the query went out: the read now waits for its first reply
        std::this_thread::sleep_for(1ms);
    // Cancel is repeated every 10 ms until the reader returns, which covers a cancel that lands
    // before the read is waiting.
    while (reader.wait_for(10ms) != std::future_status::ready)
        link.Cancel();
    EXPECT_EQ(reader.get().outcome, CNozzleLink::Outcome::Cancelled);
    // A cancelled link stays cancelled, so this send writes nothing and the bus still holds only
    // the query.
    EXPECT_EQ(link.Send(Messages(), nullptr).outcome, CNozzleLink::Outcome::Cancelled);
    EXPECT_EQ(bus->Written().size(), 1u); // the query only
}

TEST_F(NozzleLinkTest, WithoutThePrinterNothingIsSent) {
    const std::string ini = Ini("simulator");
    // The unplug file exists before the link is built, so neither call reaches the board.
    test::WriteFile(m_dir / CSimulatorBackend::kUnplugFile, "");
    CNozzleLink link(std::make_shared<CSimulatorBackend>(ini), ini);
    EXPECT_EQ(link.Send(Messages(), nullptr).outcome, CNozzleLink::Outcome::Offline);
    ReplyTable replies;
    EXPECT_EQ(link.Read(replies, nullptr).outcome, CNozzleLink::Outcome::Offline);
}

TEST_F(NozzleLinkTest, ABoardUnpluggedDuringSendStopsItAndTheNextSendOpensTheLinkAgain) {
    const std::string ini = Ini("simulator");
    auto board = std::make_shared<CSimulatorBackend>(ini);
    CNozzleLink link(board, ini);
    int sent = 0;
    const CNozzleLink::Result result = link.Send(Messages(), [&](int done) {
        // Unplugging at the third report leaves 32 − 3 = 29 messages unsent, beginning at index 3.
        if ((sent = done) == 3) {
            test::WriteFile(m_dir / CSimulatorBackend::kUnplugFile, "");
            board->DeviceCount(); // the board notices at once, not at its next look
        }
    });
    EXPECT_EQ(result.outcome, CNozzleLink::Outcome::NotAllSent);
    EXPECT_EQ(result.firstFailed, 3);
    EXPECT_EQ(result.failed, 29);
    EXPECT_EQ(result.status, UsbStatus::NoDevice);
    // With the file gone, the next Send opens the link again and succeeds.
    std::filesystem::remove(m_dir / CSimulatorBackend::kUnplugFile);
    EXPECT_EQ(link.Send(Messages(), nullptr).outcome, CNozzleLink::Outcome::Done);
}

} // namespace
} // namespace inkora
