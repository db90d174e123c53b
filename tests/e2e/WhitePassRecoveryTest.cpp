// The white-ink mode across processes: a station killed between its two passes, and a parameter file that
// cannot be written back. Runs the real `inkora --headless`, `--print` and `--jobs` on a temporary copy of
// the staged program folder, printing on the recording driver.
#include "InkoraProcess.h"
#include "StagedProgramFolder.h"
#include "engine/PrintFileBuilder.h"
#include "engine/WhitePassKeys.h"
#include "shell/IniFile.h"
#include "support/RecordingDriver.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <thread>

namespace inkora {
namespace {

using test::InkoraProcess;
using test::ReadFile;
using test::RecordingDriver;
using test::WaitFor;
using test::WriteFile;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Eight one-byte planes: 0 to 5 colour, 6 and 7 white.
const std::string kLine("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
const std::string kColour = "WriteRipData 8 1122334455660000";
const std::string kWhite = "WriteRipData 8 0000000000007788";

std::vector<std::string> Lines(const std::string& text, const std::string& containing) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(containing) != std::string::npos)
            lines.push_back(line);
    return lines;
}

class WhitePassRecoveryTest : public ::testing::Test {
protected:
    std::unique_ptr<InkoraProcess> Headless(const std::string& tag) {
        return std::make_unique<InkoraProcess>(std::vector<std::string>{"--headless", "--app-dir", app.Path(),
                                                                        "--port",
                                                                        std::to_string(test::FreePort())},
                                               app / (tag + ".out"), app / (tag + ".err"));
    }
    std::string PrintFile(const std::string& path, int lines) {
        WriteFile(path, test::PrintFileBytes(1, 8, std::vector<std::string>(std::size_t(lines), kLine)));
        return path;
    }
    // The eight-plane lines the driver received: "colour" or "white" for each.
    std::vector<std::string> Passes() {
        std::vector<std::string> passes;
        for (const std::string& call : RecordingDriver::Calls(work, "VirtualPrinter"))
            if (call == kColour || call == kWhite)
                passes.push_back(call == kColour ? "colour" : "white");
        return passes;
    }
    std::string Tyconfig() const { return work + "/tyconfig.ini"; }
    int Ints(const char* key) const { return CIniFile::ReadInt(Tyconfig(), "UV", key, -1); }

    test::StagedProgramFolder app;
    std::string work = app.Work();
    std::string hot = work + "/HotFolder/";
};

// A station killed 0.3 s after it armed the white pass left Count=1 and nu=2 on disk. Whichever way the
// station starts next, it puts them back before its first job (one message), which prints its colour and
// then its white and shows "Printed".
TEST_F(WhitePassRecoveryTest, AfterAKillBetweenThePassesTheNextStartPrintsTheNextFileColourFirst) {
    for (const bool asPrintCommand : {true, false}) {
        SCOPED_TRACE(asPrintCommand ? "--print" : "--headless");
        fs::remove_all(hot);
        fs::create_directories(hot);
        CIniFile::WriteStrings(Tyconfig(), "UV", {{"nWhiteMode", "1"}, {"nu", "1"}, {"Count", "0"}});
        RecordingDriver::Install(work, "VirtualPrinter", {{"WriteDelayMs", "20"}}); // 40 lines: 0.8 s a pass
        {
            const auto killed = Headless("killed");
            PrintFile(hot + "first.prn", 40);
            ASSERT_TRUE(WaitFor([&] { return Ints("nu") == 2; }, 20s));
            std::this_thread::sleep_for(300ms);
            killed->Signal(SIGKILL);
            killed->Wait();
        }
        ASSERT_EQ(Ints("Count"), 1);
        ASSERT_EQ(Ints("nu"), 2);

        RecordingDriver::Install(work, "VirtualPrinter"); // at full speed
        fs::remove(work + "/VirtualPrinter.log");         // and only the next start's calls
        std::string err;
        if (asPrintCommand) {
            InkoraProcess print({"--print", PrintFile(app / "next.prn", 2), "--app-dir", app.Path()},
                                app / "print.out", app / "print.err");
            EXPECT_EQ(print.Wait(), 0);
            err = ReadFile(app / "print.err");
        } else {
            fs::remove(hot + "first.prn"); // only the new file prints
            const auto service = Headless("restarted");
            PrintFile(hot + "next.prn", 2);
            ASSERT_TRUE(WaitFor([&] { return Passes().size() == 4 && Ints("nu") == 1; }, 20s));
            service->Signal(SIGTERM);
            EXPECT_EQ(service->Wait(), 0);
            // Each pass says how it ended: both printed.
            const std::string out = ReadFile(app / "restarted.out");
            EXPECT_EQ(Lines(out, "next.prn\tPrinted").size(), 2u) << out;
            EXPECT_TRUE(Lines(out, "next.prn\tFailed").empty()) << out;
            err = ReadFile(app / "restarted.err");
        }
        EXPECT_EQ(Passes(), (std::vector<std::string>{"colour", "colour", "white", "white"}));
        EXPECT_EQ(Lines(err, "never printed").size(), 1u) << err;
        EXPECT_EQ(Ints("Count"), 0);
        EXPECT_EQ(Ints("nu"), 1);
    }
}

// tyconfig.ini cannot be replaced at start (files are limited below its size: root is not exempt, unlike
// from permissions), so the armed keys stay: the service takes no job and says why, once on its standard
// error and before --jobs's list; once the file can be written, a retry puts the keys back and the waiting
// file prints colour first.
TEST_F(WhitePassRecoveryTest, WhileTheKeysCannotBePutBackTheServiceTakesNoJobAndSaysWhy) {
    RecordingDriver::Install(work, "VirtualPrinter");
    const std::string keys =
        "[UV]\nnWhiteMode=1\nCount=1\nnu=2\n" + std::string(CWhitePassKeys::kArmedKey) + "=1\n";
    // The limit leaves room for the job history's few transactions, which must not fail here.
    WriteFile(Tyconfig(), "; " + std::string(8 * 1024 * 1024, '-') + "\n" + keys);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const rlimit limit{4 * 1024 * 1024, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto savedHandler = ::signal(SIGXFSZ, SIG_IGN); // inherited: a write past the limit fails instead
    const auto service = Headless("service");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedHandler);
    const std::string closed = "tyconfig.ini: the white-ink settings cannot be put back";
    ASSERT_TRUE(WaitFor([&] { return !Lines(ReadFile(app / "service.err"), closed).empty(); }, 10s));

    PrintFile(hot + "waiting.prn", 1);
    std::this_thread::sleep_for(1s); // a few turns of the monitor thread
    EXPECT_TRUE(RecordingDriver::Calls(work, "VirtualPrinter").empty());
    InkoraProcess jobs({"--jobs", "--app-dir", app.Path()}, app / "jobs.out", app / "jobs.err");
    EXPECT_EQ(jobs.Wait(), 0);
    // The service's reason comes first, on standard error.
    EXPECT_EQ(Lines(ReadFile(app / "jobs.err"), "inkora: " + work).size(), 1u) << ReadFile(app / "jobs.err");
    EXPECT_EQ(Lines(ReadFile(app / "jobs.out"), "waiting.prn").size(), 1u) << ReadFile(app / "jobs.out");

    WriteFile(Tyconfig(), keys); // small enough to be replaced now
    ASSERT_TRUE(WaitFor([&] { return Passes().size() == 2; }, 15s));
    EXPECT_EQ(Passes(), (std::vector<std::string>{"colour", "white"}));
    ASSERT_TRUE(
        WaitFor([&] { return !Lines(ReadFile(app / "service.err"), "jobs are taken again").empty(); }));
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
    EXPECT_EQ(Lines(ReadFile(app / "service.err"), closed).size(), 1u) << ReadFile(app / "service.err");
    EXPECT_EQ(Lines(ReadFile(app / "service.out"), "waiting.prn\tPrinted").size(), 2u)
        << ReadFile(app / "service.out");
}

} // namespace
} // namespace inkora
