// Runs the real `inkora --jobs` and the job actions against a temporary copy of the staged program folder:
// with no instance, while a `--print` holds the folder, and against a running `--headless` service.
#include "InkoraProcess.h"
#include "StagedProgramFolder.h"
#include "shell/IniFile.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace inkora {
namespace {

using namespace std::chrono_literals;
using test::InkoraProcess;
using test::ReadFile;
namespace fs = std::filesystem;

// The fields of a --jobs line, split where two or more blanks separate them.
std::vector<std::string> Fields(const std::string& line) {
    static const std::regex separator(" {2,}");
    return {std::sregex_token_iterator(line.begin(), line.end(), separator, -1),
            std::sregex_token_iterator()};
}

// The fields of the listed job whose name ends with name; empty when none is listed.
std::vector<std::string> JobNamed(const std::string& listing, const std::string& name) {
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (const auto fields = Fields(line); fields.size() == 8 && fields[3].ends_with(name))
            return fields;
    return {};
}

// The state shown for the job whose name ends with name; empty when none is listed.
std::string StateOf(const std::string& listing, const std::string& name) {
    const auto fields = JobNamed(listing, name);
    return fields.empty() ? std::string() : fields[1];
}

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

    // As Run, but as the user nobody (the caller must be root).
    Result RunAsNobody(std::vector<std::string> args) {
        args.insert(args.begin(), test::StageDir() + "inkora");
        args.insert(args.end(), {"--app-dir", app.Path()});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string out = app / "nobody-out.txt", err = app / "nobody-err.txt";
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || ::setgroups(0, nullptr) != 0 ||
                ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(outFd);
        ::close(errFd);
        int status = 0;
        ::waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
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

// The real service with a slow printer: one hot-folder file prints, the next waits and is held, and the
// verbs' refusals carry the service's reasons.
TEST_F(JobsCommandTest, AgainstARunningServiceTheVerbsListAndSteerItsJobs) {
    CIniFile::WriteInt(work + "/Inkora.ini", "VirtualPrinter", "LinesPerSecond", 20); // 480 lines: 24 s
    const std::string sample = test::StageDir() + "Samples/bars-1bit-4planes.prn";
    fs::copy_file(sample, work + "/HotFolder/a.prn");
    fs::copy_file(sample, work + "/HotFolder/b.prn");
    InkoraProcess service({"--headless", "--app-dir", app.Path(), "--port", std::to_string(test::FreePort())},
                          app / "service-out.txt", app / "service-err.txt");
    ASSERT_GT(service.Pid(), 0);

    Result listed{};
    ASSERT_TRUE(test::WaitFor(
        [&] {
            listed = Run({"--jobs"});
            return listed.exitCode == 0 && StateOf(listed.out, "/a.prn") == "Printing" &&
                   !StateOf(listed.out, "/b.prn").empty();
        },
        20s))
        << listed.out << listed.err << ReadFile(app / "service-err.txt");
    const auto printing = JobNamed(listed.out, "/a.prn");
    const auto waiting = JobNamed(listed.out, "/b.prn");
    EXPECT_EQ(printing[2], "hot folder");
    EXPECT_EQ(waiting[1], "Waiting");
    EXPECT_EQ(waiting[2], "hot folder");
    EXPECT_EQ(printing[6].size(), std::string("2026-01-02T04:04:05+01:00").size()) << printing[6]; // queued

    Result result = Run({"--hold", waiting[0]});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "job " + waiting[0] + ": held\n");
    EXPECT_EQ(StateOf(Run({"--jobs"}).out, "/b.prn"), "Held");

    result = Run({"--top", waiting[0]}); // a hot-folder file can only be held or released
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("b.prn"), std::string::npos) << result.err;
    result = Run({"--cancel", "987654"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("987654"), std::string::npos) << result.err;

    result = Run({"--jobs", "--json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.substr(0, 2), "[\n");
    EXPECT_NE(result.out.find("\"inHotFolder\":true"), std::string::npos) << result.out;

    // The reply is the job's outcome, so the listing asked next already agrees with it.
    result = Run({"--cancel", printing[0]});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "job " + printing[0] + ": cancelled\n");
    EXPECT_EQ(StateOf(Run({"--jobs", "--all"}).out, "/a.prn"), "Cancelled");
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(10s), 0);
    EXPECT_EQ(Run({"--jobs"}).exitCode, 1);
}

// Another user who gets through the socket file's mode (opened up here on purpose) is refused by the
// instance, and always hears why, however soon the instance closes the connection.
TEST_F(JobsCommandTest, AnotherUserIsToldWhyItIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    InkoraProcess service({"--headless", "--app-dir", app.Path(), "--port", std::to_string(test::FreePort())},
                          app / "service-out.txt", app / "service-err.txt");
    const std::string socket = app / ".inkora-control";
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(socket); }, 20s)) << ReadFile(app / "service-err.txt");
    ASSERT_EQ(::chmod(app.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    for (int i = 0; i < 20; ++i) {
        const Result result = RunAsNobody({"--jobs"});
        ASSERT_EQ(result.exitCode, 1) << i << ": " << result.err;
        ASSERT_NE(result.err.find("only the user the instance runs as may use its control socket"),
                  std::string::npos)
            << i << ": " << result.err;
    }
    EXPECT_EQ(Run({"--jobs"}).exitCode, 0) << "the owner is still served";
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(10s), 0);
}

} // namespace
} // namespace inkora
