#include "engine/JobProcessor.h"

#include "engine/PrintControlHooks.h"
#include "engine/PrintFileBuilder.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "engine/WhiteInkMode.h"
#include "shell/IniFile.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace inkora {
namespace {

using test::RecordingDriver;
using Outcome = CJobProcessor::Outcome;

// Two lowercase hex digits per byte, high nibble first, e.g. bytes {0x01, 0xA2} give "01a2"; the
// result is only used inside the expected WriteRipData log lines.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The expected driver log line for one record: the call name, the byte count, then the hex dump,
// so A = {1, 2} gives "WriteRipData 2 0102".
std::string Write(const std::string& record) {
    return "WriteRipData " + std::to_string(record.size()) + " " + Hex(record);
}

// Each int is narrowed to a char, so values above 127 such as 0xA1 still yield that single byte.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// Records every status post together with the job's progress and status at that moment, and
// collects operator messages; onStatus lets a test act on the printing thread at a chosen
// progress.
class RecordingObserver : public IPrintObserver {
public:
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) override {
        std::lock_guard lock(mutex);
        // The snapshot is taken now, because the job object keeps changing after the post returns.
        posts.push_back({copy, job->Progress(), job->Status()});
        // Sticky: one post made while the shared printer state reports idle leaves this true for
        // the rest of the test.
        idleWhilePrinting = idleWhilePrinting || (state && state->printerIdle.load());
        // onStatus runs with mutex still held, so a callback may read posts directly but must not
        // lock mutex again.
        if (onStatus)
            onStatus(*job);
    }
    void OnOperatorMessage(const std::string& text) override { messages.push_back(text); }

    struct Post {
        int copy, progress, status;
    };
    std::mutex mutex;
    std::vector<Post> posts;
    std::vector<std::string> messages;
    std::function<void(CPrintJob&)> onStatus;
    // Set by the fixture's SetUp; while it is null, idleWhilePrinting can never become true.
    const CPrinterState* state = nullptr;
    bool idleWhilePrinting = false;
};

// Logs each hook call as a plain string so tests can compare the whole sequence: "start <dll
// path>", then "end commit" or "end".
class RecordingHooks : public IPrintControlHooks {
public:
    void OnJobStart(const std::string& printerDll) override { calls.push_back("start " + printerDll); }
    void OnJobEnd(bool commit) override { calls.push_back(commit ? "end commit" : "end"); }
    std::vector<std::string> calls;
};

class JobProcessorFixture : public testing::Test {
protected:
    void SetUp() override { observer.state = &state; }

    // Adds MaxHexBytes to every script; emplace keeps a value the caller already gave. Returns the
    // installed library's path, which tests expect in messages and hook calls.
    std::string Install(const std::map<std::string, std::string>& script = {},
                        const std::string& library = RecordingDriver::LibraryPath()) {
        auto full = script;
        full.emplace("MaxHexBytes", "4096");
        return RecordingDriver::Install(dir.Path(), "Printer", full, library);
    }
    std::string Param() const { return dir / "tyconfig.ini"; }
    // Always writes job.prn, so a second Job call in the same test replaces the first job's file.
    std::shared_ptr<CPrintJob> Job(const std::string& bytes, int copies = 1) {
        test::WriteFile(dir / "job.prn", bytes);
        return std::make_shared<CPrintJob>(dir / "job.prn", copies);
    }
    // A new processor per call, so only the ini file, driver log, observer, hooks and counters
    // carry over between runs. An empty library selects the installed Printer.so.
    Outcome Run(const std::shared_ptr<CPrintJob>& job, int xCount = 1, int xGap = 0, int yGap = 0,
                const std::string& library = {}) {
        CJobProcessor processor(
            library.empty() ? dir / "Printer.so" : library, Param(), &observer, state, &hooks,
            [this](FailureReason) { ++queueEmptied; },
            [this](const std::shared_ptr<CPrintJob>& first) {
                // The second pass is a separate job object with the first pass's path and copies;
                // betweenPasses runs before it is handed back, so a test can alter the file at
                // exactly that point.
                auto second = std::make_shared<CPrintJob>(first->Path(), first->Copies());
                secondPasses.push_back(second);
                if (betweenPasses)
                    betweenPasses();
                return second;
            });
        // Process takes copies before yGap; the copies come from the job itself.
        const Outcome outcome = processor.Process(job, xCount, xGap, job->Copies(), yGap);
        // Read before the processor goes out of scope at the end of Run.
        lastFault = processor.LastFault();
        return outcome;
    }
    // The driver's log for the "Printer" install, one line per call, in call order.
    std::vector<std::string> Calls() const { return RecordingDriver::Calls(dir.Path(), "Printer"); }

    test::TempDir dir;
    CPrinterState state;
    RecordingObserver observer;
    RecordingHooks hooks;
    int queueEmptied = 0;
    std::vector<std::shared_ptr<CPrintJob>> secondPasses;
    std::function<void()> betweenPasses;
    PrintFileFault lastFault = PrintFileFault::None;
};

// The driver's calls for one file and layout; StartPrint is checked by its header words.
struct LayoutCase {
    const char* name;
    std::uint32_t byteperline;
    std::vector<std::string> lines;
    int copies, xCount, xGap, yGap;
    int whiteMode, whiteCount;
    std::string startPrintWords; // byteperline height width color bit
    std::vector<std::string> expected;
};

class JobProcessorLayoutTest : public JobProcessorFixture, public testing::WithParamInterface<LayoutCase> {};

// Writes the white-ink keys into the ini, builds a file whose width is 8 pixels per plane byte
// (byteperline 2 gives 16), runs it, and checks the two fixed opening calls plus the case's
// remaining calls.
TEST_P(JobProcessorLayoutTest, SendsTheExpectedCalls) {
    const LayoutCase& c = GetParam();
    Install();
    CIniFile::WriteInt(Param(), "UV", "nWhiteMode", c.whiteMode);
    CIniFile::WriteInt(Param(), "UV", "Count", c.whiteCount);
    auto job = Job(test::PrintFileBytes(c.byteperline, c.byteperline * 8, c.lines), c.copies);

    EXPECT_EQ(Run(job, c.xCount, c.xGap, c.yGap), Outcome::Finished);

    const auto calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "InitPrinter 1");
    // signature xdpi ydpi | byteperline height width | fpaperwidth color bit | reserved | argument
    EXPECT_EQ(calls[1], "StartPrint 0 720 600 " + c.startPrintWords + " 7 0 0 0");
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()), c.expected);
    EXPECT_EQ(job->Status(), CPrintJob::kFinished);
    // The shared state must show the printer idle again once the job has finished.
    EXPECT_TRUE(state.printerIdle.load());
}

// In the table below, the StartPrint height is lines times copies without the yGap records: {Z, A,
// Z} twice gives 6, {A} twice with yGap 2 gives 2. All-zero lines become SkipLines that are
// counted up across copies, and trailing ones are dropped. Tiling sends xCount × (byteperline +
// xGap) bytes per plane: 3 × (4 + 2) = 18.
const std::string A = Bytes({1, 2}), B = Bytes({3, 4}), Z = Bytes({0, 0});
const std::string Plane4 = Bytes({0xA1, 0xA2, 0xA3, 0xA4}), Zero4(4, '\0');
// With byteperline 1 each byte is one plane, so nWhiteMode 1 with Count 1 keeps only the 7 and 8
// of planes 6 and 7, while Count 0 keeps the first six.
const std::string Eight = Bytes({1, 2, 3, 4, 5, 6, 7, 8}); // 8 planes of 1 byte

INSTANTIATE_TEST_SUITE_P(
    Cases, JobProcessorLayoutTest,
    testing::Values(
        LayoutCase{"BlankLineBecomesOneSkip",
                   2,
                   {A, Z, B},
                   1,
                   1,
                   0,
                   0,
                   4,
                   0,
                   "2 3 16 0 1 1",
                   {Write(A), "SkipLines 1", Write(B), "EndRipData"}},
        LayoutCase{"TrailingBlanksAreNeverSent",
                   2,
                   {A, Z, Z, Z, Z, Z},
                   1,
                   1,
                   0,
                   0,
                   4,
                   0,
                   "2 6 16 0 1 1",
                   {Write(A), "EndRipData"}},
        LayoutCase{"TilesEachPlaneWithItsGap",
                   4,
                   {Plane4 + Zero4},
                   1,
                   3,
                   2,
                   0,
                   4,
                   0,
                   "18 1 96 0 2 1",
                   {Write(Plane4 + Z + Plane4 + Z + Plane4 + Z + std::string(18, '\0')), "EndRipData"}},
        LayoutCase{"CopiesWithYGapOfZeroRecords",
                   2,
                   {A},
                   2,
                   1,
                   0,
                   2,
                   4,
                   0,
                   "2 2 16 0 1 1",
                   {Write(A), Write(Z), Write(Z), Write(A), Write(Z), Write(Z), "EndRipData"}},
        LayoutCase{"BlankCountIsKeptAcrossCopies",
                   2,
                   {Z, A, Z},
                   2,
                   1,
                   0,
                   0,
                   4,
                   0,
                   "2 6 16 0 1 1",
                   {"SkipLines 1", Write(A), "SkipLines 2", Write(A), "EndRipData"}},
        LayoutCase{"CopiesZeroSendsNoLines", 2, {A}, 0, 1, 0, 0, 4, 0, "2 0 16 0 1 1", {"EndRipData"}},
        LayoutCase{"WhiteCountOneKeepsOnlyPlanes6And7",
                   1,
                   {Eight},
                   1,
                   1,
                   0,
                   0,
                   1,
                   1,
                   "1 1 8 0 8 1",
                   {Write(Bytes({0, 0, 0, 0, 0, 0, 7, 8})), "EndRipData"}},
        LayoutCase{"WhiteCountZeroDropsPlanes6And7AndSkipsWhiteOnlyLines",
                   1,
                   {Eight, Bytes({0, 0, 0, 0, 0, 0, 9, 9}), Eight},
                   1,
                   1,
                   0,
                   0,
                   1,
                   0,
                   "1 3 8 0 8 1",
                   {Write(Bytes({1, 2, 3, 4, 5, 6, 0, 0})), "SkipLines 1",
                    Write(Bytes({1, 2, 3, 4, 5, 6, 0, 0})), "EndRipData"}},
        LayoutCase{"WhiteModeBlanksEveryRepetitionOfAPlane",
                   1,
                   {Eight},
                   1,
                   2,
                   1,
                   0,
                   1,
                   1,
                   "4 1 16 0 8 1",
                   {Write(std::string(24, '\0') + Bytes({7, 0, 7, 0, 8, 0, 8, 0})), "EndRipData"}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// What each white-ink mode leaves in "Count" after a job (no second pass: "nu" is absent).
TEST_F(JobProcessorFixture, EachWhiteModeStoresItsCount) {
    Install();
    // Modes 0 and 2 leave Count 0, mode 3 leaves 1, and mode 1 (and mode 4 in its one case) keeps
    // whatever Count held before.
    struct Case {
        int mode;
        const char* countBefore;
        const char* countAfter;
    } const cases[] = {{0, "1", "0"}, {2, "1", "0"}, {3, "0", "1"}, {1, "0", "0"},
                       {1, "1", "1"}, {1, "5", "5"}, {4, "1", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("nWhiteMode " + std::to_string(c.mode) + ", Count " + c.countBefore);
        // The whole ini is rewritten for every case, so no key from an earlier case, nu included,
        // survives into the next.
        test::WriteFile(Param(),
                        "[UV]\nnWhiteMode=" + std::to_string(c.mode) + "\nCount=" + c.countBefore + "\n");
        EXPECT_EQ(Run(Job(test::PrintFileBytes(1, 8, {Eight}))), Outcome::Finished);
        EXPECT_EQ(CIniFile::ReadString(Param(), "UV", "Count"), c.countAfter);
    }
}

// Without one complete plane set the driver gets InitPrinter, StartPrint and EndRipData at once, however
// many lines the header promises, and the job fails.
TEST_F(JobProcessorFixture, FileWithoutAPlaneSetHoldsNoRasterData) {
    Install();
    // height 2 x byteperline 10 needs 20 data bytes for one plane; 19 give no plane at all.
    std::string shortOfAPlane = test::PrintFileBytes(10, 80, {std::string(10, '\1')}) + std::string(9, '\1');
    auto header = RipHeader::FromBytes(reinterpret_cast<const unsigned char*>(shortOfAPlane.data()));
    header.height = 2;
    header.ToBytes(reinterpret_cast<unsigned char*>(shortOfAPlane.data()));
    // 560 bytes promising 0xFFFFFFFF lines: walking them took minutes.
    std::string tall = test::PrintFileBytes(1, 8, std::vector<std::string>(512, "\1"));
    header = RipHeader::FromBytes(reinterpret_cast<const unsigned char*>(tall.data()));
    header.height = 0xFFFFFFFFu;
    header.ToBytes(reinterpret_cast<unsigned char*>(tall.data()));
    for (const std::string& bytes : {shortOfAPlane, tall}) {
        // Removing the log makes CallNames show only this run's calls.
        std::filesystem::remove(dir / "Printer.log");
        auto job = Job(bytes);
        const auto started = std::chrono::steady_clock::now();
        // yGap 3 is passed as well, and still no record of any kind reaches the driver.
        EXPECT_EQ(Run(job, 1, 0, 3), Outcome::NoRasterData);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(RecordingDriver::CallNames(dir.Path(), "Printer"),
                  (std::vector<std::string>{"InitPrinter", "StartPrint", "EndRipData"}));
        EXPECT_EQ(job->Failure(), FailureReason::NoRasterData);
    }
}

// 300 lines give a new percentage every 3 lines. Each copy posts 0 through 100 once, 101 posts,
// and the finished post follows: 2 × 101 + 1 = 203.
TEST_F(JobProcessorFixture, ProgressIsPostedPerCopyOnlyWhenThePercentageChanges) {
    Install();
    auto job = Job(test::PrintFileBytes(2, 16, std::vector<std::string>(300, A)), 2);
    ASSERT_EQ(Run(job), Outcome::Finished);
    ASSERT_EQ(observer.posts.size(), 2u * 101u + 1u);
    for (int copy = 1; copy <= 2; ++copy) {
        const auto* first = &observer.posts[(copy - 1) * 101];
        EXPECT_EQ(first->copy, copy);
        EXPECT_EQ(first->progress, 0);
        for (int i = 1; i <= 100; ++i) {
            EXPECT_EQ(first[i].copy, copy);
            EXPECT_EQ(first[i].progress, i);
        }
    }
    // Then once more, as printed, with the last copy.
    EXPECT_EQ(observer.posts.back().status, CPrintJob::kFinished);
    EXPECT_EQ(observer.posts.back().copy, 2);
    EXPECT_FALSE(observer.idleWhilePrinting);
}

TEST_F(JobProcessorFixture, DriverFailuresEndOrRefuseTheJobWithItsReason) {
    struct Case {
        std::map<std::string, std::string> script;
        Outcome outcome;
        std::vector<std::string> calls;
        FailureReason reason;
        int emptied;
    };
    // FailWriteAt 2 refuses the second WriteRipData: the job still gets EndRipData, and the queue
    // is not emptied. A refused InitPrinter or StartPrint stops at that call and empties the queue
    // once.
    const Case cases[] = {
        {{{"FailWriteAt", "2"}},
         Outcome::DriverError,
         {"InitPrinter", "StartPrint", "WriteRipData", "WriteRipData", "EndRipData"},
         FailureReason::DriverRefusedLine,
         0},
        {{{"InitPrinter", "0"}}, Outcome::InitRefused, {"InitPrinter"}, FailureReason::InitRefused, 1},
        {{{"StartPrint", "0"}},
         Outcome::StartRefused,
         {"InitPrinter", "StartPrint"},
         FailureReason::StartRefused,
         1},
    };
    for (const auto& c : cases) {
        // Clears the previous case's log and script files before Install writes this case's
        // script.
        std::filesystem::remove(dir / "Printer.log");
        std::filesystem::remove(dir / "Printer.ini");
        queueEmptied = 0;
        observer.posts.clear();
        Install(c.script);
        auto job = Job(test::PrintFileBytes(2, 16, {A, B, A}));
        EXPECT_EQ(Run(job), c.outcome);
        EXPECT_EQ(RecordingDriver::CallNames(dir.Path(), "Printer"), c.calls);
        EXPECT_EQ(job->Status(), CPrintJob::kFailed);
        EXPECT_EQ(job->Outcome(), JobOutcome::Failed);
        EXPECT_EQ(job->Failure(), c.reason);
        EXPECT_EQ(job->GetReasonString(), FailureReasonText(c.reason));
        ASSERT_FALSE(observer.posts.empty());
        EXPECT_EQ(observer.posts.back().status, CPrintJob::kFailed) << "the failure is reported";
        EXPECT_EQ(queueEmptied, c.emptied);
        EXPECT_TRUE(state.printerIdle.load());
    }
}

// The file shrinks under the printing thread (another program rewrites it): the job fails at the next
// look at the file, long before the lines run out, and says so.
TEST_F(JobProcessorFixture, AFileThatShrinksWhileItPrintsFailsTheJob) {
    Install();
    const std::string line(1000, '\x5a');
    auto job = Job(test::PrintFileBytes(1000, 8000, std::vector<std::string>(600, line)));
    observer.onStatus = [this](CPrintJob& printing) {
        if (printing.Progress() == 10 && std::filesystem::file_size(dir / "job.prn") > 300 * 1000) {
            std::filesystem::resize_file(dir / "job.prn", RipHeader::kSize + 300 * 1000);
            // The sleep guarantees the processor's next look at the file falls after the
            // truncation.
            std::this_thread::sleep_for(CWhiteInkMode::kLookInterval);
        }
    };
    EXPECT_EQ(Run(job), Outcome::FileChanged);
    EXPECT_EQ(job->Outcome(), JobOutcome::Failed);
    EXPECT_EQ(job->Failure(), FailureReason::FileChanged);
    const auto names = RecordingDriver::CallNames(dir.Path(), "Printer");
    EXPECT_EQ(names.back(), "EndRipData");
    EXPECT_EQ(std::count(names.begin(), names.end(), "WriteRipData"), 60);
}

TEST_F(JobProcessorFixture, LibraryLackingAnEntryPointIsNotLoadable) {
    // The incomplete library makes loading fail before any driver call, hook call or status
    // change; the job stays waiting, and exactly one operator message names the path.
    const std::string path = Install({}, RecordingDriver::IncompleteLibraryPath());
    auto job = Job(test::PrintFileBytes(2, 16, {A}));
    EXPECT_EQ(Run(job), Outcome::LibraryNotLoadable);
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0], "打印机Dll路径为：" + path + "\n请检查Dll是否存在");
    EXPECT_EQ(job->Status(), CPrintJob::kWaiting);
    EXPECT_TRUE(hooks.calls.empty());

    // A path with no file behind it fails the same way and adds a second message.
    EXPECT_EQ(Run(job, 1, 0, 0, dir / "Missing.so"), Outcome::LibraryNotLoadable);
    EXPECT_EQ(observer.messages.size(), 2u);
}

TEST_F(JobProcessorFixture, UnreadableOrHostileFilesNeverReachTheDriver) {
    Install();
    // A sparse gigabyte behind a one-byte line would make a billion planes of one line record.
    const std::string sparse = dir / "sparse.prn";
    test::WriteFile(sparse, test::PrintFileBytes(1, 8, {"\1"}));
    // Extends the file to the header plus 2^30 bytes without writing them.
    std::filesystem::resize_file(sparse, RipHeader::kSize + (1ull << 30));
    const struct {
        std::string bytes; // empty: the sparse file
        PrintFileFault fault;
    } cases[] = {
        {std::string(47, '\1'), PrintFileFault::ShorterThanHeader},
        {test::PrintFileBytes(2, 0, {A}), PrintFileFault::NoWidth},
        {test::PrintFileBytes(2, 16, {}), PrintFileFault::NoHeight},
        {{}, PrintFileFault::LineRecordTooLarge},
    };
    for (const auto& c : cases) {
        observer.messages.clear();
        // The empty bytes field selects the sparse file.
        const auto job = c.bytes.empty() ? std::make_shared<CPrintJob>(sparse, 1) : Job(c.bytes);
        // Each fault leaves the job waiting and posts one message: the job's path, ": ", and the
        // fault's text.
        EXPECT_EQ(Run(job), Outcome::NotPrintFile);
        EXPECT_EQ(lastFault, c.fault);
        EXPECT_EQ(job->Status(), CPrintJob::kWaiting);
        EXPECT_EQ(observer.messages,
                  std::vector<std::string>{job->Path() + ": " + PrintFileFaultText(c.fault)});
    }
    // Cleared here so the check at the end shows that neither the missing file nor the too-wide
    // job posts a message.
    observer.messages.clear();
    auto missing = std::make_shared<CPrintJob>(dir / "missing.prn", 1);
    EXPECT_EQ(Run(missing), Outcome::FileUnreadable);
    // A tiled line the driver cannot take as one int-sized record.
    auto wide = Job(test::PrintFileBytes(2, 16, {A}));
    // The tiled record would be 2 × (2 + 1,500,000,000) = 3,000,000,004 bytes, more than an int's
    // 2,147,483,647.
    EXPECT_EQ(Run(wide, 2, 1'500'000'000), Outcome::TooLarge);
    // The log was removed by no one here, so an empty log means not one of these runs reached the
    // driver.
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(observer.messages.empty());
    EXPECT_TRUE(state.printerIdle.load());
}

// Another program rewrites the file in place while it prints: a changed modification time is enough, as
// a changed size is, and the job ends at the next look instead of printing a mixture of two files.
TEST_F(JobProcessorFixture, AFileChangedWhileItPrintsEndsTheJob) {
    Install();
    std::vector<std::string> lines;
    for (int i = 1; i <= 100; ++i)
        lines.push_back(Bytes({i, 0x80}));
    auto job = Job(test::PrintFileBytes(2, 16, lines));
    observer.onStatus = [&job](CPrintJob& j) {
        if (j.Status() == CPrintJob::kPrinting && j.Progress() == 50) {
            std::filesystem::last_write_time(job->Path(), std::filesystem::last_write_time(job->Path()) +
                                                              std::chrono::hours(1));
            std::this_thread::sleep_for(CWhiteInkMode::kLookInterval);
        }
    };
    EXPECT_EQ(Run(job), Outcome::FileChanged);
    const auto names = RecordingDriver::CallNames(dir.Path(), "Printer");
    EXPECT_EQ(std::count(names.begin(), names.end(), "WriteRipData"), 50);
    EXPECT_EQ(names.back(), "EndRipData");
    EXPECT_EQ(job->Status(), CPrintJob::kFailed);
    EXPECT_EQ(job->Failure(), FailureReason::FileChanged);
}

TEST_F(JobProcessorFixture, ControlBarTakesPartOnlyWhileUsbIsOnline) {
    // With usbOnline false the hooks see only the end; with usbOnline true, a start naming the
    // installed path comes first.
    const std::string path = Install();
    Run(Job(test::PrintFileBytes(2, 16, {A})));
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"end commit"}));
    hooks.calls.clear();
    state.usbOnline = true;
    Run(Job(test::PrintFileBytes(2, 16, {A})));
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"start " + path, "end commit"}));
}

// Another program switches the pass after line 2 (same size, same inode, likely the same clock tick) and
// line 3 begins no sooner than the look interval later, as on any real printer: line 3 follows it, although
// lines 1 and 2 were decided on a file that had not changed.
TEST_F(JobProcessorFixture, WhiteModeChangedByAnotherProgramActsAtTheNextLine) {
    Install();
    test::WriteFile(Param(), "[UV]\nnWhiteMode=1\nCount=0\n");
    observer.onStatus = [this](CPrintJob& job) {
        if (job.Progress() == 50) {
            test::WriteFile(Param(), "[UV]\nnWhiteMode=1\nCount=1\n");
            std::this_thread::sleep_for(CWhiteInkMode::kLookInterval);
        }
    };
    EXPECT_EQ(Run(Job(test::PrintFileBytes(1, 8, {Eight, Eight, Eight, Eight}))), Outcome::Finished);
    const std::string colour = Write(Bytes({1, 2, 3, 4, 5, 6, 0, 0})),
                      white = Write(Bytes({0, 0, 0, 0, 0, 0, 7, 8}));
    const auto calls = Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()),
              (std::vector<std::string>{colour, colour, white, white, "EndRipData"}));
}

class JobProcessorWhitePassTest : public JobProcessorFixture {
protected:
    // The keys are written after Install, and they describe a first pass still owed: mode 1, nu 1,
    // Count 0.
    void SetUp() override {
        JobProcessorFixture::SetUp();
        Install();
        CIniFile::WriteStrings(Param(), "UV", {{"nWhiteMode", "1"}, {"nu", "1"}, {"Count", "0"}});
    }
    // Keeps only InitPrinter and WriteRipData lines, so each pass shows up as one InitPrinter
    // followed by its records.
    std::vector<std::string> Writes() const {
        std::vector<std::string> writes;
        for (const auto& c : Calls())
            if (c.rfind("WriteRipData", 0) == 0 || c.rfind("InitPrinter", 0) == 0)
                writes.push_back(c);
        return writes;
    }
    // The -1 default tells a missing key apart from one reset to its first-pass value.
    void ExpectFirstPassKeys() const {
        EXPECT_EQ(CIniFile::ReadInt(Param(), "UV", "Count", -1), 0);
        EXPECT_EQ(CIniFile::ReadInt(Param(), "UV", "nu", -1), 1);
    }
    const std::string colour = Write(Bytes({1, 2, 3, 4, 5, 6, 0, 0}));
    const std::string white = Write(Bytes({0, 0, 0, 0, 0, 0, 7, 8}));
};

TEST_F(JobProcessorWhitePassTest, TheWhitePassPrintsAtOnceWithTheSameCopies) {
    auto job = Job(test::PrintFileBytes(1, 8, {Eight}), 2);
    EXPECT_EQ(Run(job), Outcome::Finished);
    ASSERT_EQ(secondPasses.size(), 1u);
    EXPECT_EQ(secondPasses[0]->Path(), job->Path());
    EXPECT_EQ(secondPasses[0]->Copies(), 2);
    EXPECT_EQ(secondPasses[0]->Status(), CPrintJob::kFinished);
    // The first pass prints colour for both copies, then the second pass re-initialises the driver
    // and prints white for both copies.
    EXPECT_EQ(Writes(),
              (std::vector<std::string>{"InitPrinter 1", colour, colour, "InitPrinter 1", white, white}));
    ExpectFirstPassKeys();
    EXPECT_TRUE(observer.messages.empty());
    // The keys are back at the first pass: the next job prints its colour first again.
    std::filesystem::remove(dir / "Printer.log");
    EXPECT_EQ(Run(Job(test::PrintFileBytes(1, 8, {Eight}))), Outcome::Finished);
    EXPECT_EQ(Writes(), (std::vector<std::string>{"InitPrinter 1", colour, "InitPrinter 1", white}));
}

// The file is removed, or another file renamed over its name, between the passes: the white pass is
// withdrawn with one message, and no later job prints white only.
TEST_F(JobProcessorWhitePassTest, AFileGoneOrReplacedBeforeTheWhitePassWithdrawsIt) {
    const std::function<void(const std::string&)> changes[] = {
        [](const std::string& path) { std::filesystem::remove(path); },
        [this](const std::string& path) {
            // The replacement holds the very same bytes, so only the file's identity differs from
            // the file the first pass printed.
            test::WriteFile(dir / "other.prn", test::PrintFileBytes(1, 8, {Eight}));
            std::filesystem::rename(dir / "other.prn", path);
        },
    };
    for (const auto& change : changes) {
        std::filesystem::remove(dir / "Printer.log");
        observer.messages.clear();
        secondPasses.clear();
        auto job = Job(test::PrintFileBytes(1, 8, {Eight}));
        betweenPasses = [&] { change(job->Path()); };
        // The first pass still counts as finished, while the withdrawn second pass sends no
        // InitPrinter and produces one message naming the path.
        EXPECT_EQ(Run(job), Outcome::WhitePassLost);
        EXPECT_EQ(job->Status(), CPrintJob::kFinished);
        ASSERT_EQ(secondPasses.size(), 1u);
        EXPECT_EQ(secondPasses[0]->Failure(), FailureReason::WhitePassWithdrawn);
        EXPECT_EQ(Writes(), (std::vector<std::string>{"InitPrinter 1", colour}));
        ASSERT_EQ(observer.messages.size(), 1u);
        EXPECT_NE(observer.messages[0].find(job->Path()), std::string::npos);
        ExpectFirstPassKeys();
    }
}

TEST_F(JobProcessorWhitePassTest, ACancelledFirstPassOwesNoWhitePass) {
    auto job = Job(test::PrintFileBytes(1, 8, {Eight, Eight}));
    observer.onStatus = [](CPrintJob& j) {
        if (j.Status() == CPrintJob::kPrinting && j.Progress() == 50)
            j.Cancel();
    };
    EXPECT_EQ(Run(job), Outcome::Cancelled);
    EXPECT_TRUE(secondPasses.empty());
    ExpectFirstPassKeys();
}

// Files larger than the limit cannot be written, by root too (unlike permissions): the padded parameter
// file cannot be replaced while the driver's small log still grows.
void LimitFileSize(rlim_t bytes) {
    // Sets the soft and the hard limit. Ignoring SIGXFSZ makes an oversized write fail with an
    // error instead of killing the process.
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
}

TEST_F(JobProcessorWhitePassTest, AnUnwritableParameterFileEndsTheWhitePassWithOneMessage) {
    // The 32 KiB comment pads the ini past the 16 KiB limit, so the ini can no longer be
    // rewritten, while the small driver log still fits.
    test::WriteFile(Param(), "; " + std::string(32 * 1024, '-') + "\n[UV]\nnWhiteMode=1\nnu=1\nCount=0\n");
    auto job = Job(test::PrintFileBytes(1, 8, {Eight}));
    // Runs only in the child process that EXPECT_EXIT forks, so the file size limit never reaches
    // the rest of the suite. stderr shows the details when the child fails.
    const auto child = [&] {
        LimitFileSize(16 * 1024);
        const Outcome outcome = Run(job);
        const bool once = Writes() == std::vector<std::string>{"InitPrinter 1", colour};
        std::fprintf(stderr, "outcome %d, once %d, messages %zu, nu %d\n", int(outcome), once,
                     observer.messages.size(), CIniFile::ReadInt(Param(), "UV", "nu", -1));
        // The exit code alone carries the verdict; _Exit leaves without running destructors or
        // exit handlers in the child.
        std::_Exit(outcome == Outcome::WhitePassLost && once && observer.messages.size() == 1 &&
                           CIniFile::ReadInt(Param(), "UV", "nu", -1) == 1
                       ? 0
                       : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

// 100 distinct lines; the observer asks for a pause once line 50 has been handled, a second thread answers
// when the job shows it is paused.
class JobProcessorControlTest : public JobProcessorFixture {
protected:
    // Every line is distinct and non-zero, so each becomes its own WriteRipData and none turns
    // into a skip.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (int i = 1; i <= 100; ++i)
            lines.push_back(Bytes({i, 0x80}));
        return lines;
    }
    void PauseAtLine50() {
        // Once only: the resume posts progress 50 again, which must not pause the job a second time.
        observer.onStatus = [asked = false](CPrintJob& job) mutable {
            if (!asked && job.Status() == CPrintJob::kPrinting && job.Progress() == 50) {
                asked = true;
                job.Pause();
            }
        };
    }
    // Polls every 5 ms until the job shows paused, waits 250 ms so the processor polls a few times
    // while paused, then calls the given member (Resume or Cancel).
    void AnswerWhenPaused(const std::shared_ptr<CPrintJob>& job, void (CPrintJob::*answer)()) {
        answerer = std::thread([job, answer] {
            while (job->Status() != CPrintJob::kPaused)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(250)); // a few polls while paused
            (job.get()->*answer)();
        });
    }
    // A std::thread still joinable when destroyed ends the program, so the answerer is joined
    // here.
    void TearDown() override {
        if (answerer.joinable())
            answerer.join();
    }
    std::thread answerer;
};

TEST_F(JobProcessorControlTest, PauseHoldsTheNextLineUntilResume) {
    Install();
    PauseAtLine50();
    const auto lines = Lines();
    auto job = Job(test::PrintFileBytes(2, 16, lines));
    AnswerWhenPaused(job, &CPrintJob::Resume);
    ASSERT_EQ(Run(job), Outcome::Finished);

    std::vector<std::string> expected = {"InitPrinter 1"};
    for (int i = 0; i < 50; ++i)
        expected.push_back(Write(lines[i]));
    expected.push_back("PausePrint");
    expected.push_back("ResumePrint");
    for (int i = 50; i < 100; ++i)
        expected.push_back(Write(lines[i]));
    expected.push_back("EndRipData");
    auto calls = Calls();
    // StartPrint's words are not under test here, so it is dropped.
    calls.erase(calls.begin() + 1); // StartPrint
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(job->Status(), CPrintJob::kFinished);
    int pausedPosts = 0;
    for (const auto& p : observer.posts)
        pausedPosts += p.status == CPrintJob::kPaused;
    EXPECT_EQ(pausedPosts, 1); // posted once, however long the pause
}

TEST_F(JobProcessorControlTest, CancelWhilePausedAbortsThenEnds) {
    Install();
    PauseAtLine50();
    auto job = Job(test::PrintFileBytes(2, 16, Lines()));
    answerer = std::thread([job] {
        while (job->Status() != CPrintJob::kPaused)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        job->Cancel();
    });
    ASSERT_EQ(Run(job), Outcome::Cancelled);
    auto names = RecordingDriver::CallNames(dir.Path(), "Printer");
    ASSERT_GE(names.size(), 4u);
    // Cancelling a paused job sends AbortPrint between PausePrint and EndRipData, after exactly
    // the 50 lines printed before the pause.
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"PausePrint", "AbortPrint", "EndRipData"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "WriteRipData"), 50);
    // Cancelled, not printed: the status the job list and the headless line show.
    EXPECT_EQ(job->Status(), CPrintJob::kCancelled);
    EXPECT_EQ(job->Outcome(), JobOutcome::Cancelled);
    EXPECT_EQ(observer.posts.back().status, CPrintJob::kCancelled);
    // Even a cancelled job ends the control bar with a commit.
    EXPECT_EQ(hooks.calls.back(), "end commit");
}

// The final report of a job that did not print every copy carries the copy it stopped in, not its copies.
TEST_F(JobProcessorControlTest, TheLastReportCarriesTheCopyThatWasPrinting) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> script;
        bool cancel;
        int status;
    };
    // Both cases run 3 copies of 100 lines; each one must stop in copy 2, and that copy must be
    // the one in the final post.
    const Case cases[] = {
        {"cancel", {}, true, CPrintJob::kCancelled},
        {"driver error", {{"FailWriteAt", "130"}}, false, CPrintJob::kFailed}, // line 30 of copy 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "Printer.log");
        observer.posts.clear();
        Install(c.script);
        observer.onStatus = [this, cancel = c.cancel](CPrintJob& job) {
            // posts.back() is the post just recorded for this very call, because onStatus runs
            // after push_back.
            if (cancel && observer.posts.back().copy == 2 && job.Status() == CPrintJob::kPrinting &&
                job.Progress() == 50)
                job.Cancel();
        };
        auto job = Job(test::PrintFileBytes(2, 16, Lines()), 3);
        Run(job);
        ASSERT_FALSE(observer.posts.empty());
        EXPECT_EQ(observer.posts.back().status, c.status);
        EXPECT_EQ(observer.posts.back().copy, 2);
    }
}

} // namespace
} // namespace inkora
