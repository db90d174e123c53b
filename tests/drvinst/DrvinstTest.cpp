/*
 * Tests the drvinst program by running it through a shell, with a temporary folder as its working
 * folder and INKORA_DRIVER_DIR naming the driver folder, then checking its printed verdict, its
 * exit status and the files it leaves. RunIn captures standard output and the exit status.
 * WriteSetup places a script named SETUP.exe that appends a line to setup-runs.txt, so each test
 * can count how often the set-up ran. The driver file typrinter.sys is taken from the working
 * folder and, on success, is found in the driver folder.
 */
#include "support/TempDir.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace inkora {
namespace {

struct Outcome {
    std::string output;
    int exitStatus = -1;
};

// Runs drvinst in folder with the driver folder pointed at driverDir.
Outcome RunIn(const std::string& folder, const std::string& driverDir) {
    // Changing folder inside the command gives drvinst its working folder without changing this
    // test process's own.
    const std::string command =
        "cd '" + folder + "' && INKORA_DRIVER_DIR='" + driverDir + "' '" DRVINST_PATH "'";
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 256> buffer{};
    // fgets reads at most 255 characters per call, so a longer line arrives in pieces, each
    // appended in turn.
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        run.output += buffer.data();
    const int status = pclose(pipe);
    // A run ended by a signal reports -1, which never matches an expected status of 0.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A set-up program that notes each run in the folder it was started from.
void WriteSetup(const std::string& folder) {
    test::WriteFile(folder + "SETUP.exe", "#!/bin/sh\necho run >> setup-runs.txt\n");
    // owner_all makes the script executable for its owner, so it can be started through its #!
    // line.
    std::filesystem::permissions(folder + "SETUP.exe", std::filesystem::perms::owner_all);
}

TEST(Drvinst, WithoutTheDriverFileItFailsAndStartsNothing) {
    test::TempDir dir;
    WriteSetup(dir.Path());
    const Outcome run = RunIn(dir.Path(), dir / "drivers");
    EXPECT_EQ(run.output, "Fail!\n");
    // A failed run still exits with 0, so only the printed verdict tells the outcome.
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "setup-runs.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "drivers/typrinter.sys"));
}

TEST(Drvinst, ASecondRunReplacesTheDriverAndRunsTheSetupAgain) {
    test::TempDir dir;
    WriteSetup(dir.Path());
    test::WriteFile(dir / "typrinter.sys", "driver one");
    EXPECT_EQ(RunIn(dir.Path(), dir / "drivers").output, "Success!\n");
    test::WriteFile(dir / "typrinter.sys", "driver two");
    const Outcome second = RunIn(dir.Path(), dir / "drivers");
    EXPECT_EQ(second.output, "Success!\n");
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(test::ReadFile(dir / "drivers/typrinter.sys"), "driver two");
    // Two lines show that the set-up ran on each run, not only on the first install.
    EXPECT_EQ(test::ReadFile(dir / "setup-runs.txt"), "run\nrun\n");
}

TEST(Drvinst, PathsAreTakenFromTheWorkingFolder) {
    test::TempDir dir;
    // The files lie next to the program's own folder, but the run starts elsewhere.
    test::WriteFile(dir / "elsewhere/typrinter.sys", "driver");
    WriteSetup(dir / "elsewhere/");
    std::filesystem::create_directories(dir / "empty");
    EXPECT_EQ(RunIn(dir / "empty", dir / "drivers").output, "Fail!\n");
    EXPECT_EQ(RunIn(dir / "elsewhere", dir / "drivers").output, "Success!\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere/setup-runs.txt"));
}

TEST(Drvinst, AnUnwritableDriverFolderFailsWithoutRunningTheSetup) {
    test::TempDir dir;
    WriteSetup(dir.Path());
    test::WriteFile(dir / "typrinter.sys", "driver");
    // A plain file at the driver folder's path keeps the folder from being made, so the install
    // must fail and the set-up must not run.
    test::WriteFile(dir / "not-a-folder", "");
    EXPECT_EQ(RunIn(dir.Path(), dir / "not-a-folder").output, "Fail!\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "setup-runs.txt"));
}

} // namespace
} // namespace inkora
