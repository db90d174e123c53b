// Starts the real `inkora --print` in a temporary copy of the staged program folder, printing on the
// virtual printer (or on the recording driver in its place), and checks exit codes, reasons, the image
// the printer wrote and the calls that reached it.
#include "InkoraProcess.h"
#include "StagedProgramFolder.h"
#include "engine/PrintFileBuilder.h"
#include "history/JobHistory.h"
#include "samplegen/ColourBars.h"
#include "shell/IniFile.h"
#include "shell/InstanceLock.h"
#include "support/PngImage.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace inkora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::InkoraProcess;
using test::PngImage;
using test::ReadFile;
using test::RecordingDriver;
using test::TempDir;

const std::string kBarsSample = "Samples/bars-1bit-4planes.prn";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class PrintCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(work + "/Output"); // whatever earlier runs of the staged folder left
    }

    struct Result {
        int exitCode;
        std::string err;
    };
    InkoraProcess Start(const std::string& file, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--print", file, "--app-dir", app.Path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return InkoraProcess(args, app / "out.txt", app / "err.txt");
    }
    Result Print(const std::string& file, std::vector<std::string> extra = {}) {
        InkoraProcess inkora = Start(file, std::move(extra));
        const int code = inkora.Wait();
        return {code, ReadFile(app / "err.txt")};
    }
    // The virtual printer's files of one kind.
    std::vector<std::string> Output(const std::string& extension) const {
        std::vector<std::string> files;
        if (fs::exists(work + "/Output"))
            for (const auto& entry : fs::directory_iterator(work + "/Output"))
                if (entry.path().extension() == extension)
                    files.push_back(entry.path());
        return files;
    }
    std::string Tyconfig() const { return work + "/tyconfig.ini"; }

    test::StagedProgramFolder app;
    std::string work = app.Work();
};

TEST_F(PrintCommandTest, PrintsASampleAsAnImageOfItsSizeInItsColours) {
    const Result run = Print(test::StageDir() + kBarsSample);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, ""); // no terminal, no progress bar

    const auto images = Output(".png");
    ASSERT_EQ(images.size(), 1u);
    const auto image = PngImage::Load(images[0]);
    ASSERT_TRUE(image);
    samplegen::CSampleOptions options; // the staged sample is drawn with the defaults
    ASSERT_EQ(image->Width(), options.width);
    ASSERT_EQ(image->Height(), options.height);
    const auto chart = samplegen::CTestChart::Create(options);
    const auto& bars = dynamic_cast<const samplegen::CColourBars&>(*chart);
    const PngImage::Rgb expected[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0},
                                      {255, 0, 0},   {0, 255, 0},   {0, 0, 255}};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(image->Pixel((bars.BarStart(i) + bars.BarInkEnd(i)) / 2, 240), expected[i]) << "bar " << i;
    ASSERT_EQ(Output(".log").size(), 1u);
    const auto log = Lines(ReadFile(Output(".log")[0]));
    EXPECT_NE(std::find(log.begin(), log.end(), "EndRipData after 480 lines"), log.end());

    // Two copies of a line tiled twice: the printer receives, and draws, twice the width and height.
    fs::remove_all(work + "/Output");
    ASSERT_EQ(Print(test::StageDir() + kBarsSample, {"--copies", "2", "--x-count", "2"}).exitCode, 0);
    ASSERT_EQ(Output(".png").size(), 1u);
    const auto tiled = PngImage::Load(Output(".png")[0]);
    ASSERT_TRUE(tiled);
    EXPECT_EQ(tiled->Width(), 2 * options.width);
    EXPECT_EQ(tiled->Height(), 2 * options.height);
    EXPECT_EQ(tiled->Pixel(options.width + 10, options.height + 10), expected[0]);
}

// A case where the job cannot start or ends early: what the folder holds, and what the command must say.
struct FailureCase {
    const char* name;
    // Prepares the program folder; returns the file to print. May hold the folder's lock in lock.
    std::string (*arrange)(const TempDir& app, std::unique_ptr<CInstanceLock>& lock);
    int exitCode;
    const char* reason;             // in the one line on standard error
    const char* lastCall = nullptr; // the last call that reached the recording driver, when it was installed
};

class PrintCommandFailureTest : public PrintCommandTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PrintCommandFailureTest, EndsWithItsExitCodeAndAOneLineReason) {
    const FailureCase& c = GetParam();
    std::unique_ptr<CInstanceLock> lock;
    const std::string file = c.arrange(app, lock);
    const Result run = Print(file);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const auto lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].rfind("inkora: ", 0), 0u) << lines[0];
    if (lock) {
        EXPECT_NE(lines[0].find("(process " + std::to_string(::getpid()) + ")"), std::string::npos)
            << lines[0];
    }
    if (c.lastCall) {
        EXPECT_EQ(RecordingDriver::CallNames(app / "Inkora_K4C", "VirtualPrinter").back(), c.lastCall);
    }
}

std::string Sample(const TempDir&, std::unique_ptr<CInstanceLock>&) {
    return test::StageDir() + kBarsSample;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintCommandFailureTest,
    ::testing::Values(
        FailureCase{"MissingFile",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>&) { return app / "none.prn"; }, 1,
                    "none.prn: the file cannot be read"},
        FailureCase{"NotAPrintFile",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>&) {
                        test::WriteFile(app / "short.prn", "0123456789");
                        return app / "short.prn";
                    },
                    1, "short.prn: not a print file: shorter than its 48-byte header"},
        FailureCase{"SparseFileOfABillionPlanes",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>&) {
                        test::WriteFile(app / "sparse.prn", test::PrintFileBytes(1, 8, {"\x01"}));
                        fs::resize_file(app / "sparse.prn", 48 + (1ull << 30));
                        return app / "sparse.prn";
                    },
                    1, "sparse.prn: not a print file: a raster line of all its planes exceeds 64 MiB"},
        FailureCase{"HeaderPromisingMoreThanTheFileHolds",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>&) {
                        RecordingDriver::Install(app / "Inkora_K4C", "VirtualPrinter");
                        // 560 bytes that promise 0xFFFFFFFF lines: not one complete plane set.
                        std::string bytes = test::PrintFileBytes(1, 8, std::vector<std::string>(512, "\x01"));
                        bytes.replace(16, 4, "\xFF\xFF\xFF\xFF");
                        test::WriteFile(app / "tall.prn", bytes);
                        return app / "tall.prn";
                    },
                    2, "inkora: Failed: the file holds no raster data", "EndRipData"},
        FailureCase{"MissingDriverLibrary",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>& lock) {
                        fs::remove(app / "Inkora_K4C/VirtualPrinter.so");
                        return Sample(app, lock);
                    },
                    1, "Inkora_K4C/VirtualPrinter.so cannot be loaded: cannot open shared object file"},
        // Broken settings name the file and what it lacks, not a library called " .so".
        FailureCase{"SettingsWithoutThePrinterLibrary",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>& lock) {
                        CIniFile::WriteString(app / "Inkora_K4C/Inkora.ini", "setting", "PrinterDll", "");
                        return Sample(app, lock);
                    },
                    1, "Inkora_K4C/Inkora.ini has no PrinterDll in section [setting]"},
        FailureCase{"UnreadableSettings",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>& lock) {
                        fs::remove(app / "Inkora_K4C/Inkora.ini");
                        fs::create_directory(app / "Inkora_K4C/Inkora.ini");
                        return Sample(app, lock);
                    },
                    1, "Inkora_K4C/Inkora.ini cannot be read"},
        FailureCase{"DriverLibraryLackingAnEntryPoint",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>& lock) {
                        RecordingDriver::Install(app / "Inkora_K4C", "VirtualPrinter", {},
                                                 RecordingDriver::IncompleteLibraryPath());
                        return Sample(app, lock);
                    },
                    1, "cannot be loaded: entry point SkipLines is missing"},
        FailureCase{"DriverRefusesTheJob",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>& lock) {
                        RecordingDriver::Install(app / "Inkora_K4C", "VirtualPrinter", {{"StartPrint", "0"}});
                        return Sample(app, lock);
                    },
                    1, "the printer refused the job (StartPrint failed)", "StartPrint"},
        FailureCase{
            "DriverFailsWriteRipData",
            [](const TempDir& app, std::unique_ptr<CInstanceLock>& lock) {
                RecordingDriver::Install(app / "Inkora_K4C", "VirtualPrinter", {{"FailWriteAt", "3"}});
                return Sample(app, lock);
            },
            2, "inkora: Failed: the printer driver refused a raster line (WriteRipData failed)",
            "EndRipData"},
        FailureCase{"AnotherInstanceHoldsTheFolder",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>& lock) {
                        lock = std::make_unique<CInstanceLock>(app.Path());
                        EXPECT_TRUE(lock->TryAcquire());
                        return Sample(app, lock);
                    },
                    1, "the program folder is in use by another Inkora instance"},
        // A name cannot drive the terminal: its control characters are written as escapes.
        FailureCase{"NotAPrintFileNamedWithControlCharacters",
                    [](const TempDir& app, std::unique_ptr<CInstanceLock>&) {
                        test::WriteFile(app / "a\x1b]0;x\x07\xc2\x9b[2J.prn", "0123456789");
                        return app / "a\x1b]0;x\x07\xc2\x9b[2J.prn";
                    },
                    1, "/a\\x1b]0;x\\x07\\u009b[2J.prn: not a print file"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// SIGINT, SIGTERM and SIGHUP all end the job cleanly: the printer gets AbortPrint and EndRipData and the
// exit code tells which signal it was.
TEST_F(PrintCommandTest, AStopSignalCancelsASlowJobAndWithdrawsTheWhitePassItWouldHaveNeeded) {
    CIniFile::WriteInt(work + "/Inkora.ini", "VirtualPrinter", "LinesPerSecond", 100); // 480 lines: 4.8 s
    CIniFile::WriteInt(Tyconfig(), "UV", "nWhiteMode", 1);
    for (const auto& [signal, exitCode, name] :
         {std::tuple{SIGINT, 130, "SIGINT"}, std::tuple{SIGTERM, 143, "SIGTERM"},
          std::tuple{SIGHUP, 129, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        fs::remove_all(work + "/Output");
        CIniFile::WriteInt(Tyconfig(), "UV", "nu", 1);
        InkoraProcess inkora = Start(test::StageDir() + kBarsSample);
        ASSERT_GT(inkora.Pid(), 0);
        const auto started = [&] {
            const auto logs = Output(".log");
            return !logs.empty() && ReadFile(logs[0]).find("StartPrint") != std::string::npos;
        };
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!started() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(started());
        std::this_thread::sleep_for(500ms);
        inkora.Signal(signal);
        EXPECT_EQ(inkora.Wait(), exitCode);
        EXPECT_NE(ReadFile(app / "err.txt").find("inkora: Cancelled"), std::string::npos);

        ASSERT_EQ(Output(".log").size(), 1u); // no white pass after a cancel
        const auto log = Lines(ReadFile(Output(".log")[0]));
        const auto abort =
            std::find_if(log.begin(), log.end(), [](auto& l) { return l.starts_with("AbortPrint"); });
        ASSERT_NE(abort, log.end()) << ReadFile(Output(".log")[0]);
        ASSERT_NE(abort + 1, log.end());
        const unsigned long line = std::stoul(abort->substr(abort->rfind(' ') + 1));
        EXPECT_GT(line, 0u);
        EXPECT_LT(line, 480u);
        EXPECT_EQ(*(abort + 1), "EndRipData after " + std::to_string(line) + " lines");
        // The image holds what was printed; the rest of the page stays white.
        const auto image = PngImage::Load(Output(".png")[0]);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Pixel(10, 0), (PngImage::Rgb{0, 255, 255}));
        EXPECT_EQ(image->Pixel(10, 479), (PngImage::Rgb{255, 255, 255}));
        // The next job prints its colour planes: the parameter file is back at its first-pass values.
        EXPECT_EQ(CIniFile::ReadInt(Tyconfig(), "UV", "Count", -1), 0);
        EXPECT_EQ(CIniFile::ReadInt(Tyconfig(), "UV", "nu", -1), 1);
    }
}

TEST_F(PrintCommandTest, TheWhiteInkModePrintsTheFileTwiceColourThenWhite) {
    RecordingDriver::Install(work, "VirtualPrinter");
    CIniFile::WriteInt(Tyconfig(), "UV", "nWhiteMode", 1);
    CIniFile::WriteInt(Tyconfig(), "UV", "nu", 1);
    // Eight planes of one byte: planes 0 to 5 colour, 6 and 7 white.
    const std::string line("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    test::WriteFile(app / "white.prn", test::PrintFileBytes(1, 8, {line, line}));
    const Result run = Print(app / "white.prn");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<std::string> calls;
    for (const auto& call : RecordingDriver::Calls(work, "VirtualPrinter"))
        calls.push_back(call.starts_with("StartPrint") ? "StartPrint" : call);
    const std::vector<std::string> colour{"InitPrinter 1", "StartPrint", "WriteRipData 8 1122334455660000",
                                          "WriteRipData 8 1122334455660000", "EndRipData"};
    const std::vector<std::string> white{"InitPrinter 1", "StartPrint", "WriteRipData 8 0000000000007788",
                                         "WriteRipData 8 0000000000007788", "EndRipData"};
    std::vector<std::string> expected = colour;
    expected.insert(expected.end(), white.begin(), white.end());
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(CIniFile::ReadInt(Tyconfig(), "UV", "Count", -1), 0);
    EXPECT_EQ(CIniFile::ReadInt(Tyconfig(), "UV", "nu", -1), 1);
}

TEST_F(PrintCommandTest, AFileChangedWhileItPrintsEndsWithExitTwo) {
    RecordingDriver::Install(work, "VirtualPrinter", {{"WriteDelayMs", "20"}}); // 200 lines: 4 s
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back(std::string(1, char(i | 1)));
    test::WriteFile(app / "moving.prn", test::PrintFileBytes(1, 8, lines));
    InkoraProcess inkora = Start(app / "moving.prn");
    ASSERT_TRUE(
        test::WaitFor([&] { return RecordingDriver::Calls(work, "VirtualPrinter").size() >= 4; }, 20s));
    fs::last_write_time(app / "moving.prn", fs::last_write_time(app / "moving.prn") + 1h);
    EXPECT_EQ(inkora.Wait(), 2);
    EXPECT_NE(ReadFile(app / "err.txt").find("inkora: Failed: the print file changed while it printed"),
              std::string::npos)
        << ReadFile(app / "err.txt");
    const auto names = RecordingDriver::CallNames(work, "VirtualPrinter");
    EXPECT_LT(std::count(names.begin(), names.end(), "WriteRipData"), 200);
    EXPECT_EQ(names.back(), "EndRipData");
}

// tyconfig.ini cannot be replaced (files are limited below its size; root is not exempt, unlike from
// permissions): the white pass ends with a message after the colour pass, never a loop of passes.
TEST_F(PrintCommandTest, AnUnwritableParameterFileEndsTheWhitePassWithAMessage) {
    RecordingDriver::Install(work, "VirtualPrinter");
    test::WriteFile(Tyconfig(), "; " + std::string(32 * 1024, '-') + "\n[UV]\nnWhiteMode=1\nnu=1\nCount=0\n");
    const std::string line("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    test::WriteFile(app / "white.prn", test::PrintFileBytes(1, 8, {line}));
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const rlimit limit{16 * 1024, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto savedHandler = ::signal(SIGXFSZ, SIG_IGN); // inherited: a write past the limit fails instead
    InkoraProcess inkora = Start(app / "white.prn");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedHandler);
    EXPECT_EQ(inkora.Wait(), 2);
    auto err = Lines(ReadFile(app / "err.txt"));
    // The job history cannot be written under this limit either, and says so on a line of its own.
    std::erase_if(err, [](const std::string& l) { return l.find("the job history") != std::string::npos; });
    ASSERT_EQ(err.size(), 1u) << ReadFile(app / "err.txt");
    EXPECT_NE(err[0].find("tyconfig.ini: the white-ink settings cannot be written"), std::string::npos)
        << err[0];
    EXPECT_EQ(RecordingDriver::CallNames(work, "VirtualPrinter"),
              (std::vector<std::string>{"InitPrinter", "StartPrint", "WriteRipData", "EndRipData"}));
    EXPECT_EQ(CIniFile::ReadInt(Tyconfig(), "UV", "nu", -1), 1);
}

// A process killed while it replaced tyconfig.ini left its temporary file; the next printing instance
// removes it once it holds the folder's lock, and leaves the file of a process that still runs.
TEST_F(PrintCommandTest, TheNextPrintingInstanceRemovesTemporaryFilesOfKilledProcesses) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string stale = work + "/.tyconfig.ini." + std::to_string(child) + ".0.tmp";
    const std::string live = work + "/.tyconfig.ini." + std::to_string(::getpid()) + ".0.tmp";
    test::WriteFile(stale, "[UV]\nnu=2\n");
    test::WriteFile(live, "[UV]\nnu=2\n");
    ASSERT_EQ(Print(test::StageDir() + kBarsSample).exitCode, 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
}

// Every run is recorded in the work folder's job history, a run killed mid-job too: the next one finds it
// and ends it as interrupted, and ids go on above every one given.
TEST_F(PrintCommandTest, EveryRunIsRecordedInTheJobHistoryAKilledOneAsInterrupted) {
    const std::string sample = test::StageDir() + kBarsSample;
    ASSERT_EQ(Print(sample).exitCode, 0);
    CIniFile::WriteInt(work + "/Inkora.ini", "VirtualPrinter", "LinesPerSecond", 100); // 480 lines: 4.8 s
    fs::remove_all(work + "/Output");
    {
        InkoraProcess inkora = Start(sample);
        const auto started = [&] {
            const auto logs = Output(".log");
            return !logs.empty() && ReadFile(logs[0]).find("StartPrint") != std::string::npos;
        };
        ASSERT_TRUE(test::WaitFor(started, 20s));
        std::this_thread::sleep_for(300ms);
        inkora.Signal(SIGKILL);
        inkora.Wait();
    }
    CIniFile::WriteInt(work + "/Inkora.ini", "VirtualPrinter", "LinesPerSecond", 0);
    ASSERT_EQ(Print(sample, {"--copies", "2"}).exitCode, 0);

    std::vector<std::string> told;
    const CJobHistory history(work + "/" + CJobHistory::kFileName,
                              [&](const std::string& text) { told.push_back(text); });
    EXPECT_TRUE(told.empty());
    const auto jobs = history.Newest({}, 10);
    ASSERT_EQ(jobs.size(), 3u);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(jobs[i].source, JobSource::CommandLine);
        EXPECT_EQ(jobs[i].name, sample);
        EXPECT_GT(jobs[i].linesPrinted, 0);
    }
    // A clean run gives back the ids it reserved and did not show; the killed one could not, so the run
    // after it goes on above its block.
    EXPECT_EQ(jobs[2].id, 1u);
    EXPECT_EQ(jobs[1].id, 2u);
    EXPECT_GT(jobs[0].id, 2u);
    EXPECT_EQ(jobs[0].outcome, JobOutcome::Printed);
    EXPECT_EQ(jobs[0].copies, 2);
    EXPECT_EQ(jobs[0].linesPrinted, 2 * 480);
    EXPECT_EQ(jobs[1].outcome, JobOutcome::Failed);
    EXPECT_EQ(jobs[1].reason, FailureReason::Interrupted);
    EXPECT_LT(jobs[1].linesPrinted, 480);
    EXPECT_EQ(jobs[2].outcome, JobOutcome::Printed);
    EXPECT_GT(jobs[2].ended, jobs[2].started);
}

} // namespace
} // namespace inkora
