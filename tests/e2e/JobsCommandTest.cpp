// Runs the real `inkora --jobs` and the job actions against a temporary copy of the staged program folder:
// with no instance, while a `--print` holds the folder, and against a running `--headless` service.
#include "InkoraProcess.h"
#include "StagedProgramFolder.h"
#include "shell/IniFile.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

using namespace std::chrono_literals;
using test::InkoraProcess;
using test::ReadFile;

class JobsCommandTest : public ::testing::Test {
protected:
    struct Result {
        int exitCode;
        std::string out;
        std::string err;
    };
    Result Run(std::vector<std::string> args) {
        args.insert(args.end(), {"--app-dir", app.Path()});
        InkoraProcess inkora(args, app / "jobs-out.txt", app / "jobs-err.txt");
        const int code = inkora.Wait();
        return {code, ReadFile(app / "jobs-out.txt"), ReadFile(app / "jobs-err.txt")};
    }

    test::StagedProgramFolder app;
    std::string work = app.Work();
};

TEST_F(JobsCommandTest, WithNoInstanceEveryVerbSaysSoAndExits1) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--jobs"}, {"--jobs", "--all", "--json"}, {"--hold", "3"}, {"--reprint", "1"}}) {
        const Result result = Run(args);
        EXPECT_EQ(result.exitCode, 1) << args[0];
        EXPECT_NE(result.err.find("no Inkora instance runs on " + app.Path()), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(JobsCommandTest, WhileAPrintCommandHoldsTheFolderTheVerbsNameItsProcess) {
    CIniFile::WriteInt(work + "/Inkora.ini", "VirtualPrinter", "LinesPerSecond", 20); // 480 lines: 24 s
    InkoraProcess print(
        {"--print", test::StageDir() + "Samples/bars-1bit-4planes.prn", "--app-dir", app.Path()},
        app / "print-out.txt", app / "print-err.txt");
    ASSERT_GT(print.Pid(), 0);
    Result result{};
    ASSERT_TRUE(test::WaitFor(
        [&] {
            result = Run({"--jobs"});
            return result.err.find("process " + std::to_string(print.Pid())) != std::string::npos;
        },
        20s))
        << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("--print"), std::string::npos) << result.err; // its command line
    EXPECT_EQ(Run({"--cancel", "1"}).exitCode, 1);
}

} // namespace
} // namespace inkora
