#include "shell/ReplacementFile.h"

#include "support/TempDir.h"

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace inkora {
namespace {

using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// A process id that surely does not run: a child that has ended and been reaped.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Any name the file system takes can be written, by path or in an open folder: the temporary name is
// shortened to fit, and nothing is left beside the target.
TEST(ReplacementFileTest, TheLongestNamesAreWrittenByPathAndInAnOpenFolder) {
    TempDir dir;
    const std::string byPath(NAME_MAX, 'p');
    std::string inFolder; // 85 characters of three bytes each
    while (inFolder.size() + 3 <= NAME_MAX)
        inFolder += "\u4E2D";
    CReplacementFile file;
    ASSERT_TRUE(file.Open(dir / byPath)) << file.Error();
    ASSERT_TRUE(file.Write("one", 3) && file.Commit()) << file.Error();
    const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_TRUE(file.OpenIn(folder, inFolder)) << file.Error();
    ASSERT_TRUE(file.Write("two", 3) && file.Commit()) << file.Error();
    ::close(folder);
    EXPECT_EQ(test::ReadFile(dir / byPath), "one");
    EXPECT_EQ(test::ReadFile(dir / inFolder), "two");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(ReplacementFileTest, RemoveStaleTakesOnlyOwnNamesOfEndedProcesses) {
    TempDir dir;
    const std::string dead = std::to_string(EndedProcess());
    const std::string alive = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const std::vector<std::string> stale = {".tyconfig.ini." + dead + ".0.tmp",
                                            ".Inkora.ini." + dead + ".17.tmp"};
    const std::vector<std::string> kept = {
        ".tyconfig.ini." + alive + ".3.tmp", // its writer still runs and may still commit
        ".tyconfig.ini." + own + ".1.tmp",   // ours
        "tyconfig.ini." + dead + ".0.tmp",   // not hidden: not our pattern
        ".tyconfig.ini." + dead + ".x.tmp",  // no counter
        ".tyconfig.ini.tmp",
        "tyconfig.ini",
    };
    for (const auto& name : stale)
        WriteFile(dir / name, "half");
    for (const auto& name : kept)
        WriteFile(dir / name, "keep");
    fs::create_directory(dir / (".sub." + dead + ".0.tmp")); // not a file

    EXPECT_EQ(CReplacementFile::RemoveStale(dir.Path()), 2);
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / (".sub." + dead + ".0.tmp")));
    EXPECT_EQ(CReplacementFile::RemoveStale(dir / "missing"), 0);
}

} // namespace
} // namespace inkora
