#include "engine/Server.h"

#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "engine/PrinterLock.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "shell/IniFile.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace inkora {
namespace {

using test::RecordingDriver;
using test::TempDir;
using test::WaitFor;
using namespace std::chrono_literals;

class JobRecorder : public IPrintObserver {
public:
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override {
        std::lock_guard lock(mutex);
        jobs.push_back(job);
    }
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int) override {
        std::lock_guard lock(mutex);
        statuses.push_back(job->Status());
    }
    std::vector<int> Statuses() {
        std::lock_guard lock(mutex);
        return statuses;
    }
    std::shared_ptr<CPrintJob> Job(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < jobs.size() ? jobs[i] : nullptr;
    }

private:
    std::mutex mutex;
    std::vector<std::shared_ptr<CPrintJob>> jobs;
    std::vector<int> statuses;
};

std::string HeaderBytes(std::uint32_t byteperline, std::uint32_t height, std::uint32_t width,
                        std::int32_t color) {
    RipHeader h;
    h.byteperline = byteperline;
    h.height = height;
    h.width = width;
    h.color = color;
    std::string bytes(RipHeader::kSize, '\0');
    h.ToBytes(reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

// A client connection on 127.0.0.1.
class Client {
public:
    explicit Client(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~Client() { Close(); }
    void Send(const std::string& bytes) {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        printerDll = RecordingDriver::Install(dir.Path(), "printer", driverScript);
        RecordingDriver::Install(dir.Path(), "KWTCut");
        server = std::make_unique<CServer>(printerDll, dir / "KWTCut.so", dir / "Inkora.ini", &recorder,
                                           state, nullptr, lock);
        std::string error;
        ASSERT_TRUE(server->OpenServer(0, error)) << error;
        server->Start();
    }
    std::vector<std::string> Calls() { return RecordingDriver::Calls(dir.Path(), "printer"); }
    std::vector<std::string> Cuts() { return RecordingDriver::Calls(dir.Path(), "KWTCut"); }
    int Count(const std::string& call) {
        const auto calls = RecordingDriver::CallNames(dir.Path(), "printer");
        return int(std::count(calls.begin(), calls.end(), call));
    }
    bool WaitForEnds(int n, std::chrono::milliseconds limit = 5s) {
        return WaitFor([&] { return Count("EndRipData") >= n; }, limit);
    }
    // Everything after StartPrint: the raster calls of the job.
    std::vector<std::string> RasterCalls() {
        auto calls = Calls();
        calls.erase(calls.begin(), std::min(calls.end(), calls.begin() + 2));
        return calls;
    }

    TempDir dir;
    std::map<std::string, std::string> driverScript;
    std::string printerDll;
    JobRecorder recorder;
    CPrinterState state;
    CPrinterLock lock;
    std::unique_ptr<CServer> server;
};

TEST_F(ServerTest, ColourUsesTheLowEightBitsAndEachLineGoesToTheDriver) {
    Client client(server->Port());
    client.Send(HeaderBytes(4, 2, 32, 0x101) + "\x01\x02\x03\x04\x05\x06\x07\x08");
    client.Close();
    ASSERT_TRUE(WaitForEnds(1));
    const auto calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "InitPrinter 1");
    EXPECT_EQ(calls[1], "StartPrint 0 0 0 4 2 32 0 1 1 0 0 0 0");
    EXPECT_EQ(RasterCalls(),
              (std::vector<std::string>{"WriteRipData 4 01020304", "WriteRipData 4 05060708", "EndRipData"}));
    ASSERT_TRUE(WaitFor([&] { return recorder.Statuses().size() >= 2 && recorder.Statuses().back() == 6; }));
    EXPECT_EQ(recorder.Job(0)->Path(), CPrintJob::kNetworkJobPath);
    EXPECT_EQ(recorder.Job(0)->Progress(), 100);
    EXPECT_TRUE(state.printerIdle.load());
}

TEST_F(ServerTest, BlankLinesBecomeOneSkip) {
    Client client(server->Port());
    client.Send(HeaderBytes(2, 3, 16, 1) + std::string(4, '\0') + "\x0a\x0b");
    client.Close();
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(RasterCalls(), (std::vector<std::string>{"SkipLines 2", "WriteRipData 2 0a0b", "EndRipData"}));
}

TEST_F(ServerTest, CutDataAfterTheMarkerReachesTheCutterInPiecesOfAtMost512) {
    struct Case {
        std::string beforeMarker;
        std::size_t cutBytes;
        std::vector<std::string> counts;
    };
    for (const Case& c : {Case{"", 1000, {"512", "488", "0"}}, Case{"xy", 3, {"3", "0"}}}) {
        SCOPED_TRACE(c.beforeMarker);
        ::unlink((dir / "KWTCut.log").c_str());
        const int ends = Count("EndRipData");
        Client client(server->Port());
        client.Send(HeaderBytes(1, 1, 8, 1) + "\x01" + c.beforeMarker + "IN" + std::string(c.cutBytes, 'c'));
        client.Close();
        ASSERT_TRUE(WaitForEnds(ends + 1));
        std::vector<std::string> counts;
        for (const auto& call : Cuts())
            counts.push_back(call.substr(13, call.find(' ', 13) - 13));
        EXPECT_EQ(counts, c.counts);
    }
}

// A client that goes before all of its raster data has arrived: what came is printed, the job fails.
TEST_F(ServerTest, AClientClosingMidJobSendsWhatArrivedAndFailsTheJob) {
    Client client(server->Port());
    client.Send(HeaderBytes(4, 3, 32, 1) + "\x01\x02\x03\x04\x05\x06");
    client.Close();
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(RasterCalls(),
              (std::vector<std::string>{"WriteRipData 4 01020304", "WriteRipData 2 0506", "EndRipData"}));
    ASSERT_TRUE(WaitFor([&] { return !recorder.Statuses().empty() && recorder.Statuses().back() == 8; }));
    EXPECT_EQ(recorder.Job(0)->Failure(), FailureReason::ClientClosed);
    EXPECT_EQ(recorder.Job(0)->Progress(), 50);
}

TEST_F(ServerTest, HostileHeadersAreRefusedAndTheServerKeepsServing) {
    const std::string hostile[] = {
        HeaderBytes(4, 2, 0, 1),                       // width 0
        HeaderBytes(0xFFFFFFFFu, 0xFFFFFFFFu, 8, 255), // line far beyond any memory
        HeaderBytes(0x80000000u, 1, 8, 2),             // line size overflows 32 bits
        HeaderBytes(4, 2, 32, 1).substr(0, 20),        // closed inside the header
    };
    for (const auto& header : hostile) {
        Client client(server->Port());
        client.Send(header);
        client.Close();
    }
    Client good(server->Port());
    good.Send(HeaderBytes(1, 1, 8, 1) + "\x07");
    good.Close();
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(Count("InitPrinter"), 1);
    EXPECT_EQ(RasterCalls(), (std::vector<std::string>{"WriteRipData 1 07", "EndRipData"}));
}

TEST_F(ServerTest, AnIdleClientIsDroppedAndItsJobFails) {
    CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetIdleTimeout", 1);
    Client client(server->Port());
    client.Send(HeaderBytes(2, 3, 16, 1) + "\x01\x02\x03");
    ASSERT_TRUE(WaitForEnds(1, 4s)); // the connection stays open: only the idle limit ends it
    EXPECT_EQ(RasterCalls(),
              (std::vector<std::string>{"WriteRipData 2 0102", "WriteRipData 1 03", "EndRipData"}));
    ASSERT_TRUE(WaitFor([&] { return !recorder.Statuses().empty() && recorder.Statuses().back() == 8; }));
    EXPECT_EQ(recorder.Job(0)->Failure(), FailureReason::ClientIdle);
}

TEST_F(ServerTest, AWaitingClientPrintsAfterThePrinterIsFreeWithoutItsIdleClockRunning) {
    CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetIdleTimeout", 1);
    ASSERT_TRUE(lock.Acquire());
    Client client(server->Port());
    client.Send(HeaderBytes(1, 2, 8, 1));
    ASSERT_TRUE(WaitFor([&] { return recorder.Job(0) != nullptr; }));
    std::this_thread::sleep_for(1500ms); // longer than the idle limit, while the printer is taken
    EXPECT_EQ(Count("InitPrinter"), 0);
    EXPECT_EQ(recorder.Job(0)->Status(), CPrintJob::kWaiting);
    lock.Release();
    ASSERT_TRUE(WaitFor([&] { return Count("StartPrint") == 1; }));
    client.Send("\x01\x02");
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(RasterCalls(),
              (std::vector<std::string>{"WriteRipData 1 01", "WriteRipData 1 02", "EndRipData"}));
}

TEST_F(ServerTest, ASecondClientIsServedOnlyAfterTheFirstEnds) {
    Client first(server->Port());
    first.Send(HeaderBytes(1, 2, 8, 1) + "\x01");
    ASSERT_TRUE(WaitFor([&] { return Count("WriteRipData") == 1; }));
    Client second(server->Port());
    second.Send(HeaderBytes(1, 1, 8, 1) + "\x09");
    second.Close();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Count("InitPrinter"), 1);
    first.Send("\x02");
    first.Close();
    ASSERT_TRUE(WaitForEnds(2));
    const auto names = RecordingDriver::CallNames(dir.Path(), "printer");
    const std::vector<std::string> expected{"InitPrinter",  "StartPrint",   "WriteRipData",
                                            "WriteRipData", "EndRipData",   "InitPrinter",
                                            "StartPrint",   "WriteRipData", "EndRipData"};
    EXPECT_EQ(names, expected);
}

TEST_F(ServerTest, PauseStopsReadingAndCancelAbortsCleanly) {
    Client client(server->Port());
    client.Send(HeaderBytes(1, 4, 8, 1) + "\x01");
    ASSERT_TRUE(WaitFor([&] { return Count("WriteRipData") == 1; }));
    const auto job = recorder.Job(0);
    job->Pause();
    ASSERT_TRUE(WaitFor([&] { return job->Status() == CPrintJob::kPaused; }));
    client.Send("\x02");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Count("WriteRipData"), 1) << "a paused job reads nothing";
    job->Cancel();
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(RasterCalls(),
              (std::vector<std::string>{"WriteRipData 1 01", "PausePrint", "AbortPrint", "EndRipData"}));
    ASSERT_TRUE(WaitFor([&] { return recorder.Statuses().size() >= 4; }));
    // Printing, paused, cancelled: never printed.
    const auto statuses = recorder.Statuses();
    EXPECT_EQ(std::vector<int>(statuses.end() - 2, statuses.end()), (std::vector<int>{3, 7}));
}

TEST_F(ServerTest, StoppingCancelsAJobInProgress) {
    Client client(server->Port());
    client.Send(HeaderBytes(1, 4, 8, 1) + "\x01");
    ASSERT_TRUE(WaitFor([&] { return Count("WriteRipData") == 1; }));
    server->Stop();
    EXPECT_EQ(RasterCalls(), (std::vector<std::string>{"WriteRipData 1 01", "AbortPrint", "EndRipData"}));
    EXPECT_EQ(recorder.Job(0)->Status(), CPrintJob::kCancelled);
}

TEST_F(ServerTest, WithoutItsDriverLibraryANetworkJobFailsWithThatReason) {
    CServer orphan(dir / "missing.so", "", dir / "Inkora.ini", &recorder, state, nullptr, lock);
    std::string error;
    ASSERT_TRUE(orphan.OpenServer(0, error)) << error;
    orphan.Start();
    Client client(orphan.Port());
    client.Send(HeaderBytes(1, 1, 8, 1) + "\x01");
    ASSERT_TRUE(WaitFor([&] { return recorder.Job(0) && recorder.Job(0)->HasEnded(); }));
    EXPECT_EQ(recorder.Job(0)->Failure(), FailureReason::NoDriverLibrary);
}

TEST(ServerOpenTest, APortInUseIsAClearError) {
    CPrinterState state;
    CPrinterLock lock;
    CServer first("", "", "", nullptr, state, nullptr, lock);
    std::string error;
    ASSERT_TRUE(first.OpenServer(0, error));
    CServer second("", "", "", nullptr, state, nullptr, lock);
    EXPECT_FALSE(second.OpenServer(first.Port(), error));
    EXPECT_NE(error.find("bind() failed"), std::string::npos) << error;
}

} // namespace
} // namespace inkora
