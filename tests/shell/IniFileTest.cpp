/*
 * Tests CIniFile, whose static calls read and write INI keys by file path. Reads match section and
 * key names without case or surrounding blanks, fall back to a default, and see another writer's
 * change at the next call. Writes keep every other line, the file's encoding and permissions, and
 * leave the file alone when nothing changes. A write replaces the file whole, so concurrent
 * threads or a killed process lose no key and leave no torn file. WriteStrings sets several keys
 * of one section in a single replacement.
 */
#include "shell/IniFile.h"

#include "support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using inkora::CIniFile;
using inkora::test::ReadFile;
using inkora::test::TempDir;
using inkora::test::WriteFile;

namespace {

struct IntCase {
    const char* text; // value as stored; nullptr: key absent
    int expected;
};

class ReadIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadIntTest, ReadsLeadingDecimalOrDefault) {
    TempDir dir;
    const auto& c = GetParam();
    // Writes the key with the case's text, or only an unrelated key when the text is null.
    WriteFile(dir / "a.ini", c.text ? std::string("[UV]\nnWhiteMode=") + c.text + "\n" : "[UV]\nother=1\n");
    EXPECT_EQ(CIniFile::ReadInt(dir / "a.ini", "UV", "nWhiteMode", 4), c.expected);
}

// A leading sign and digits count and trailing junk is ignored; no digits give 0 and an empty
// value gives the default. "4294967295" gives -1 rather than being clamped.
INSTANTIATE_TEST_SUITE_P(Values, ReadIntTest,
                         ::testing::Values(IntCase{"12", 12}, IntCase{"-5", -5}, IntCase{"+7", 7},
                                           IntCase{"12ab", 12}, IntCase{"abc", 0}, IntCase{"", 4},
                                           IntCase{nullptr, 4}, IntCase{"4294967295", -1},
                                           IntCase{"-2147483648", -2147483647 - 1}));

TEST(IniFileTest, MissingFileOrSectionGivesDefaults) {
    TempDir dir;
    EXPECT_EQ(CIniFile::ReadInt(dir / "none.ini", "UV", "nWhiteMode", 4), 4);
    // A string default comes back unchanged when the file is missing.
    EXPECT_EQ(CIniFile::ReadString(dir / "none.ini", "setting", "PrinterDll", " "), " ");
    WriteFile(dir / "a.ini", "[other]\nnWhiteMode=1\n");
    EXPECT_EQ(CIniFile::ReadInt(dir / "a.ini", "UV", "nWhiteMode", 4), 4);
    // When no default is passed, ReadString's default is empty.
    EXPECT_EQ(CIniFile::ReadString(dir / "a.ini", "UV", "x"), "");
}

TEST(IniFileTest, NamesMatchWithoutCaseAndSurroundingBlanks) {
    TempDir dir;
    // "[ uv ]" and " nFeedMargin = 12" test trimming on the file's side, and the loop tests
    // trimming and case on the caller's side.
    WriteFile(dir / "a.ini", "[ uv ]\n nFeedMargin = 12\nEmpty=\n");
    for (const char* key : {"nFeedMargin", " nFeedMargin", " nFeedMargin ", "NFEEDMARGIN"})
        EXPECT_EQ(CIniFile::ReadInt(dir / "a.ini", "UV", key, -1), 12) << key;
    // A key that is present with an empty value returns "", not the default.
    EXPECT_EQ(CIniFile::ReadString(dir / "a.ini", "Uv", "empty", "dflt"), "");
}

TEST(IniFileTest, StringsAreCutAt254Utf16Units) {
    TempDir dir;
    const std::string ascii(300, 'x');
    std::string chinese;
    for (int i = 0; i < 300; ++i)
        chinese += "机";
    // 253 units plus a two-unit character would make 255, so the whole character is dropped rather
    // than split.
    std::string emoji = std::string(253, 'a') + "\xF0\x9F\x98\x80"; // the last character needs two units
    WriteFile(dir / "a.ini", "[s]\nascii=" + ascii + "\nzh=" + chinese + "\nemoji=" + emoji + "\n");
    EXPECT_EQ(CIniFile::ReadString(dir / "a.ini", "s", "ascii"), ascii.substr(0, 254));
    // Each "机" is one UTF-16 unit and three UTF-8 bytes, so 254 units are 762 bytes.
    EXPECT_EQ(CIniFile::ReadString(dir / "a.ini", "s", "zh"), chinese.substr(0, 254 * 3));
    EXPECT_EQ(CIniFile::ReadString(dir / "a.ini", "s", "emoji"), std::string(253, 'a'));
    // The cut applies to a returned default as well.
    EXPECT_EQ(CIniFile::ReadString(dir / "a.ini", "s", "missing", ascii), ascii.substr(0, 254));
}

TEST(IniFileTest, WriteCreatesFileSectionAndKey) {
    TempDir dir;
    const std::string path = dir / "new.ini";
    ASSERT_TRUE(CIniFile::WriteString(path, "setting", "DeleteList", "1"));
    ASSERT_TRUE(CIniFile::WriteInt(path, "HEAD_LAYOUT", "PrintBid", -1));
    ASSERT_TRUE(CIniFile::WriteString(path, "setting", "RIPCOLOR", "2"));
    // A new section goes at the end after a blank line, and a new key goes at the end of its
    // section.
    EXPECT_EQ(ReadFile(path), "[setting]\nDeleteList=1\nRIPCOLOR=2\n\n[HEAD_LAYOUT]\nPrintBid=-1\n");
    EXPECT_EQ(CIniFile::ReadInt(path, "HEAD_LAYOUT", "PrintBid", 0), -1);
}

TEST(IniFileTest, WriteReplacesValueAndKeepsEveryOtherLine) {
    TempDir dir;
    const std::string path = dir / "t.ini";
    WriteFile(path,
              "; parameter file\r\n[UV]\r\n  Count = 0\r\nunknown=keep me\r\n\r\n; tail\r\n[MEDIAFEED]\r\n"
              "nMediaFeedingPulse[3]=100\r\n");
    // Writes also match names without case, so "uv"/"count" update Count in place. The line keeps
    // its indentation and spelling but loses the blanks around "=".
    ASSERT_TRUE(CIniFile::WriteInt(path, "uv", "count", 1));
    // A new key goes after the section's last key line, before the blank line and comment ahead of
    // the next section, and it uses the file's CRLF endings.
    ASSERT_TRUE(CIniFile::WriteInt(path, "UV", "nu", 2));
    EXPECT_EQ(ReadFile(path),
              "; parameter file\r\n[UV]\r\n  Count=1\r\nunknown=keep me\r\nnu=2\r\n\r\n; tail\r\n"
              "[MEDIAFEED]\r\nnMediaFeedingPulse[3]=100\r\n");
}

TEST(IniFileTest, RewritingTheStoredValueLeavesTheFileUntouched) {
    TempDir dir;
    const std::string path = dir / "t.ini";
    WriteFile(path, "[UV]\nCount=0\n");
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Writing the value already stored must not touch the file.
    ASSERT_TRUE(CIniFile::WriteString(path, "UV", "Count", "0"));
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // a rewrite would have renamed a new file over it
}

// A settings file made private (or shared with a group) stays so when a write replaces it; the modes
// differ from what the umask gives a new file.
TEST(IniFileTest, AReplacedFileKeepsItsPermissions) {
    TempDir dir;
    // Each mode is set after the file is written, and the path is unlinked at the end of each
    // round so the next round starts fresh.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        const std::string path = dir / "t.ini";
        WriteFile(path, "[UV]\nCount=0\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        struct stat before {
        }, after{};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ASSERT_TRUE(CIniFile::WriteString(path, "UV", "Count", "1"));
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino); // replaced, not written in place
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(ReadFile(path), "[UV]\nCount=1\n");
        ::unlink(path.c_str());
    }
}

TEST(IniFileTest, EncodingsAreReadAndKeptOnWrite) {
    TempDir dir;
    const std::string utf8Bom = dir / "bom.ini";
    // The UTF-8 byte-order mark is skipped on read and written back on write.
    WriteFile(utf8Bom, "\xEF\xBB\xBF[MENU]\n5=机器类型\n");
    EXPECT_EQ(CIniFile::ReadString(utf8Bom, "MENU", "5"), "机器类型");
    ASSERT_TRUE(CIniFile::WriteString(utf8Bom, "MENU", "6", "x"));
    EXPECT_EQ(ReadFile(utf8Bom), "\xEF\xBB\xBF[MENU]\n5=机器类型\n6=x\n");

    // "[A]\r\nk=机\r\n" in UTF-16LE with its byte-order mark, as Windows editors save it.
    const std::string utf16 = dir / "w.ini";
    const std::string bytes("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\x3A\x67\r\0\n\0", 22);
    WriteFile(utf16, bytes);
    EXPECT_EQ(CIniFile::ReadString(utf16, "a", "K"), "机");
    // The file is written back in UTF-16LE with its mark, with "1" replacing the key's value.
    ASSERT_TRUE(CIniFile::WriteString(utf16, "A", "k", "1"));
    EXPECT_EQ(ReadFile(utf16), std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0"
                                           "1\0\r\0\n\0",
                                           22));
}

TEST(IniFileTest, ChangeByAnotherWriterShowsAtNextRead) {
    TempDir dir;
    const std::string path = dir / "t.ini";
    WriteFile(path, "[UV]\nnWhiteMode=0\n");
    EXPECT_EQ(CIniFile::ReadInt(path, "UV", "nWhiteMode", 4), 0);
    // Because size and inode stay the same, a cache keyed on stat data would miss this change; the
    // next read must still see it.
    WriteFile(path, "[UV]\nnWhiteMode=1\n"); // same size, same inode, same clock tick
    EXPECT_EQ(CIniFile::ReadInt(path, "UV", "nWhiteMode", 4), 1);
    std::filesystem::remove(path);
    // Once the file is deleted, the default comes back.
    EXPECT_EQ(CIniFile::ReadInt(path, "UV", "nWhiteMode", 4), 4);
}

TEST(IniFileTest, ConcurrentWritersKeepEveryKey) {
    TempDir dir;
    const std::string path = dir / "shared.ini";
    constexpr int kThreads = 6;
    constexpr int kKeys = 40;
    std::vector<std::thread> threads;
    // Six threads each write 40 distinct keys to one file, with threads of the same parity sharing
    // a section.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&path, t] {
            for (int k = 0; k < kKeys; ++k)
                CIniFile::WriteInt(path, "S" + std::to_string(t % 2),
                                   "k" + std::to_string(t) + "_" + std::to_string(k), k);
        });
    }
    for (auto& th : threads)
        th.join();
    // Every key of every thread must survive, so no writer's replacement may drop keys another
    // writer added.
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(CIniFile::ReadInt(path, "S" + std::to_string(t % 2),
                                        "k" + std::to_string(t) + "_" + std::to_string(k), -1),
                      k);
}

// Forks a child that calls write(i) for i = 0, 1, 2 ... without end, kills it at a random moment and runs
// check on what it left; twenty times.
void KillWriterAtRandomMoments(unsigned seed, const std::function<void(int)>& write,
                               const std::function<void()>& check) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop; it writes until it is killed.
        if (child == 0) {
            for (int i = 0;; ++i)
                write(i);
        }
        // A delay of 200 to 3199 microseconds picks the moment of the kill.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 3000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        check();
    }
}

TEST(IniFileTest, WriteKilledAtAnyMomentLeavesAWholeFile) {
    TempDir dir;
    const std::string path = dir / "t.ini";
    // A 20000-byte value makes each write long enough for kills to land in the middle of one.
    const std::string big(20000, 'v');
    ASSERT_TRUE(CIniFile::WriteString(path, "S", "value", "old" + big));
    KillWriterAtRandomMoments(
        7, [&](int i) { CIniFile::WriteString(path, "S", "value", (i % 2 ? "old" : "new") + big); },
        [&] {
            const std::string text = ReadFile(path);
            // Only the whole old file or the whole new file is acceptable.
            ASSERT_TRUE(text == "[S]\nvalue=old" + big + "\n" || text == "[S]\nvalue=new" + big + "\n")
                << "torn file of " << text.size() << " bytes";
        });
}

// The white-ink mode arms and disarms its second pass by changing Count and nu together: a process killed
// at any moment leaves both keys of one step, never one of each.
TEST(IniFileTest, KeysWrittenTogetherSurviveAKillTogether) {
    TempDir dir;
    const std::string path = dir / "tyconfig.ini";
    // nWhiteMode is written only here and must survive every later rewrite of the other keys.
    ASSERT_TRUE(CIniFile::WriteStrings(path, "UV", {{"nWhiteMode", "1"}, {"Count", "0"}, {"nu", "1"}}));
    KillWriterAtRandomMoments(
        11,
        [&](int i) {
            // Even steps write Count=1 and nu=2, odd steps Count=0 and nu=1, so nu is always Count
            // plus one.
            CIniFile::WriteStrings(path, "UV", {{"Count", i % 2 ? "0" : "1"}, {"nu", i % 2 ? "1" : "2"}});
        },
        [&] {
            const int count = CIniFile::ReadInt(path, "UV", "Count", -1);
            // A Count and nu from different steps would break the plus-one relation and fail here.
            ASSERT_EQ(CIniFile::ReadInt(path, "UV", "nu", -1), count + 1) << ReadFile(path);
            EXPECT_EQ(CIniFile::ReadInt(path, "UV", "nWhiteMode", -1), 1);
        });
}

} // namespace
