/*
 * Tests the print controller against a recording driver library that logs each call into the
 * temporary folder, so every test checks both job states and the driver's call log. The fixture
 * builds one controller lazily, from files in that folder, and wires it to a Recorder observer
 * that collects operator messages and every job the controller announces. The printer library
 * path, hot-folder copies and parameter files must all be set before the first Controller() call.
 * Covered behaviour includes queue order, held jobs, pausing, stopping and failure handling,
 * hot-folder copies, sharing the printer with the network server, and splitting a print into a
 * colour run and a white run.
 */
#include "engine/VantorPrinter.h"

#include "PrintFileBuilder.h"
#include "engine/LayoutSettings.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "engine/PrinterLock.h"
#include "engine/PrinterState.h"
#include "engine/Server.h"
#include "shell/IniFile.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace inkora {
namespace {

using test::RecordingDriver;
using test::TempDir;
using test::WaitFor;
using test::WriteFile;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Observer whose recorded jobs and messages may be read from the test thread while the
// controller's threads append to them, so every access goes through one mutex.
class Recorder : public IPrintObserver {
public:
    void OnOperatorMessage(const std::string& text) override {
        std::lock_guard lock(mutex);
        messages.push_back(text);
    }
    // The hook is copied under the lock but called after it is released, because hooks call Job(),
    // which takes the same non-recursive mutex and would deadlock if called while it is held.
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override {
        std::function<void(const std::shared_ptr<CPrintJob>&)> hook;
        {
            std::lock_guard lock(mutex);
            jobs.push_back(job);
            hook = onJobAdded;
        }
        if (hook)
            hook(job);
    }
    std::size_t Messages() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    // Returns nullptr past the end, so tests can poll for a job that has not been announced yet.
    std::shared_ptr<CPrintJob> Job(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < jobs.size() ? jobs[i] : nullptr;
    }

    std::string Message(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < messages.size() ? messages[i] : std::string();
    }
    // Set before the controller starts.
    std::function<void(const std::shared_ptr<CPrintJob>&)> onJobAdded;

private:
    std::mutex mutex;
    std::vector<std::string> messages;
    std::vector<std::shared_ptr<CPrintJob>> jobs;
};

// Members are constructed in declaration order, so dir exists before printerDll installs the
// driver into it. The controller is declared last, so it is destroyed first, before the observer,
// state, layout and lock it was given.
class VantorPrinterTest : public ::testing::Test {
protected:
    // A print file of `lines` one-byte lines with ink, so the driver log tells files apart by height.
    std::string PrintFile(const std::string& name, int lines, const std::string& folder = {}) {
        // The folder is concatenated, not joined, so it must end with a separator, as "hot/" does.
        const std::string path = (folder.empty() ? dir.Path() : folder) + name;
        WriteFile(path, test::PrintFileBytes(1, 8, std::vector<std::string>(std::size_t(lines), "\x01")));
        return path;
    }
    CVantorPrinter& Controller(bool hotFolder = false) {
        // Built only on the first call; later calls return the same controller and ignore
        // hotFolder. The setting library none.so is never created, and an empty hot path means no
        // hot folder.
        if (!controller)
            controller = std::make_unique<CVantorPrinter>(
                CVantorPrinter::Paths{printerDll, dir / "none.so", dir / "tyconfig.ini", dir / "Inkora.ini",
                                      hotFolder ? dir / "hot/" : std::string()},
                &recorder, state, nullptr, layout, lock, [this] { return hotCopies; });
        return *controller;
    }
    int Count(const std::string& call) { return RecordingDriver::CallCount(dir.Path(), "printer", call); }
    std::vector<std::string> StartedHeights() {
        return RecordingDriver::StartedHeights(dir.Path(), "printer");
    }

    TempDir dir;
    std::string printerDll = RecordingDriver::Install(dir.Path(), "printer");
    Recorder recorder;
    CPrinterState state;
    CLayoutSettings layout;
    CPrinterLock lock;
    // The controller reads this through the lambda each time it asks, not once at construction.
    int hotCopies = 1;
    std::unique_ptr<CVantorPrinter> controller;
};

TEST_F(VantorPrinterTest, WaitingJobsPrintInQueueOrderAndAHeldJobIsSkipped) {
    auto& printer = Controller();
    const auto first = printer.Print(PrintFile("first.prn", 2), 1);
    const auto held = printer.Print(PrintFile("held.prn", 5), 1);
    const auto second = printer.Print(PrintFile("second.prn", 3), 1);
    // Cancelling a job that has not started holds it rather than ending it.
    printer.CancelJob(held);
    EXPECT_EQ(held->Status(), CPrintJob::kHeld);
    printer.Start();
    ASSERT_TRUE(WaitFor([&] { return second->Status() == CPrintJob::kFinished; }));
    EXPECT_EQ(first->Status(), CPrintJob::kFinished);
    EXPECT_EQ(held->Status(), CPrintJob::kHeld);
    // Heights 2 and 3 show that only the first and third files reached the driver, in queue order.
    EXPECT_EQ(StartedHeights(), (std::vector<std::string>{"2", "3"}));
}

TEST_F(VantorPrinterTest, StoppingWaitsForTheRunningJobToEnd) {
    // Reinstalls the driver with a 20 ms delay per line, so a 20-line job is still running when
    // Stop is called.
    RecordingDriver::Install(dir.Path(), "printer", {{"WriteDelayMs", "20"}});
    auto& printer = Controller();
    const auto job = printer.Print(PrintFile("long.prn", 20), 1);
    printer.Start();
    ASSERT_TRUE(WaitFor([&] { return Count("WriteRipData") >= 1; }));
    // Stop returns only after the job has ended: all 20 lines are written and the run is closed
    // exactly once.
    printer.Stop();
    EXPECT_EQ(job->Status(), CPrintJob::kFinished);
    EXPECT_EQ(Count("WriteRipData"), 20);
    EXPECT_EQ(Count("EndRipData"), 1);
}

TEST_F(VantorPrinterTest, PauseTogglesAndResumeActsOnlyOnAPausedJob) {
    RecordingDriver::Install(dir.Path(), "printer", {{"WriteDelayMs", "20"}});
    auto& printer = Controller();
    // At 20 ms a line, 200 lines give about four seconds, which is enough time to pause and
    // resume.
    const auto job = printer.Print(PrintFile("long.prn", 200), 1);
    printer.Start();
    ASSERT_TRUE(WaitFor([&] { return job->Status() == CPrintJob::kPrinting; }));
    printer.ResumeJob(job); // printing: nothing happens
    // TogglePause returns false when it pauses the job and true when it resumes it.
    EXPECT_FALSE(printer.TogglePause(job));
    ASSERT_TRUE(WaitFor([&] { return job->Status() == CPrintJob::kPaused; }));
    EXPECT_TRUE(printer.TogglePause(job));
    ASSERT_TRUE(WaitFor([&] { return job->Status() == CPrintJob::kPrinting; }));
    // Cancelling by queue index while the job is printing cancels it and aborts the driver, unlike
    // the hold seen for a waiting job.
    printer.CancelJob(0);
    ASSERT_TRUE(WaitFor([&] { return job->Status() == CPrintJob::kCancelled; }));
    EXPECT_EQ(Count("AbortPrint"), 1);
}

TEST_F(VantorPrinterTest, RemoveListAndSteerByIndexAndName) {
    auto& printer = Controller();
    // None of these files is created; queuing and removal do not need them.
    for (const char* name : {"a.prn", "b.prn", "c.prn"})
        printer.Print(dir / name, 1);
    EXPECT_TRUE(printer.RemoveJob(-1));
    EXPECT_FALSE(printer.RemoveJob(3));
    EXPECT_TRUE(printer.RemoveJob(1));
    EXPECT_TRUE(printer.RemoveJob(dir / "c.prn"));
    std::vector<std::string> paths{"stale"};
    // ListJobs replaces the vector's contents rather than appending to them, and returns the
    // number of jobs.
    EXPECT_EQ(printer.ListJobs(paths), 1);
    EXPECT_EQ(paths, std::vector<std::string>{dir / "a.prn"});
    EXPECT_EQ(printer.CancelJob(7), 0); // outside the queue: nothing
    printer.CancelJob(dir / "a.prn");
    EXPECT_EQ(printer.Jobs()[0]->Status(), CPrintJob::kHeld);
    EXPECT_EQ(printer.Jobs()[0]->Owner(), &printer);
    EXPECT_EQ(printer.SettingDialog(nullptr), 0); // no setting library
}

TEST_F(VantorPrinterTest, AWaitingJobThatCannotStartBacksOffAndIsReportedOnce) {
    printerDll = dir / "missing.so";
    auto& printer = Controller();
    const auto job = printer.Print(PrintFile("a.prn", 2), 1);
    printer.Start();
    ASSERT_TRUE(WaitFor([&] { return recorder.Messages() >= 1; }));
    std::this_thread::sleep_for(2500ms); // two retries fall in this time
    // Only one message despite the retries, and the job stays waiting instead of failing.
    EXPECT_EQ(recorder.Messages(), 1u);
    EXPECT_EQ(job->Status(), CPrintJob::kWaiting);
}

// A queued job (the Print command, or a job printed again) whose file was deleted before its turn ends
// failed when its turn comes, saying why, and leaves the queue; it does not wait for a file that is not
// coming, and the next job prints.
TEST_F(VantorPrinterTest, AQueuedJobWhoseFileIsGoneFailsWhenItsTurnComes) {
    auto& printer = Controller();
    const std::string path = PrintFile("gone.prn", 2);
    const auto gone = printer.Print(path, 1);
    const auto next = printer.Print(PrintFile("next.prn", 3), 1);
    fs::remove(path);
    printer.Start();
    // The status string is printed if the wait times out, to show where the job stopped.
    ASSERT_TRUE(WaitFor([&] { return gone->HasEnded() && next->HasEnded(); })) << gone->GetStatusString();
    EXPECT_EQ(gone->Outcome(), JobOutcome::Failed);
    EXPECT_EQ(gone->Failure(), FailureReason::FileGone);
    EXPECT_EQ(gone->GetReasonString(), "the file no longer exists");
    EXPECT_EQ(next->Outcome(), JobOutcome::Printed);
    // Only height 3 reached the driver, and both jobs have left the queue.
    EXPECT_EQ(StartedHeights(), std::vector<std::string>{"3"});
    EXPECT_TRUE(printer.Jobs().empty());
}

TEST_F(VantorPrinterTest, AHotFolderFileWhoseLibraryIsMissingStaysAndItsJobFails) {
    printerDll = dir / "missing.so";
    const std::string file = PrintFile("x.prn", 2, dir / "hot/");
    auto& printer = Controller(true);
    printer.Start();
    // With no hot-folder file yet, Job(0) is the job made for the hot-folder file.
    ASSERT_TRUE(WaitFor([&] { return recorder.Job(0) && recorder.Job(0)->Status() == CPrintJob::kFailed; }));
    std::this_thread::sleep_for(2500ms); // the retry after the back-off fails again, quietly
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(dir / "hot/Finished"));
    EXPECT_EQ(recorder.Messages(), 1u);
    EXPECT_EQ(recorder.Job(1), nullptr) << "the retry reuses the job";
}

TEST_F(VantorPrinterTest, AFileThatIsNotAPrintFileFailsWithItsReasonAndIsNotTriedAgain) {
    // 47 bytes, one short of the 48-byte header.
    const std::string shortFile(47, '\1');
    WriteFile(dir / "short.prn", shortFile);
    WriteFile(dir / "hot/short.prn", shortFile);
    auto& printer = Controller(true);
    // The queued job is announced as Job(0) and the hot-folder file's job as Job(1).
    const auto queued = printer.Print(dir / "short.prn", 1);
    printer.Start();
    ASSERT_TRUE(
        WaitFor([&] { return queued->HasEnded() && recorder.Job(1) && recorder.Job(1)->HasEnded(); }));
    std::this_thread::sleep_for(2500ms); // a back-off retry would fall in this time
    for (const auto& job : {queued, recorder.Job(1)}) {
        EXPECT_EQ(job->Outcome(), JobOutcome::Failed);
        EXPECT_EQ(job->Failure(), FailureReason::NotAPrintFile);
        EXPECT_EQ(job->GetReasonString(), "not a print file: shorter than its 48-byte header")
            << "the job's reason names the rule, as the operator's message does";
    }
    EXPECT_EQ(recorder.Job(2), nullptr) << "neither file is tried again";
    EXPECT_EQ(recorder.Messages(), 2u);
    // The driver is never started for either file.
    EXPECT_EQ(Count("InitPrinter"), 0);
    EXPECT_TRUE(fs::exists(dir / "hot/Error/short.prn")) << "the hot folder sets it aside";
    EXPECT_FALSE(fs::exists(dir / "hot/short.prn"));
    EXPECT_FALSE(fs::exists(dir / "hot/Finished"));
}

TEST_F(VantorPrinterTest, AHotFolderJobPrintsAllItsCopiesInOneDriverRun) {
    hotCopies = 3;
    PrintFile("x.prn", 2, dir / "hot/");
    auto& printer = Controller(true);
    printer.Start();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "hot/Finished/x.prn"); }));
    EXPECT_EQ(Count("InitPrinter"), 1);
    // The two-line file printed three times in one run gives a height of 2 × 3 = 6.
    EXPECT_EQ(StartedHeights(), std::vector<std::string>{"6"});
    EXPECT_EQ(recorder.Job(0)->Copies(), 3);
}

TEST_F(VantorPrinterTest, AQueueJobWaitsWhileTheServerPrints) {
    // The server shares the fixture's state and printer lock, which is how the queue job comes to
    // wait for it.
    CServer server(printerDll, "", dir / "Inkora.ini", nullptr, state, nullptr, lock);
    std::string error;
    // Port 0 lets the system choose a free port, and Port() reports which one it chose.
    ASSERT_TRUE(server.OpenServer(0, error)) << error;
    server.Start();
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string network = test::PrintFileBytes(1, 8, {"\x05", "\x06"});
    network.replace(28, 4, std::string("\x01\0\0\0", 4)); // one plane: the network takes color as sent
    // All but the last byte is sent, so the network job stays in progress after its first line is
    // written.
    ASSERT_EQ(::send(client, network.data(), network.size() - 1, 0), ssize_t(network.size() - 1));
    ASSERT_TRUE(WaitFor([&] { return Count("WriteRipData") == 1; }));

    auto& printer = Controller();
    const auto job = printer.Print(PrintFile("a.prn", 4), 1);
    printer.Start();
    std::this_thread::sleep_for(300ms);
    // The queue job is still waiting, and the only run started so far is the server's.
    EXPECT_EQ(job->Status(), CPrintJob::kWaiting);
    EXPECT_EQ(Count("InitPrinter"), 1);
    ASSERT_EQ(::send(client, network.data() + network.size() - 1, 1, 0), 1);
    ::close(client);
    ASSERT_TRUE(WaitFor([&] { return job->Status() == CPrintJob::kFinished; }));
    // The network job ended before the queue job began.
    const auto names = RecordingDriver::CallNames(dir.Path(), "printer");
    const auto firstEnd = std::find(names.begin(), names.end(), "EndRipData");
    // Exactly one InitPrinter comes before the first EndRipData, so the two runs did not overlap.
    EXPECT_EQ(std::count(names.begin(), firstEnd, "InitPrinter"), 1);
    EXPECT_EQ(StartedHeights(), (std::vector<std::string>{"2", "4"}));
}

// Eight planes of one byte: planes 0 to 5 colour, 6 and 7 white.
const std::string kEightPlanes("\x11\x22\x33\x44\x55\x66\x77\x88", 8);

class VantorPrinterWhitePassTest : public VantorPrinterTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // Written before any controller exists, so the first run already reads these values.
        CIniFile::WriteStrings(dir / "tyconfig.ini", "UV",
                               {{"nWhiteMode", "1"}, {"nu", "1"}, {"Count", "0"}});
        hotCopies = 2;
    }
    bool HotFolder() const { return GetParam(); }
    // The lines the driver received, and where each run began.
    std::vector<std::string> Received() {
        std::vector<std::string> received;
        // Keeps the last space-separated field of each line-write call and marks each run start
        // with "|".
        for (const auto& call : RecordingDriver::Calls(dir.Path(), "printer"))
            if (call.starts_with("WriteRipData"))
                received.push_back(call.substr(call.rfind(' ') + 1));
            else if (call.starts_with("InitPrinter"))
                received.push_back("|");
        return received;
    }
};

TEST_P(VantorPrinterWhitePassTest, TheWhitePassPrintsNextFromTheSameFileAndTheNextFileInColour) {
    bool presentDuringWhitePass = false;
    // Job(1) is the second job announced: the white run of the first file.
    recorder.onJobAdded = [&](const std::shared_ptr<CPrintJob>& job) {
        if (recorder.Job(1) == job) // the white pass of the first file
            presentDuringWhitePass = fs::exists(job->Path());
    };
    const std::string a = HotFolder() ? dir / "hot/a.prn" : dir / "a.prn";
    const std::string b = HotFolder() ? dir / "hot/b.prn" : dir / "b.prn";
    if (HotFolder()) {
        fs::create_directories(dir / "hot");
    } else {
        WriteFile(a, test::PrintFileBytes(1, 8, {kEightPlanes}));
        WriteFile(b, test::PrintFileBytes(1, 8, {kEightPlanes}));
    }
    auto& printer = Controller(HotFolder());
    printer.Start();
    const auto print = [&](const std::string& path) {
        const int before = Count("EndRipData");
        if (HotFolder()) {
            // The file is written elsewhere and renamed into place, so it appears in the hot
            // folder complete.
            WriteFile(dir / "incoming", test::PrintFileBytes(1, 8, {kEightPlanes}));
            fs::rename(dir / "incoming", path);
        } else {
            printer.Print(path, 2);
        }
        // Each file adds two runs, colour then white, and the queue must be empty again before the
        // next file.
        ASSERT_TRUE(WaitFor([&] { return Count("EndRipData") == before + 2 && printer.Jobs().empty(); }));
    };
    print(a);
    print(b);
    // From the planes 11 22 33 44 55 66 77 88, the colour run keeps 11 to 66 with 77 and 88
    // zeroed, and the white run keeps only 77 and 88. Each run holds two lines because two copies
    // were printed.
    const std::string colour = "1122334455660000", white = "0000000000007788";
    EXPECT_EQ(Received(), (std::vector<std::string>{"|", colour, colour, "|", white, white, "|", colour,
                                                    colour, "|", white, white}));
    EXPECT_TRUE(presentDuringWhitePass);
    ASSERT_TRUE(recorder.Job(3));
    EXPECT_EQ(recorder.Job(1)->Path(), a);
    EXPECT_EQ(recorder.Job(1)->Copies(), 2);
    if (HotFolder()) {
        EXPECT_TRUE(fs::exists(dir / "hot/Finished/a.prn") && fs::exists(dir / "hot/Finished/b.prn"));
    }
    // nu is back at 1 after the white runs.
    EXPECT_EQ(CIniFile::ReadInt(dir / "tyconfig.ini", "UV", "nu", -1), 1);
    EXPECT_EQ(recorder.Messages(), 0u);
}

TEST_P(VantorPrinterWhitePassTest, AFileRemovedBetweenThePassesWithdrawsTheWhitePassOnce) {
    recorder.onJobAdded = [&](const std::shared_ptr<CPrintJob>& job) {
        // Deleting the file when its white-run job is announced makes that run fail before it
        // starts.
        if (recorder.Job(1) == job)
            fs::remove(job->Path());
    };
    const std::string a = HotFolder() ? dir / "hot/a.prn" : dir / "a.prn";
    auto& printer = Controller(HotFolder());
    if (HotFolder())
        fs::create_directories(dir / "hot");
    WriteFile(dir / "incoming", test::PrintFileBytes(1, 8, {kEightPlanes}));
    fs::rename(dir / "incoming", a);
    if (!HotFolder())
        printer.Print(a, 1);
    printer.Start();
    // Waits for one message and an empty queue.
    ASSERT_TRUE(WaitFor([&] { return recorder.Messages() == 1 && printer.Jobs().empty(); }));
    std::this_thread::sleep_for(300ms); // nothing is queued again
    // Only the colour run reached the driver, and no further job was announced.
    EXPECT_EQ(Count("InitPrinter"), 1);
    EXPECT_EQ(recorder.Messages(), 1u);
    EXPECT_NE(recorder.Message(0).find(a), std::string::npos);
    EXPECT_EQ(recorder.Job(1)->Status(), CPrintJob::kFailed);
    EXPECT_EQ(recorder.Job(2), nullptr);
    // Count and nu still hold their starting values after the withdrawn run.
    EXPECT_EQ(CIniFile::ReadInt(dir / "tyconfig.ini", "UV", "Count", -1), 0);
    EXPECT_EQ(CIniFile::ReadInt(dir / "tyconfig.ini", "UV", "nu", -1), 1);
}

// Files larger than the limit cannot be written, by root too (unlike permissions): the padded parameter
// file cannot be replaced while the driver's small log still grows.
void LimitFileSize(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
}

TEST_P(VantorPrinterWhitePassTest, AnUnwritableParameterFilePrintsOnceWithOneMessage) {
    // The 32 KiB padding is over the 16 KiB limit, so the file cannot be rewritten.
    WriteFile(dir / "tyconfig.ini",
              "; " + std::string(32 * 1024, '-') + "\n[UV]\nnWhiteMode=1\nnu=1\nCount=0\n");
    const std::string a = HotFolder() ? dir / "hot/a.prn" : dir / "a.prn";
    if (HotFolder())
        fs::create_directories(dir / "hot");
    WriteFile(a, test::PrintFileBytes(1, 8, {kEightPlanes}));
    // Runs in the death test's child process, because the file size limit applies to the whole
    // process and cannot be raised again once lowered.
    const auto child = [&] {
        LimitFileSize(16 * 1024);
        auto& printer = Controller(HotFolder());
        if (!HotFolder())
            printer.Print(a, 1);
        printer.Start();
        const bool ended = WaitFor([&] { return recorder.Messages() == 1 && printer.Jobs().empty(); });
        std::this_thread::sleep_for(300ms); // nothing is queued again
        std::fprintf(stderr, "ended %d, runs %d, messages %zu\n", ended, Count("InitPrinter"),
                     recorder.Messages());
        // _Exit skips destructors and exit handlers, so the exit code alone reports the outcome;
        // stderr gives the counts on failure.
        std::_Exit(ended && Count("InitPrinter") == 1 && recorder.Messages() == 1 ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

// Each white-run test runs twice, named Queue and HotFolder after the parameter.
INSTANTIATE_TEST_SUITE_P(QueueAndHotFolder, VantorPrinterWhitePassTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "HotFolder" : "Queue");
                         });

TEST_F(VantorPrinterTest, EndedJobsLeaveTheQueue) {
    auto& printer = Controller();
    const std::string file = PrintFile("a.prn", 1);
    // Ten thousand queued jobs, all printing the same one-line file.
    constexpr int kJobs = 10'000;
    std::vector<std::shared_ptr<CPrintJob>> jobs;
    for (int i = 0; i < kJobs; ++i)
        jobs.push_back(printer.Print(file, 1));
    jobs[1]->Cancel(); // held: it stays, never picked
    EXPECT_EQ(printer.Jobs().size(), std::size_t(kJobs));
    printer.Start();
    // Long timeout for 9,999 driver runs.
    ASSERT_TRUE(WaitFor([&] { return jobs.back()->Status() == CPrintJob::kFinished; }, 600s));
    printer.Stop();
    EXPECT_EQ(printer.Jobs(), std::vector<std::shared_ptr<CPrintJob>>{jobs[1]});
    // Every job but the held one produced exactly one run.
    EXPECT_EQ(Count("EndRipData"), kJobs - 1);
}

} // namespace
} // namespace inkora
