/*
 * Drives a CServer end to end over loopback TCP: tests connect Client sockets, send a 48-byte
 * RipHeader and raster bytes, and check the call logs the recording printer and cutter drivers
 * write, plus the jobs and statuses JobRecorder hears. The fixture opens the server on port 0 and
 * starts it before each test. Settings such as NetHeaderTimeout and NetIdleTimeout are written to
 * Inkora.ini while it runs and take effect for connections made afterwards. The shared
 * CPrinterLock lets a test hold the printer so that clients wait.
 */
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
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace inkora {
namespace {

using test::RecordingDriver;
using test::TempDir;
using test::WaitFor;
using namespace std::chrono_literals;

// Collects what the server reports from its own threads, so every member locks the mutex; Job
// returns nullptr for an index not yet reported, which lets WaitFor poll for a job's arrival.
class JobRecorder : public IPrintObserver {
public:
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override {
        std::lock_guard lock(mutex);
        jobs.push_back(job);
    }
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int) override {
        std::lock_guard lock(mutex);
        // Stores the job's status at the moment of the call, not the int argument.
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

// Only the geometry and color are set; ToBytes writes the kSize bytes a network client sends ahead
// of its raster.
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
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

class Client {
public:
    // EXPECT rather than ASSERT, since a constructor cannot return early on failure.
    explicit Client(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        const sockaddr_in address = Loopback(port);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // The trickle thread is stopped first so it never sends on a descriptor that has been closed.
    ~Client() {
        StopTrickle();
        Close();
    }
    void Send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a connection the server has dropped into an error return
        // instead of SIGPIPE, and the assertion requires the whole buffer in one call.
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Sends the bytes one at a time with a pause before each, on a thread of its own, until all are sent,
    // the server drops the connection or StopTrickle.
    void Trickle(const std::string& bytes, std::chrono::milliseconds pause) {
        m_trickle = std::thread([this, bytes, pause] {
            for (const char byte : bytes) {
                // Waiting in 10 ms slices lets StopTrickle end the thread within one slice rather
                // than a whole pause.
                for (auto waited = 0ms; waited < pause && !m_stopTrickle.load(); waited += 10ms)
                    std::this_thread::sleep_for(10ms);
                if (m_stopTrickle.load() || ::send(m_fd, &byte, 1, MSG_NOSIGNAL) != 1)
                    return;
            }
        });
    }
    void StopTrickle() {
        m_stopTrickle.store(true);
        if (m_trickle.joinable())
            m_trickle.join();
    }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        // Reset to -1 so a second Close, from the destructor, does nothing.
        m_fd = -1;
    }

private:
    int m_fd;
    std::atomic<bool> m_stopTrickle{false};
    std::thread m_trickle;
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each recording driver logs its calls under dir, where Calls and Cuts read them back.
        printerDll = RecordingDriver::Install(dir.Path(), "printer", driverScript);
        RecordingDriver::Install(dir.Path(), "KWTCut");
        server = std::make_unique<CServer>(printerDll, dir / "KWTCut.so", dir / "Inkora.ini", &recorder,
                                           state, nullptr, lock);
        std::string error;
        // Port 0 lets the kernel choose a free port; clients reach it through Port().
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
        // Drops InitPrinter and StartPrint; std::min keeps the erase inside a log shorter than two
        // calls.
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
    // Color 0x101 keeps its low byte, one plane, so 4 bytes a line times 2 lines is the 8 raster
    // bytes sent.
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
    // Two bytes a line: the four zero bytes are two blank lines, reported as one SkipLines 2
    // before the third line is written.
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
    // A pair that starts with 'I' but is not "IN" is discarded like any other.
    for (const Case& c :
         {Case{"", 1000, {"512", "488", "0"}}, Case{"xy", 3, {"3", "0"}}, Case{"Ix", 3, {"3", "0"}}}) {
        SCOPED_TRACE(c.beforeMarker);
        ::unlink((dir / "KWTCut.log").c_str());
        const int ends = Count("EndRipData");
        Client client(server->Port());
        // The one raster byte fills the only line, so everything after it is cut data: 1000 bytes
        // reach the cutter as 512 then 488, and a final call with 0 closes it.
        client.Send(HeaderBytes(1, 1, 8, 1) + "\x01" + c.beforeMarker + "IN" + std::string(c.cutBytes, 'c'));
        client.Close();
        ASSERT_TRUE(WaitForEnds(ends + 1));
        std::vector<std::string> counts;
        for (const auto& call : Cuts())
            counts.push_back(call.substr(13, call.find(' ', 13) - 13));
        EXPECT_EQ(counts, c.counts);
    }
}

// A client that ends inside a line record (closes, or sends nothing more within the idle limit): what came is
// printed, the last line as a whole record with its missing bytes blank, since the driver takes whole line
// records only; the job fails for the client's reason.
TEST_F(ServerTest, AClientEndingInsideALineHasWhatArrivedPrintedAsWholeLinesAndFailsTheJob) {
    struct Case {
        const char* name;
        bool close;
        FailureReason reason;
    };
    for (const Case& c : {Case{"closed", true, FailureReason::ClientClosed},
                          Case{"idle", false, FailureReason::ClientIdle}}) {
        SCOPED_TRACE(c.name);
        // A limit of 0 turns the idle timeout off, so the closed case ends only by the close and
        // the open one only by the 1-second limit.
        CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetIdleTimeout", c.close ? 0 : 1);
        const int ends = Count("EndRipData");
        const std::size_t callsBefore = Calls().size();
        // 4 planes of 8 bytes a line, 10 lines announced, 8.5 sent.
        std::string data;
        // 8 bytes per plane times 4 planes is a 32-byte line record; 8 * 32 + 16 = 272 bytes is 8
        // full lines and half of the ninth.
        for (int i = 0; i < 8 * 32 + 16; ++i)
            data += char(0x10 + i % 0x40);
        Client client(server->Port());
        client.Send(HeaderBytes(8, 10, 64, 4) + data);
        if (c.close)
            client.Close();
        ASSERT_TRUE(WaitForEnds(ends + 1, 4s)); // an open connection ends only by the idle limit
        const auto calls = Calls();
        std::vector<std::string> writes;
        for (std::size_t i = callsBefore; i < calls.size(); ++i)
            if (calls[i].starts_with("WriteRipData "))
                writes.push_back(calls[i]);
        ASSERT_EQ(writes.size(), 9u);
        for (const auto& write : writes)
            EXPECT_TRUE(write.starts_with("WriteRipData 32 ")) << write;
        std::string lastLine;
        for (const char byte : data.substr(8 * 32)) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
            lastLine += hex;
        }
        // The ninth write is the 16 bytes that arrived, as hex, then 16 zero bytes, 32 '0' digits.
        EXPECT_EQ(writes.back(), "WriteRipData 32 " + lastLine + std::string(32, '0'));
        EXPECT_EQ(calls.back(), "EndRipData");
        const auto job = recorder.Job(std::size_t(ends));
        ASSERT_TRUE(job);
        ASSERT_TRUE(WaitFor([&] { return job->HasEnded(); }));
        EXPECT_EQ(job->Status(), CPrintJob::kFailed);
        EXPECT_EQ(job->Failure(), c.reason);
        // Progress follows the bytes received: 272 of 10 * 32 = 320 is 85 percent, though 9 lines
        // were written.
        EXPECT_EQ(job->Progress(), 85);
        EXPECT_EQ(job->LinesPrinted(), 9);
    }
}

TEST_F(ServerTest, HostileHeadersAreRefusedAndTheServerKeepsServing) {
    // Each must be dropped before it reaches the driver; 0x80000000 bytes a line times 2 planes is
    // 2^32, which needs 64 bits.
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
    // One InitPrinter means none of the hostile connections opened the printer, and the good
    // client still printed after them.
    EXPECT_EQ(Count("InitPrinter"), 1);
    EXPECT_EQ(RasterCalls(), (std::vector<std::string>{"WriteRipData 1 07", "EndRipData"}));
}

TEST_F(ServerTest, AHeaderThatDoesNotArriveInTimeFreesTheServerForTheNextClient) {
    // With a 1-second header limit the stalled client holds the server only until it is dropped,
    // and the next client must then be served within 4 s.
    CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetHeaderTimeout", 1);
    const std::string header = HeaderBytes(1, 1, 8, 1);
    // A silent connection, and one whose header trickles in a byte every 300 ms (14 s in all).
    for (const std::string& trickle : {std::string(), header}) {
        SCOPED_TRACE(trickle.size());
        const int ends = Count("EndRipData");
        Client stalled(server->Port());
        // An empty string makes the silent case; either way only the header limit frees the server
        // within the 4 s wait.
        stalled.Trickle(trickle, 300ms);
        Client next(server->Port());
        next.Send(header + "\x05");
        next.Close();
        ASSERT_TRUE(WaitForEnds(ends + 1, 4s));
        EXPECT_EQ(Count("InitPrinter"), ends + 1) << "the stalled client never started a job";
    }
}

TEST_F(ServerTest, AClientThatTricklesBytesIsDroppedWhenNoLineCompletesInTime) {
    CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetIdleTimeout", 1);
    Client client(server->Port());
    client.Send(HeaderBytes(8, 3, 64, 1));
    client.Trickle(std::string(24, '\x01'), 300ms); // a line every 2.4 s, each byte well within the limit
    ASSERT_TRUE(WaitForEnds(1, 4s)) << "every byte restarted the clock";
    const auto calls = RasterCalls();
    // One write before EndRipData: the connection was dropped during the first of the three lines.
    ASSERT_EQ(calls.size(), 2u);
    // Only part of the first line had arrived: it went out whole, its missing tail blank.
    EXPECT_TRUE(calls[0].starts_with("WriteRipData 8 01") && calls[0].ends_with("00")) << calls[0];
    EXPECT_EQ(calls[1], "EndRipData");
}

TEST_F(ServerTest, ALimitOfZeroIsOff) {
    for (const char* off : {"NetHeaderTimeout", "NetIdleTimeout"}) {
        SCOPED_TRACE(off);
        // Both limits go to 1 second, then the one under test to 0, so each round checks one limit
        // with the other still on.
        CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetHeaderTimeout", 1);
        CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetIdleTimeout", 1);
        CIniFile::WriteInt(dir / "Inkora.ini", "setting", off, 0);
        const bool headerOff = std::string(off) == "NetHeaderTimeout";
        const int ends = Count("EndRipData");
        Client client(server->Port());
        if (!headerOff)
            client.Send(HeaderBytes(1, 1, 8, 1));
        std::this_thread::sleep_for(1500ms); // beyond the limit that is off
        client.Send((headerOff ? HeaderBytes(1, 1, 8, 1) : std::string()) + "\x0c");
        client.Close();
        ASSERT_TRUE(WaitForEnds(ends + 1));
        // The call before EndRipData carries the byte sent after the wait.
        EXPECT_EQ(Calls().at(Calls().size() - 2), "WriteRipData 1 0c");
    }
}

TEST_F(ServerTest, APauseLongerThanTheIdleLimitKeepsTheJob) {
    CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetIdleTimeout", 1);
    Client client(server->Port());
    // Two one-byte lines; only the first is sent before the pause.
    client.Send(HeaderBytes(1, 2, 8, 1) + "\x01");
    ASSERT_TRUE(WaitFor([&] { return Count("WriteRipData") == 1; }));
    const auto job = recorder.Job(0);
    job->Pause();
    ASSERT_TRUE(WaitFor([&] { return job->Status() == CPrintJob::kPaused; }));
    std::this_thread::sleep_for(1500ms);
    // Sent 1.5 s after the pause began, beyond the 1-second idle limit, yet the job goes on to
    // print the second line.
    client.Send("\x02");
    job->Resume();
    client.Close();
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(RasterCalls(), (std::vector<std::string>{"WriteRipData 1 01", "PausePrint", "ResumePrint",
                                                       "WriteRipData 1 02", "EndRipData"}));
}

// The idle clock does not run while a job is paused: after a pause longer than the limit, a client that sends
// its next line soon after the resume (but long after the pause began) is still printed to the end.
TEST_F(ServerTest, AClientSendingSoonAfterALongPauseIsPrintedToTheEnd) {
    CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetIdleTimeout", 2);
    Client client(server->Port());
    client.Send(HeaderBytes(1, 2, 8, 1) + "\x01");
    ASSERT_TRUE(WaitFor([&] { return Count("WriteRipData") == 1; }));
    const auto job = recorder.Job(0);
    job->Pause();
    ASSERT_TRUE(WaitFor([&] { return job->Status() == CPrintJob::kPaused; }));
    // 2.5 s paused plus 0.5 s after the resume is 3 s, beyond the 2-second limit, so the job
    // prints to the end only if paused time is not counted.
    std::this_thread::sleep_for(2500ms);
    job->Resume();
    ASSERT_TRUE(WaitFor([&] { return Count("ResumePrint") == 1; }));
    std::this_thread::sleep_for(500ms); // well within the limit since the resume
    client.Send("\x02");
    client.Close();
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(RasterCalls(), (std::vector<std::string>{"WriteRipData 1 01", "PausePrint", "ResumePrint",
                                                       "WriteRipData 1 02", "EndRipData"}));
    ASSERT_TRUE(WaitFor([&] { return job->HasEnded(); }));
    EXPECT_EQ(job->Outcome(), JobOutcome::Printed);
}

// A burst of clients connecting while a job prints waits in the listen backlog; none is refused.
TEST_F(ServerTest, AThousandSimultaneousClientsAreAllPrinted) {
    constexpr int kClients = 1000;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // 1000 client sockets plus 64 of room for other descriptors; the soft limit is raised as far
    // as the hard limit allows, or the test is skipped.
    const rlim_t needed = kClients + 64;
    if (files.rlim_cur < needed) {
        if (files.rlim_max < needed)
            GTEST_SKIP() << "the open-file limit " << files.rlim_max << " is below " << needed;
        rlimit raised = files;
        raised.rlim_cur = needed;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    ASSERT_TRUE(lock.Acquire()); // the first client's job waits, so the others pile up behind it
    std::vector<int> clients;
    const sockaddr_in address = Loopback(server->Port());
    for (int i = 0; i < kClients; ++i) {
        // Non-blocking connects let all 1000 handshakes start at once; EINPROGRESS means one is
        // still completing.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        clients.push_back(fd);
        const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(r == 0 || errno == EINPROGRESS) << std::strerror(errno);
    }
    // Every handshake completes while the printer is still taken: each client sits in the backlog.
    int connected = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (const int fd : clients) {
        pollfd p{fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int error = 0;
        socklen_t length = sizeof error;
        // A socket that turns writable within the shared 5-second deadline with SO_ERROR 0 has
        // connected; the remaining time is clamped at 0 so a late socket is polled without
        // waiting.
        if (::poll(&p, 1, int(std::max(left.count(), 0L))) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            ++connected;
    }
    EXPECT_EQ(connected, kClients);
    const std::string job = HeaderBytes(1, 1, 8, 1) + "\x01";
    int sent = 0;
    for (const int fd : clients) {
        ::fcntl(fd, F_SETFL, 0);
        sent += ::send(fd, job.data(), job.size(), MSG_NOSIGNAL) == ssize_t(job.size()) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(sent, kClients);
    lock.Release();
    // The 60-second limit covers 1000 jobs printed one after another once the lock is released.
    EXPECT_TRUE(WaitForEnds(kClients, 60s)) << Count("EndRipData") << " of " << kClients << " printed";
    EXPECT_EQ(Count("WriteRipData"), kClients);
    ::setrlimit(RLIMIT_NOFILE, &files);
}

TEST_F(ServerTest, AWaitingClientPrintsAfterThePrinterIsFreeWithoutItsIdleClockRunning) {
    CIniFile::WriteInt(dir / "Inkora.ini", "setting", "NetIdleTimeout", 1);
    ASSERT_TRUE(lock.Acquire());
    Client client(server->Port());
    client.Send(HeaderBytes(1, 2, 8, 1));
    // A job exists once its header has arrived, though the printer is still held.
    ASSERT_TRUE(WaitFor([&] { return recorder.Job(0) != nullptr; }));
    std::this_thread::sleep_for(1500ms); // longer than the idle limit, while the printer is taken
    EXPECT_EQ(Count("InitPrinter"), 0);
    // Still waiting, not failed, 1.5 s in with a 1-second idle limit.
    EXPECT_EQ(recorder.Job(0)->Status(), CPrintJob::kWaiting);
    lock.Release();
    ASSERT_TRUE(WaitFor([&] { return Count("StartPrint") == 1; }));
    // The lines come only after printing has started, by which time 1.5 s have passed since the
    // header.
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
    // After 200 ms the second client's job still has not opened the printer.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Count("InitPrinter"), 1);
    first.Send("\x02");
    first.Close();
    ASSERT_TRUE(WaitForEnds(2));
    const auto names = RecordingDriver::CallNames(dir.Path(), "printer");
    // Both jobs in full, the second only after the first's EndRipData.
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
    // Cancelling a paused job aborts it on the driver and still ends the raster with EndRipData,
    // with no ResumePrint between.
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
    // Stop returns only after the job in progress is aborted, since the calls are checked without
    // waiting.
    server->Stop();
    EXPECT_EQ(RasterCalls(), (std::vector<std::string>{"WriteRipData 1 01", "AbortPrint", "EndRipData"}));
    EXPECT_EQ(recorder.Job(0)->Status(), CPrintJob::kCancelled);
}

TEST_F(ServerTest, WithoutItsDriverLibraryANetworkJobFailsWithThatReason) {
    // A driver path that does not exist; opening and starting still succeed, and the failure shows
    // only on the job.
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
    // Empty paths and no observer suffice when only OpenServer is called.
    CServer first("", "", "", nullptr, state, nullptr, lock);
    std::string error;
    ASSERT_TRUE(first.OpenServer(0, error));
    CServer second("", "", "", nullptr, state, nullptr, lock);
    // Binding the port the first server holds must fail with a message naming bind().
    EXPECT_FALSE(second.OpenServer(first.Port(), error));
    EXPECT_NE(error.find("bind() failed"), std::string::npos) << error;
}

} // namespace
} // namespace inkora
