#include "engine/StationGate.h"

#include "FakeHistoryStore.h"
#include "PrintFileBuilder.h"
#include "engine/LayoutSettings.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "engine/PrintService.h"
#include "engine/PrinterState.h"
#include "engine/WhitePassKeys.h"
#include "shell/IniFile.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace inkora {
namespace {

using test::ReadFile;
using test::RecordingDriver;
using test::WaitFor;
using test::WriteFile;
using namespace std::chrono_literals;
using Clock = CStationGate::Clock;

// What the front end hears: operator messages and the station's state, from any thread.
class StationObserver : public IPrintObserver {
public:
    void OnOperatorMessage(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(text);
    }
    void OnStationChanged(const std::string& reason) override {
        std::lock_guard lock(m_mutex);
        m_states.push_back(reason);
    }
    std::vector<std::string> Messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<std::string> States() const {
        std::lock_guard lock(m_mutex);
        return m_states;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_states;
};

// A clock that moves only when the test steps it.
struct SteppedClock {
    std::atomic<Clock::rep> ticks{0};
    Clock::time_point Now() const { return Clock::time_point(Clock::duration(ticks.load())); }
    void Step(Clock::duration by) { ticks += by.count(); }
};

class StationGateTest : public ::testing::Test {
protected:
    CStationGate::Seams Seams() {
        return {[this](const std::string& file) {
                    ++tries;
                    return writable.load() && CWhitePassKeys::PutBack(file);
                },
                [this] { return clock.Now(); }};
    }
    std::string Param() const { return dir / "tyconfig.ini"; }
    std::string Keys() const {
        return CIniFile::ReadString(Param(), "UV", "Count", "-") + "/" +
               CIniFile::ReadString(Param(), "UV", "nu", "-") + "/" +
               CIniFile::ReadString(Param(), "UV", CWhitePassKeys::kArmedKey, "-");
    }

    test::TempDir dir;
    StationObserver observer;
    SteppedClock clock;
    std::atomic<bool> writable{false};
    std::atomic<int> tries{0};
};

TEST_F(StationGateTest, ClosesWithOneMessageAndTriesAgainEveryFiveSecondsUntilTheKeysAreBack) {
    CWhitePassKeys::Arm(Param());
    CStationGate gate(Param(), &observer, Seams());
    EXPECT_TRUE(gate.TakesJobs());
    EXPECT_FALSE(gate.PutBackAfterPass());
    const std::string reason = gate.Reason();
    EXPECT_NE(reason.find(Param() + ": the white-ink settings cannot be put back"), std::string::npos)
        << reason;
    EXPECT_EQ(observer.Messages(), std::vector<std::string>{reason});
    EXPECT_EQ(observer.States(), std::vector<std::string>{reason});

    // Asked as often as the printing threads like, it tries once per interval only.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(gate.TakesJobs());
    clock.Step(CStationGate::kRetryInterval - 1ms);
    EXPECT_FALSE(gate.TakesJobs());
    EXPECT_EQ(tries, 1);
    clock.Step(1ms);
    EXPECT_FALSE(gate.TakesJobs());
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(Keys(), "1/2/1");
    EXPECT_EQ(observer.Messages().size(), 1u) << "a failed retry says nothing more";

    writable = true;
    clock.Step(CStationGate::kRetryInterval - 1ms);
    EXPECT_FALSE(gate.TakesJobs());
    clock.Step(1ms);
    EXPECT_TRUE(gate.TakesJobs());
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(gate.Reason(), "");
    EXPECT_EQ(Keys(), "0/1/-");
    EXPECT_EQ(observer.States(), (std::vector<std::string>{reason, ""}));
    EXPECT_EQ(observer.Messages().size(), 1u);
}

// Only a pass this station armed (its record with the keys still armed) is put back at start.
TEST_F(StationGateTest, RecoverPutsBackOnlyAWhitePassThisStationArmed) {
    struct Case {
        const char* name;
        const char* file;
        bool writable;
        const char* keysAfter; // Count/nu/record
        bool takesJobs;
        std::size_t messages;
    } const cases[] = {
        {"AnotherToolsSetting", "[UV]\nCount=1\nnu=2\n", true, "1/2/-", true, 0},
        {"ArmedHere", "[UV]\nCount=1\nnu=2\nnArmedWhitePass=1\n", true, "0/1/-", true, 1},
        {"KeysChangedSince", "[UV]\nCount=0\nnu=2\nnArmedWhitePass=1\n", true, "0/2/-", true, 0},
        {"ArmedHereUnwritable", "[UV]\nCount=1\nnu=2\nnArmedWhitePass=1\n", false, "1/2/1", false, 1},
        {"NoFile", nullptr, true, "-/-/-", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Param());
        if (c.file)
            WriteFile(Param(), c.file);
        writable = c.writable;
        StationObserver heard;
        CStationGate gate(Param(), &heard, Seams());
        gate.Recover();
        EXPECT_EQ(Keys(), c.keysAfter);
        EXPECT_EQ(gate.TakesJobs(), c.takesJobs);
        EXPECT_EQ(heard.Messages().size(), c.messages);
    }
}

// The service as the window and the headless service run it, printing on the recording driver with the
// white-ink mode on: every file has eight one-byte planes, 0 to 5 colour and 6 and 7 white.
class StationGateServiceTest : public StationGateTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "hot");
        CIniFile::WriteStrings(Param(), "UV", {{"nWhiteMode", "1"}, {"nu", "1"}, {"Count", "0"}});
    }
    CPrintService& Service() {
        service = std::make_unique<CPrintService>(
            CPrintService::Setup{{printerDll, dir / "none.so", Param(), dir / "Inkora.ini", dir / "hot/"},
                                 "",
                                 state,
                                 nullptr,
                                 layout,
                                 [] { return 1; },
                                 Seams()},
            &observer);
        service->SetHistory(&history);
        return *service;
    }
    std::string PrintFile(const std::string& path) {
        WriteFile(path, test::PrintFileBytes(1, 8, {kLine}));
        return path;
    }
    // The eight-plane lines the driver received, in order: colour (planes 0 to 5) or white (6 and 7).
    std::vector<std::string> Passes() {
        std::vector<std::string> passes;
        for (const std::string& call : RecordingDriver::Calls(dir.Path(), "printer")) {
            if (call == "WriteRipData 8 1122334455660000")
                passes.push_back("colour");
            else if (call == "WriteRipData 8 0000000000007788")
                passes.push_back("white");
            else if (call.starts_with("WriteRipData"))
                passes.push_back("other");
        }
        return passes;
    }
    int Inits() { return RecordingDriver::CallCount(dir.Path(), "printer", "InitPrinter"); }
    bool Printed(std::uint64_t id) {
        return WaitFor([&] {
            const auto record = history.Find(id);
            return record && record->outcome == JobOutcome::Printed;
        });
    }

    static inline const std::string kLine{"\x11\x22\x33\x44\x55\x66\x77\x88", 8};
    std::string printerDll = RecordingDriver::Install(dir.Path(), "printer");
    test::FakeHistoryStore history;
    CPrinterState state;
    CLayoutSettings layout;
    std::unique_ptr<CPrintService> service;
};

// Killed after it armed the white pass, the station left the keys armed with its record: the next start
// puts them back before the first job, which then prints its colour and then its white.
TEST_F(StationGateServiceTest, AStartPutsBackAWhitePassAnEndedProcessArmedBeforeAnyJobPrints) {
    writable = true;
    CWhitePassKeys::Arm(Param());
    const auto job = std::make_shared<CPrintJob>(PrintFile(dir / "a.prn"), 1);
    Service().Queue(job);
    service->Start();
    ASSERT_TRUE(Printed(job->Id()));
    // The white pass has ended and put the keys back.
    ASSERT_TRUE(WaitFor([&] {
        return RecordingDriver::CallCount(dir.Path(), "printer", "EndRipData") == 2 && Keys() == "0/1/-";
    }));
    EXPECT_EQ(Passes(), (std::vector<std::string>{"colour", "white"}));
    ASSERT_EQ(observer.Messages().size(), 1u);
    EXPECT_NE(observer.Messages()[0].find("never printed"), std::string::npos) << observer.Messages()[0];
}

// The keys cannot be put back after the white pass of a hot-folder file: the rest of the hot folder, the
// queue and the network wait (nothing prints under the armed keys) until a retry puts them back.
TEST_F(StationGateServiceTest, NoJobStartsUntilTheKeysThatCouldNotBePutBackAreBack) {
    std::string error;
    ASSERT_TRUE(Service().OpenServer(0, error)) << error;
    PrintFile(dir / "hot/a.prn");
    PrintFile(dir / "hot/b.prn");
    service->Start();
    // The state is set before the front end hears of it: wait for both.
    ASSERT_TRUE(WaitFor([&] { return !service->StationState().empty() && !observer.States().empty(); }));
    const std::string reason = service->StationState();
    EXPECT_EQ(observer.Messages(), std::vector<std::string>{reason});
    EXPECT_EQ(observer.States(), std::vector<std::string>{reason});

    const auto queued = std::make_shared<CPrintJob>(PrintFile(dir / "c.prn"), 1);
    service->Queue(queued);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(service->ServerPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string network = test::PrintFileBytes(1, 8, {"\x05"});
    network.replace(28, 4, std::string("\x01\0\0\0", 4)); // one plane
    ASSERT_EQ(::send(client, network.data(), network.size(), 0), ssize_t(network.size()));
    ::shutdown(client, SHUT_WR);

    std::this_thread::sleep_for(500ms); // several turns of the monitor and server threads
    EXPECT_EQ(Passes(), (std::vector<std::string>{"colour", "white"})) << "a.prn only";
    EXPECT_EQ(Inits(), 2);
    EXPECT_EQ(tries, 1) << "no retry before the interval";
    for (const JobRecord& record : service->LiveJobs())
        EXPECT_NE(record.source, JobSource::Network) << "the connection waits unaccepted";
    EXPECT_EQ(queued->Status(), CPrintJob::kWaiting);

    writable = true;
    clock.Step(CStationGate::kRetryInterval);
    ASSERT_TRUE(Printed(queued->Id()));
    // b.prn and c.prn twice each, the network job once.
    ASSERT_TRUE(
        WaitFor([&] { return RecordingDriver::CallCount(dir.Path(), "printer", "EndRipData") == 7; }));
    ::close(client);
    // Each file printed its colour and then its white; the network job's line is its own.
    std::vector<std::string> passes = Passes();
    std::erase(passes, "other");
    EXPECT_EQ(passes, (std::vector<std::string>{"colour", "white", "colour", "white", "colour", "white"}));
    EXPECT_EQ(service->StationState(), "");
    EXPECT_EQ(observer.States(), (std::vector<std::string>{reason, ""}));
    EXPECT_EQ(observer.Messages().size(), 1u);
    EXPECT_EQ(Keys(), "0/1/-");
}

} // namespace
} // namespace inkora
