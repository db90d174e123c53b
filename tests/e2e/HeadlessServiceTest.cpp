// Starts the real `inkora --headless` in a temporary program folder whose printer and cutter are the
// recording driver, and checks what reached them through the hot folder and over TCP.
#include "InkoraProcess.h"
#include "StagedProgramFolder.h"
#include "engine/RipHeader.h"
#include "history/JobHistory.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <random>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace inkora {
namespace {

using test::FreePort;
using test::InkoraProcess;
using test::ReadFile;
using test::RecordingDriver;
using test::WaitFor;
using test::WriteFile;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        std::this_thread::sleep_for(50ms);
    }
    ::close(fd);
    return -1;
}

std::string Job(std::uint32_t byteperline, const std::vector<std::string>& lines, std::int32_t color) {
    RipHeader h;
    h.byteperline = byteperline;
    h.height = std::uint32_t(lines.size());
    h.width = byteperline * 8;
    h.xdpi = h.ydpi = 360; // a file with a resolution of 0 is not a print file
    h.color = color;
    std::string bytes(RipHeader::kSize, '\0');
    h.ToBytes(reinterpret_cast<unsigned char*>(bytes.data()));
    for (const auto& line : lines)
        bytes += line;
    return bytes;
}

class HeadlessServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingDriver::Install(work, "VirtualPrinter");
        RecordingDriver::Install(work, "KWTCut");
        port = FreePort();
    }
    std::unique_ptr<InkoraProcess> Start(const std::vector<std::string>& extra, const std::string& out,
                                         const std::string& err) {
        std::vector<std::string> args{"--headless", "--app-dir", app.Path(), "--port", std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<InkoraProcess>(args, out, err);
    }
    int Count(const std::string& call) {
        const auto names = RecordingDriver::CallNames(work, "VirtualPrinter");
        return int(std::count(names.begin(), names.end(), call));
    }

    test::StagedProgramFolder app;
    std::string work = app.Work();
    int port = 0;
};

TEST_F(HeadlessServiceTest, PrintsHotFolderAndNetworkJobsAndStopsCleanlyOnSigterm) {
    const std::string out = app / "out.txt";
    const auto service = Start({"--copies", "2"}, out, app / "err.txt");
    ASSERT_GT(service->Pid(), 0);
    // A file written elsewhere and renamed in, the way RIPs finish their files.
    WriteFile(app / "drop.tmp", Job(1, {"\x01", "\x02"}, 1));
    const int client = Connect(port);
    ASSERT_GE(client, 0);
    // Its name holds a terminal escape, which the status line must not pass on raw.
    const std::string name = "drop\x1b[2J.prn";
    fs::rename(app / "drop.tmp", work + "/HotFolder/" + name);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(work + "/HotFolder/Finished/" + name); }, 10s));

    const std::string network = Job(2, {std::string("\x0a\x0b", 2)}, 1) + "IN" + "cut!";
    ASSERT_EQ(::send(client, network.data(), network.size(), 0), ssize_t(network.size()));
    ::close(client);
    ASSERT_TRUE(WaitFor([&] { return Count("EndRipData") == 2; }, 10s));

    const auto calls = RecordingDriver::Calls(work, "VirtualPrinter");
    // The hot-folder job: two copies in one run (StartPrint height 4); then the network job.
    EXPECT_EQ(calls[1].substr(0, 26), "StartPrint 0 360 360 1 4 8");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "WriteRipData 2 0a0b"), calls.end());
    EXPECT_EQ(RecordingDriver::Calls(work, "KWTCut"),
              (std::vector<std::string>{"WritePrnData 4 63757421", "WritePrnData 0"}));

    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(10s), 0);
    const std::string lines = ReadFile(out);
    EXPECT_NE(lines.find("drop\\x1b[2J.prn\tPrinted\tcopy 2\t100%"), std::string::npos) << lines;
    EXPECT_EQ(lines.find('\x1b'), std::string::npos) << lines;
    EXPECT_NE(lines.find("网络接口打印任务\tPrinted"), std::string::npos) << lines;
}

// Each line says how the job ended: a client that closes mid-job fails with the reason, a job that a stop
// cuts short is cancelled; neither is reported as printed.
TEST_F(HeadlessServiceTest, AJobThatDidNotPrintSaysSoOnItsLine) {
    const std::string out = app / "out.txt";
    const auto service = Start({}, out, app / "err.txt");
    const std::string header = Job(1, {"\x01", "\x02", "\x03", "\x04"}, 1).substr(0, RipHeader::kSize);

    const int closing = Connect(port);
    ASSERT_GE(closing, 0);
    ASSERT_EQ(::send(closing, (header + "\x01").data(), header.size() + 1, 0), ssize_t(header.size() + 1));
    ::close(closing);
    ASSERT_TRUE(WaitFor([&] { return Count("EndRipData") == 1; }, 10s));

    const int stopped = Connect(port);
    ASSERT_GE(stopped, 0);
    ASSERT_EQ(::send(stopped, (header + "\x01").data(), header.size() + 1, 0), ssize_t(header.size() + 1));
    ASSERT_TRUE(WaitFor([&] { return Count("WriteRipData") == 2; }, 10s));
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(10s), 0);
    ::close(stopped);

    const std::string lines = ReadFile(out);
    EXPECT_NE(
        lines.find("网络接口打印任务\tFailed: the network client closed before all of its data had arrived\t"
                   "copy 1\t25%"),
        std::string::npos)
        << lines;
    EXPECT_NE(lines.find("网络接口打印任务\tCancelled\tcopy 1\t25%"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Printed"), std::string::npos) << lines;
}

TEST_F(HeadlessServiceTest, ASecondInstanceNamesTheHolderAndAnOccupiedPortIsAnError) {
    const auto service = Start({}, app / "out.txt", app / "err.txt");
    ASSERT_GE(Connect(port), 0); // serving
    EXPECT_EQ(Start({}, app / "out2.txt", app / "err2.txt")->Wait(10s), 1);
    EXPECT_NE(ReadFile(app / "err2.txt").find(std::to_string(service->Pid())), std::string::npos);

    service->Signal(SIGINT);
    EXPECT_EQ(service->Wait(10s), 0);

    // The port is still taken by a listener of ours: the service must say so and end with 1.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1; // the earlier connection may linger in TIME_WAIT
    ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    EXPECT_EQ(Start({}, app / "out3.txt", app / "err3.txt")->Wait(10s), 1);
    EXPECT_NE(ReadFile(app / "err3.txt").find("bind() failed"), std::string::npos);
    ::close(blocker);
}

// The paths of the jobs whose line says they printed, with how often.
std::map<std::string, int> PrintedLines(const std::string& out) {
    std::map<std::string, int> printed;
    std::istringstream lines(ReadFile(out));
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos && line.compare(tab, 9, "\tPrinted\t") == 0)
            ++printed[line.substr(0, tab)];
    }
    return printed;
}

// The names of the files in a folder.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// Killed at random moments while hot-folder files and network jobs keep coming, the service has never
// reported a job as printed (on its line, or by moving its file to Finished/) whose printed record the
// history lacks when it is opened again, as the next start does.
TEST_F(HeadlessServiceTest, AKilledServiceHasRecordedEveryEndItReported) {
    const std::string hotFolder = work + "/HotFolder/";
    std::atomic<bool> done{false};
    std::thread files([&] {
        for (int n = 0; !done; ++n) {
            WriteFile(app / "drop.tmp", Job(1, {"\x01", "\x02"}, 1));
            fs::rename(app / "drop.tmp", hotFolder + "job" + std::to_string(n) + ".prn");
            // A few files waiting at a time keeps the service printing without flooding the folder.
            while (!done && FilesIn(hotFolder).size() > 8)
                std::this_thread::sleep_for(2ms);
        }
    });
    std::thread network([&] {
        const std::string job = Job(1, {"\x03", "\x04"}, 1);
        while (!done) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(std::uint16_t(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                ::send(fd, job.data(), job.size(), MSG_NOSIGNAL);
            ::close(fd);
            std::this_thread::sleep_for(5ms);
        }
    });

    std::mt19937 random(std::random_device{}());
    std::size_t reportedInAll = 0;
    for (int kill = 0; kill < 10; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const auto started = std::chrono::system_clock::now();
        const std::set<std::string> finishedBefore = FilesIn(hotFolder + "Finished");
        const std::string out = app / ("out" + std::to_string(kill) + ".txt");
        const auto service = Start({}, out, app / ("err" + std::to_string(kill) + ".txt"));
        ASSERT_TRUE(WaitFor([&] { return !PrintedLines(out).empty(); }, 10s)) << ReadFile(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
        service->Signal(SIGKILL);
        ASSERT_EQ(service->Wait(10s), -1);

        // This run's printed jobs: the ones queued since it started.
        std::map<std::string, int> recorded;
        {
            CJobHistory history(work + "/" + CJobHistory::kFileName, {});
            for (const JobRecord& record : history.Newest(std::nullopt, history.Count()))
                if (record.outcome == JobOutcome::Printed && record.queued >= started)
                    ++recorded[record.name];
        }
        const std::map<std::string, int> reported = PrintedLines(out);
        for (const auto& [path, count] : reported) {
            EXPECT_GE(recorded[path], count) << path << " was reported printed without its record";
            reportedInAll += std::size_t(count);
        }
        for (const std::string& name : FilesIn(hotFolder + "Finished"))
            if (!finishedBefore.contains(name))
                EXPECT_GE(recorded[hotFolder + name], 1)
                    << name << " was moved to Finished without its job's printed record";
    }
    done = true;
    files.join();
    network.join();
    EXPECT_GT(reportedInAll, 100U); // the kills came while jobs kept printing
}

} // namespace
} // namespace inkora
