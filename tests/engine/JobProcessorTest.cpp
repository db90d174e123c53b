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
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace inkora {
namespace {

using test::RecordingDriver;
using Outcome = CJobProcessor::Outcome;

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Write(const std::string& record) {
    return "WriteRipData " + std::to_string(record.size()) + " " + Hex(record);
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

class RecordingObserver : public IPrintObserver {
public:
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) override {
        std::lock_guard lock(mutex);
        posts.push_back({copy, job->Progress(), job->Status()});
        idleWhilePrinting = idleWhilePrinting || (state && state->printerIdle.load());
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
    const CPrinterState* state = nullptr;
    bool idleWhilePrinting = false;
};

class RecordingHooks : public IPrintControlHooks {
public:
    void OnJobStart(const std::string& printerDll) override { calls.push_back("start " + printerDll); }
    void OnJobEnd(bool commit) override { calls.push_back(commit ? "end commit" : "end"); }
    std::vector<std::string> calls;
};

class JobProcessorFixture : public testing::Test {
protected:
    void SetUp() override { observer.state = &state; }

    std::string Install(const std::map<std::string, std::string>& script = {},
                        const std::string& library = RecordingDriver::LibraryPath()) {
        auto full = script;
        full.emplace("MaxHexBytes", "4096");
        return RecordingDriver::Install(dir.Path(), "Printer", full, library);
    }
    std::string Param() const { return dir / "tyconfig.ini"; }
    std::shared_ptr<CPrintJob> Job(const std::string& bytes, int copies = 1) {
        test::WriteFile(dir / "job.prn", bytes);
        return std::make_shared<CPrintJob>(dir / "job.prn", copies);
    }
    Outcome Run(const std::shared_ptr<CPrintJob>& job, int xCount = 1, int xGap = 0, int yGap = 0,
                const std::string& library = {}) {
        CJobProcessor processor(
            library.empty() ? dir / "Printer.so" : library, Param(), &observer, state, &hooks,
            [this] { ++queueEmptied; }, [this](const std::string& path) { secondPasses.push_back(path); });
        return processor.Process(job, xCount, xGap, job->Copies(), yGap);
    }
    std::vector<std::string> Calls() const { return RecordingDriver::Calls(dir.Path(), "Printer"); }

    test::TempDir dir;
    CPrinterState state;
    RecordingObserver observer;
    RecordingHooks hooks;
    int queueEmptied = 0;
    std::vector<std::string> secondPasses;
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
    EXPECT_TRUE(state.printerIdle.load());
}

const std::string A = Bytes({1, 2}), B = Bytes({3, 4}), Z = Bytes({0, 0});
const std::string Plane4 = Bytes({0xA1, 0xA2, 0xA3, 0xA4}), Zero4(4, '\0');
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

TEST_F(JobProcessorFixture, ColorZeroFileReachesTheDriverWithoutLines) {
    Install();
    // height 2 x byteperline 10 needs 20 data bytes for one plane; 19 give no plane at all.
    std::string bytes = test::PrintFileBytes(10, 80, {std::string(10, '\1')});
    bytes += std::string(9, '\1');
    auto header = RipHeader::FromBytes(reinterpret_cast<const unsigned char*>(bytes.data()));
    header.height = 2;
    header.ToBytes(reinterpret_cast<unsigned char*>(bytes.data()));
    auto job = Job(bytes);
    EXPECT_EQ(Run(job, 1, 0, 3), Outcome::Finished);
    EXPECT_EQ(RecordingDriver::CallNames(dir.Path(), "Printer"),
              (std::vector<std::string>{"InitPrinter", "StartPrint", "EndRipData"}));
    EXPECT_EQ(job->Status(), CPrintJob::kFinished);
}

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

// The file shrinks under the printing thread (another program rewrites it): the job fails at the first line
// that is no longer there, and says so.
TEST_F(JobProcessorFixture, AFileThatEndsEarlyFailsTheJob) {
    Install();
    const std::string line(1000, '\x5a');
    auto job = Job(test::PrintFileBytes(1000, 8000, std::vector<std::string>(600, line)));
    observer.onStatus = [this](CPrintJob& printing) {
        if (printing.Progress() == 10)
            std::filesystem::resize_file(dir / "job.prn", RipHeader::kSize + 300 * 1000);
    };
    EXPECT_EQ(Run(job), Outcome::ReadError);
    EXPECT_EQ(job->Outcome(), JobOutcome::Failed);
    EXPECT_EQ(job->Failure(), FailureReason::FileEnded);
    const auto names = RecordingDriver::CallNames(dir.Path(), "Printer");
    EXPECT_EQ(names.back(), "EndRipData");
    EXPECT_EQ(std::count(names.begin(), names.end(), "WriteRipData"), 300);
}

TEST_F(JobProcessorFixture, LibraryLackingAnEntryPointIsNotLoadable) {
    const std::string path = Install({}, RecordingDriver::IncompleteLibraryPath());
    auto job = Job(test::PrintFileBytes(2, 16, {A}));
    EXPECT_EQ(Run(job), Outcome::LibraryNotLoadable);
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0], "打印机Dll路径为：" + path + "\n请检查Dll是否存在");
    EXPECT_EQ(job->Status(), CPrintJob::kWaiting);
    EXPECT_TRUE(hooks.calls.empty());

    EXPECT_EQ(Run(job, 1, 0, 0, dir / "Missing.so"), Outcome::LibraryNotLoadable);
    EXPECT_EQ(observer.messages.size(), 2u);
}

TEST_F(JobProcessorFixture, UnreadableOrHostileFilesNeverReachTheDriver) {
    Install();
    std::string widthZero = test::PrintFileBytes(2, 0, {A});
    std::string heightZero = test::PrintFileBytes(2, 16, {});
    const std::string files[] = {std::string(47, '\1'), widthZero, heightZero};
    for (const auto& bytes : files) {
        auto job = Job(bytes);
        EXPECT_EQ(Run(job), Outcome::FileUnreadable);
        EXPECT_EQ(job->Status(), CPrintJob::kWaiting);
    }
    auto missing = std::make_shared<CPrintJob>(dir / "missing.prn", 1);
    EXPECT_EQ(Run(missing), Outcome::FileUnreadable);
    // A tiled line the driver cannot take as one int-sized record.
    auto wide = Job(test::PrintFileBytes(2, 16, {A}));
    EXPECT_EQ(Run(wide, 2, 1'500'000'000), Outcome::TooLarge);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(observer.messages.empty());
    EXPECT_TRUE(state.printerIdle.load());
}

TEST_F(JobProcessorFixture, ControlBarTakesPartOnlyWhileUsbIsOnline) {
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

TEST_F(JobProcessorFixture, SecondWhitePassQueuesTheFileThatJustPrinted) {
    Install();
    CIniFile::WriteInt(Param(), "UV", "nWhiteMode", 1);
    CIniFile::WriteInt(Param(), "UV", "nu", 1);
    auto job = Job(test::PrintFileBytes(1, 8, {Eight}));
    Run(job);
    EXPECT_EQ(secondPasses, std::vector<std::string>{job->Path()});
    EXPECT_EQ(CIniFile::ReadInt(Param(), "UV", "Count", -1), 1);
    EXPECT_EQ(CIniFile::ReadInt(Param(), "UV", "nu", -1), 2);

    Run(std::make_shared<CPrintJob>(secondPasses[0], 1));
    EXPECT_EQ(secondPasses.size(), 1u);
    EXPECT_EQ(CIniFile::ReadInt(Param(), "UV", "Count", -1), 0);
    EXPECT_EQ(CIniFile::ReadInt(Param(), "UV", "nu", -1), 1);
    const auto calls = Calls();
    const std::vector<std::string> writes = {Write(Bytes({1, 2, 3, 4, 5, 6, 0, 0})),
                                             Write(Bytes({0, 0, 0, 0, 0, 0, 7, 8}))};
    std::vector<std::string> seen;
    for (const auto& c : calls)
        if (c.rfind("WriteRipData", 0) == 0)
            seen.push_back(c);
    EXPECT_EQ(seen, writes);
}

// 100 distinct lines; the observer asks for a pause once line 50 has been handled, a second thread answers
// when the job shows it is paused.
class JobProcessorControlTest : public JobProcessorFixture {
protected:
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
    void AnswerWhenPaused(const std::shared_ptr<CPrintJob>& job, void (CPrintJob::*answer)()) {
        answerer = std::thread([job, answer] {
            while (job->Status() != CPrintJob::kPaused)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(250)); // a few polls while paused
            (job.get()->*answer)();
        });
    }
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
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"PausePrint", "AbortPrint", "EndRipData"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "WriteRipData"), 50);
    // Cancelled, not printed: the status the job list and the headless line show.
    EXPECT_EQ(job->Status(), CPrintJob::kCancelled);
    EXPECT_EQ(job->Outcome(), JobOutcome::Cancelled);
    EXPECT_EQ(observer.posts.back().status, CPrintJob::kCancelled);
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
