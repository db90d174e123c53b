#include "InkoraProcess.h"
#include "StagedProgramFolder.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace inkora::test {
namespace {

struct Result {
    int exitCode = -1;
    std::string output;
};

// Runs a shell command, its standard output (and error, where the command says 2>&1) captured.
Result RunShell(const std::string& command) {
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The shared libraries the dynamic loader would map for an executable, its dependencies' too, without
// running it.
std::string LoadedLibraries(const std::string& executable) {
    return RunShell("LD_TRACE_LOADED_OBJECTS=1 '" + executable + "'").output;
}

TEST(CommandLineStartTest, VersionPrintsTheBuildsVersionAndExitsZero) {
    const Result version = RunShell("'" + StageDir() + "inkora' --version --app-dir /nonexistent");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, std::string("inkora ") + INKORA_EXPECTED_VERSION + "\n");
}

// The command-line modes and the headless service start without Qt; only the window's executable loads it.
TEST(CommandLineStartTest, OnlyTheWindowsExecutableLoadsQt) {
    const std::string inkora = LoadedLibraries(StageDir() + "inkora");
    EXPECT_NE(inkora.find("libc.so"), std::string::npos) << inkora;
    EXPECT_EQ(inkora.find("libQt"), std::string::npos) << inkora;
#ifdef INKORA_TEST_WITH_WINDOW
    const std::string window = LoadedLibraries(StageDir() + "inkora-window");
    EXPECT_NE(window.find("libQt6Widgets"), std::string::npos) << window;
    EXPECT_EQ(RunShell("'" + StageDir() + "inkora' --has-window").exitCode, 0);
#endif
}

#ifdef INKORA_TEST_WITH_WINDOW
// The window runs in the process that was started, so scripts and the second start find it as before: the
// same process id, now running inkora-window, under the name inkora.
TEST(CommandLineStartTest, TheWindowRunsInTheProcessThatWasStarted) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    StagedProgramFolder folder;
    InkoraProcess window({"--app-dir", folder.Path(), "--port", std::to_string(FreePort())},
                         folder / "out.txt", folder / "err.txt");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder / ".inkora-control"); },
                        std::chrono::seconds(30)))
        << ReadFile(folder / "err.txt");
    const std::string proc = "/proc/" + std::to_string(window.Pid());
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/exe"),
              std::filesystem::path(StageDir() + "inkora-window"));
    EXPECT_EQ(ReadFile(proc + "/comm"), "inkora\n");
}
#endif

// Without the window's executable beside it, inkora says the build has no window, and --has-window says no.
TEST(CommandLineStartTest, WithoutTheWindowsExecutableTheWindowModeSaysSo) {
    TempDir folder;
    std::filesystem::copy_file(StageDir() + "inkora", folder / "inkora");
    const std::string inkora = "'" + (folder / "inkora") + "' --app-dir '" + StageDir() + "'";
    const Result window = RunShell(inkora + " 2>&1");
    EXPECT_EQ(window.exitCode, 1);
    EXPECT_EQ(window.output, "inkora: this build has no window; use --headless, --print or --preview\n");
    EXPECT_EQ(RunShell(inkora + " --has-window").exitCode, 1);
}

} // namespace
} // namespace inkora::test
