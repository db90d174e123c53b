#include "engine/HotFolder.h"

#include "engine/HotFolderHost.h"
#include "engine/HotFolderScan.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "shell/IniFile.h"
#include "shell/LanguageText.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace inkora {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Stands in for the controller: records what it was asked to print and answers as scripted.
class FakeHost : public IHotFolderHost, public IPrintObserver {
public:
    using Result = Printed::Result;

    void QueueHotFolderJob(const std::shared_ptr<CPrintJob>& job) override { queued.push_back(job); }
    bool QueueWaiting() const override { return queueWaiting; }
    Printed PrintHotFolderJob(const std::shared_ptr<CPrintJob>& job, bool retry) override {
        printed.push_back(fs::path(job->Path()).filename().string());
        retries += retry ? 1 : 0;
        // As the job processor does: the file is the one opened when the job starts.
        const auto opened = FileIdentity::OfPath(job->Path());
        if (duringPrint)
            duringPrint();
        return {result, result == Result::NotStarted ? std::nullopt : opened, FailureReason::None, reason};
    }
    void OnOperatorMessage(const std::string& text) override { messages.push_back(text); }

    std::vector<std::shared_ptr<CPrintJob>> queued;
    std::vector<std::string> printed;
    std::vector<std::string> messages;
    int retries = 0;
    bool queueWaiting = false;
    Result result = Result::Ended;
    std::string reason; // of an unprintable file
    std::function<void()> duringPrint;
};

class HotFolderTest : public ::testing::Test {
protected:
    std::string Folder() const { return dir / "hot/"; }
    std::string Ini() const { return dir / "Inkora.ini"; }
    CHotFolder& Hot() {
        if (!hot)
            hot = std::make_unique<CHotFolder>(
                Folder(), Ini(), [this] { return copies; }, host, &host, [this] { return now; });
        return *hot;
    }
    // Steps the hot folder's clock; the real one runs on only for the writer check and the watch.
    void Advance(std::chrono::milliseconds by) { now += by; }
    void Pass(int waitMs = 0) { Hot().RunPass(waitMs, stop); }

    TempDir dir;
    FakeHost host;
    int copies = 1;
    CHotFolder::Clock::time_point now = CHotFolder::Clock::now();
    std::atomic<bool> stop{false};
    std::unique_ptr<CHotFolder> hot;
};

TEST(HotFolderScanTest, ListsPrintFilesOfBothExtensionsInUtf16OrdinalOrder) {
    TempDir dir;
    for (const char* name : {"b.prn", "a.prt", "A.prn", "d.PRN", "e.Prt", "notes.txt", "x.prnx", "Z.prn"})
        WriteFile(dir / name, "x");
    fs::create_directory(dir / "folder.prn");
    EXPECT_EQ(CHotFolderScan::ListCandidates(dir.Path()),
              (std::vector<std::string>{"A.prn", "Z.prn", "a.prt", "b.prn", "d.PRN", "e.Prt"}));
}

TEST(HotFolderScanTest, OrdersBySurrogateCodeUnitsNotCodePoints) {
    // U+FF21 is one unit 0xFF21; U+1F600 is the surrogate pair 0xD83D 0xDE00, so it sorts first in UTF-16
    // although its code point (and its UTF-8 bytes) are larger.
    EXPECT_TRUE(CHotFolderScan::Utf16Less("\xF0\x9F\x98\x80.prn", "\xEF\xBC\xA1.prn"));
    EXPECT_FALSE(CHotFolderScan::Utf16Less("\xEF\xBC\xA1.prn", "\xF0\x9F\x98\x80.prn"));
}

// The print order is the ordinal order of the names' UTF-16 code units, which differs from their UTF-8
// byte order wherever a character above U+FFFF (a surrogate pair, 0xD800 to 0xDFFF) meets one from U+E000
// to U+FFFF: full-width forms and private-use characters sort after supplementary ideographs and emoji.
TEST_F(HotFolderTest, FilesPrintInUtf16OrderBeyondAscii) {
    const std::vector<std::string> order = {
        "A.prn",
        "a.prn",
        "\u4E2D\u6587.prn",                   // 中文: one unit each
        "\u56FE\U00020000.prn",               // 图𠀀: D840 DC00 after 图
        "\u56FE\uFF08\u526F\u672C\uFF09.prn", // 图（副本）: FF08 after 图, so after the pair above
        "\U0001F600.prn",                     // emoji: D83D DE00
        "\U00020BB7\u91CE\u5BB6.prn",         // 𠮷野家: D842 DFB7 ...
        "\uE000.prn",                         // private use
        "\uFF08\u526F\u672C\uFF09.prn",       // （副本）
        "\uFF21.prn",                         // full-width A
    };
    for (auto name = order.rbegin(); name != order.rend(); ++name)
        WriteFile(Folder() + *name, *name);
    Pass();
    EXPECT_EQ(host.printed, order);
}

TEST_F(HotFolderTest, FilesPresentAtStartPrintInNameOrderAndMoveToFinished) {
    copies = 3;
    for (const char* name : {"b.prn", "a.prt", "A.prn"})
        WriteFile(Folder() + name, name);
    Pass();
    EXPECT_EQ(host.printed, (std::vector<std::string>{"A.prn", "a.prt", "b.prn"}));
    ASSERT_EQ(host.queued.size(), 3u);
    EXPECT_EQ(host.queued[0]->Copies(), 3);
    EXPECT_EQ(ReadFile(Folder() + "Finished/a.prt"), "a.prt");
    EXPECT_FALSE(fs::exists(Folder() + "b.prn"));
}

TEST_F(HotFolderTest, FinishedReplacesAFileOfTheSameName) {
    WriteFile(Folder() + "Finished/x.prn", "old");
    WriteFile(Folder() + "x.prn", "new");
    Pass();
    EXPECT_EQ(ReadFile(Folder() + "Finished/x.prn"), "new");
}

TEST_F(HotFolderTest, DeleteListSourceDeletesWithoutFinishedFolder) {
    CIniFile::WriteInt(Ini(), "setting", "DeleteListSource", 1);
    WriteFile(Folder() + "x.prn", "data");
    Pass();
    EXPECT_EQ(host.printed.size(), 1u);
    EXPECT_FALSE(fs::exists(Folder() + "x.prn"));
    EXPECT_FALSE(fs::exists(Folder() + "Finished"));
}

TEST_F(HotFolderTest, AFileHeldOpenByItsWriterWaitsForTheClose) {
    fs::create_directories(Folder());
    Pass(); // watching from here on
    const int fd = ::open((Folder() + "w.prn").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    Pass(300);
    Pass(300);
    EXPECT_TRUE(host.printed.empty());
    ::close(fd);
    Pass(500);
    EXPECT_EQ(host.printed, std::vector<std::string>{"w.prn"});
}

TEST_F(HotFolderTest, FilesDroppedWhileAJobPrintsAreNotLost) {
    WriteFile(Folder() + "first.prn", "1");
    host.duringPrint = [this] {
        if (!fs::exists(Folder() + "late.prn"))
            WriteFile(Folder() + "late.prn", "2");
    };
    Pass();
    Pass(500);
    EXPECT_EQ(host.printed, (std::vector<std::string>{"first.prn", "late.prn"}));
}

TEST_F(HotFolderTest, AnEmptyFileIsSkippedWithoutRescanningUntilItChanges) {
    WriteFile(Folder() + "empty.prn", "");
    Pass();
    EXPECT_TRUE(host.printed.empty());
    WriteFile(Folder() + "other.prn", "x"); // a change elsewhere does not bring it back
    Pass(500);
    EXPECT_EQ(host.printed, std::vector<std::string>{"other.prn"});
    EXPECT_TRUE(fs::exists(Folder() + "empty.prn"));
    WriteFile(Folder() + "empty.prn", "now with data");
    Pass(500);
    EXPECT_EQ(host.printed, (std::vector<std::string>{"other.prn", "empty.prn"}));
}

TEST_F(HotFolderTest, AJobThatCannotStartLeavesTheFileFailsAndRetriesAfterABackOff) {
    host.result = FakeHost::Result::NotStarted;
    WriteFile(Folder() + "x.prn", "data");
    Pass();
    ASSERT_EQ(host.queued.size(), 1u);
    EXPECT_EQ(host.queued[0]->Status(), CPrintJob::kFailed);
    EXPECT_TRUE(fs::exists(Folder() + "x.prn"));
    Advance(CHotFolder::kFirstRetry - std::chrono::milliseconds(1));
    Pass(); // too early: no retry
    EXPECT_EQ(host.printed.size(), 1u);

    host.result = FakeHost::Result::Ended;
    Advance(std::chrono::milliseconds(1));
    Pass();
    EXPECT_EQ(host.printed.size(), 2u);
    EXPECT_EQ(host.retries, 1);
    EXPECT_EQ(host.queued.size(), 1u) << "the retry reuses the failed job";
    EXPECT_TRUE(fs::exists(Folder() + "Finished/x.prn"));
}

TEST_F(HotFolderTest, TheBackOffDoublesFromTwoSecondsUpToAMinute) {
    host.result = FakeHost::Result::NotStarted;
    WriteFile(Folder() + "x.prn", "data");
    const auto start = now;
    std::vector<long long> triedAt; // seconds after the first try
    host.duringPrint = [&] {
        triedAt.push_back(std::chrono::duration_cast<std::chrono::seconds>(now - start).count());
    };
    for (int second = 0; second <= 300; ++second, Advance(std::chrono::seconds(1)))
        Pass();
    EXPECT_EQ(triedAt, (std::vector<long long>{0, 2, 6, 14, 30, 62, 122, 182, 242}));
    EXPECT_EQ(host.messages.size(), 0u);
}

TEST_F(HotFolderTest, AFileThatFailedAtThePrinterStaysUntilItChanges) {
    host.result = FakeHost::Result::Failed;
    WriteFile(Folder() + "x.prn", "no raster data");
    Pass();
    WriteFile(Folder() + "y.txt", "a change elsewhere");
    Advance(std::chrono::minutes(5));
    Pass(500);
    EXPECT_EQ(host.printed, std::vector<std::string>{"x.prn"});
    EXPECT_TRUE(fs::exists(Folder() + "x.prn"));
    EXPECT_FALSE(fs::exists(Folder() + "Finished"));

    host.result = FakeHost::Result::Ended;
    WriteFile(Folder() + "x.prn", "written again");
    Pass(500);
    EXPECT_EQ(host.printed, (std::vector<std::string>{"x.prn", "x.prn"}));
    EXPECT_EQ(ReadFile(Folder() + "Finished/x.prn"), "written again");
}

// A RIP renames a new file onto the name of the one that prints: the printed file is disposed of (it is
// already gone), the new one stays and prints as a job of its own, whether printed files move or vanish.
TEST_F(HotFolderTest, AFileRenamedOverThePrintingOneStaysAndPrintsAsANewJob) {
    for (const int deleteListSource : {0, 1}) {
        SCOPED_TRACE(deleteListSource);
        fs::remove_all(Folder());
        host = {};
        hot.reset();
        CIniFile::WriteInt(Ini(), "setting", "DeleteListSource", deleteListSource);
        WriteFile(Folder() + "job.prn", "old");
        host.duringPrint = [this] {
            if (ReadFile(Folder() + "job.prn") == "old") {
                WriteFile(dir / "incoming.prn", "new");
                fs::rename(dir / "incoming.prn", Folder() + "job.prn");
            }
        };
        Pass();
        EXPECT_EQ(ReadFile(Folder() + "job.prn"), "new");
        EXPECT_FALSE(fs::exists(Folder() + "Finished/job.prn"));
        Pass(500);
        EXPECT_EQ(host.printed, (std::vector<std::string>{"job.prn", "job.prn"}));
        EXPECT_EQ(host.queued.size(), 2u);
        EXPECT_FALSE(fs::exists(Folder() + "job.prn"));
        if (!deleteListSource) {
            EXPECT_EQ(ReadFile(Folder() + "Finished/job.prn"), "new");
        }
    }
}

TEST_F(HotFolderTest, AFailedFileIsTriedAgainAtOnceWhenItChanges) {
    host.result = FakeHost::Result::NotStarted;
    WriteFile(Folder() + "x.prn", "data");
    Pass();
    host.result = FakeHost::Result::Ended;
    WriteFile(Folder() + "x.prn", "better data");
    Pass(500);
    EXPECT_EQ(host.printed.size(), 2u);
    EXPECT_FALSE(fs::exists(Folder() + "x.prn"));
}

TEST_F(HotFolderTest, AFileThatCannotBeMovedIsPrintedOnceAndReported) {
    // Reported in the operator's language.
    test::TempDir program;
    WriteFile(program / "Language/Language.ini", "[LAN]\nLanguage=chinese\n");
    WriteFile(program / "Language/chinese.ini",
              test::ReadFile(test::SourceDir() + "data/Language/chinese.ini"));
    const std::string before = CLanguageText::Process()->ProgramFolder();
    CLanguageText::SetProcessProgramFolder(program.Path());
    WriteFile(Folder() + "Finished", "a file where the folder should be");
    WriteFile(Folder() + "x.prn", "data");
    Pass();
    WriteFile(Folder() + "y.txt", "a change");
    Pass(500);
    Pass(100);
    CLanguageText::SetProcessProgramFolder(before);
    EXPECT_EQ(host.printed, std::vector<std::string>{"x.prn"});
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(
        host.messages[0].rfind("无法将已打印的文件 " + Folder() + "x.prn 移到 " + Folder() + "Finished：", 0),
        0u)
        << host.messages[0];
    EXPECT_TRUE(fs::exists(Folder() + "x.prn"));
}

// A symbolic link would print any file the service can read; a file it cannot read would be passed over in
// silence. Neither prints, each is reported once however often the folder changes, and the unreadable one
// prints once its mode lets it be read.
TEST_F(HotFolderTest, ASymbolicLinkOrAnUnreadableFileIsNotPrintedAndReportedOnce) {
    WriteFile(dir / "elsewhere.prn", "data");
    fs::create_directories(Folder());
    fs::create_symlink(dir / "elsewhere.prn", Folder() + "link.prn");
    WriteFile(Folder() + "locked.prn", "data");
    fs::permissions(Folder() + "locked.prn", fs::perms::none);
    const bool canReadAnything = ::access((Folder() + "locked.prn").c_str(), R_OK) == 0; // root
    Pass();
    WriteFile(Folder() + "y.txt", "a change");
    Pass(500);
    EXPECT_EQ(host.printed,
              canReadAnything ? std::vector<std::string>{"locked.prn"} : std::vector<std::string>{});
    std::vector<std::string> expected{Folder() + "link.prn is a symbolic link and is not printed"};
    if (!canReadAnything)
        expected.push_back(Folder() + "locked.prn cannot be read and is not printed");
    std::sort(host.messages.begin(), host.messages.end());
    EXPECT_EQ(host.messages, expected);
    if (canReadAnything)
        GTEST_SKIP() << "running as a user who can read any file";

    fs::permissions(Folder() + "locked.prn", fs::perms::owner_read | fs::perms::owner_write);
    Pass(500);
    EXPECT_EQ(host.printed, std::vector<std::string>{"locked.prn"});
    EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(HotFolderTest, AFileThatCanNeverPrintMovesToErrorWithItsReason) {
    host.result = FakeHost::Result::Unprintable;
    host.reason = "not a print file: shorter than its 48-byte header";
    WriteFile(Folder() + "x.prn", "text");
    Pass();
    EXPECT_EQ(ReadFile(Folder() + "Error/x.prn"), "text");
    EXPECT_EQ(ReadFile(Folder() + "Error/x.prn.reason.txt"), host.reason + "\n");
    EXPECT_FALSE(fs::exists(Folder() + "x.prn"));
    EXPECT_FALSE(fs::exists(Folder() + "Finished"));
    // The operator learns why and where the file went.
    EXPECT_EQ(host.messages, std::vector<std::string>{Folder() + "x.prn cannot be printed (" + host.reason +
                                                      "); moved to Error/x.prn, the reason is in "
                                                      "Error/x.prn.reason.txt"});

    // Where Error cannot be made, the file stays and is not tried again until it changes.
    fs::remove_all(Folder() + "Error");
    WriteFile(Folder() + "Error", "a file where the folder should be");
    WriteFile(Folder() + "y.prn", "text");
    Pass(500);
    WriteFile(Folder() + "z.txt", "a change elsewhere");
    Pass(500);
    EXPECT_EQ(host.printed, (std::vector<std::string>{"x.prn", "y.prn"}));
    EXPECT_TRUE(fs::exists(Folder() + "y.prn"));
    EXPECT_EQ(host.messages.size(), 2u);
}

// A RIP that sends the same bad name twice must not lose the first file or its reason: the later one gets
// the next free number, with its own reason file, even where the number leaves no room for the whole name
// (it is shortened at a character boundary, keeping room for the reason file's name). The longest name
// whose reason file's name still fits (244 bytes) gets its reason file too.
TEST_F(HotFolderTest, BadFilesOfOneNameAreAllKeptInErrorEachWithItsReason) {
    const std::string han = "\u4E2D"; // three bytes in UTF-8
    std::string hans;
    for (int i = 0; i < 80; ++i)
        hans += han;
    std::string shortened;
    for (int i = 0; i < 78; ++i)
        shortened += han;
    struct Case {
        std::string name, second, third;
    };
    const std::vector<Case> cases = {
        {"dup.prn", "dup (2).prn", "dup (3).prn"},
        {std::string(240, 'x') + ".prn", std::string(236, 'x') + " (2).prn",
         std::string(236, 'x') + " (3).prn"},
        {hans + ".prn", shortened + " (2).prn", shortened + " (3).prn"},
    };
    host.result = FakeHost::Result::Unprintable;
    int pass = 0;
    std::vector<std::string> told; // each file where it went, none that a reason could not be written
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        for (const std::string& name : {c.name, c.second, c.third}) {
            host.reason = "reason " + std::to_string(++pass);
            WriteFile(Folder() + c.name, "file " + std::to_string(pass));
            Pass(500);
            EXPECT_EQ(ReadFile(Folder() + "Error/" + name), "file " + std::to_string(pass)) << name;
            EXPECT_EQ(ReadFile(Folder() + "Error/" + name + ".reason.txt"), host.reason + "\n") << name;
            told.push_back(Folder() + c.name + " cannot be printed (" + host.reason + "); moved to Error/" +
                           name + ", the reason is in Error/" + name + ".reason.txt");
        }
        EXPECT_FALSE(fs::exists(Folder() + c.name));
    }
    EXPECT_EQ(host.messages, told);
    // Nothing else: no temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder() + "Error"), fs::directory_iterator()), 18);
}

// Whoever may drop files into the hot folder must not steer the service's moves and writes elsewhere with
// links named Finished or Error: the printed file and the bad one stay where they are, each reported once,
// and nothing lands where the links lead.
TEST_F(HotFolderTest, FinishedAndErrorAreUsedOnlyAsRealFolders) {
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(Folder());
    fs::create_directory_symlink(dir / "elsewhere", Folder() + "Finished");
    fs::create_directory_symlink(dir / "elsewhere", Folder() + "Error");
    WriteFile(Folder() + "printed.prn", "data");
    Pass();
    host.result = FakeHost::Result::Unprintable;
    host.reason = "not a print file";
    WriteFile(Folder() + "bad.prn", "text");
    Pass(500);
    WriteFile(Folder() + "y.txt", "a change elsewhere");
    Pass(500);
    EXPECT_EQ(host.printed, (std::vector<std::string>{"printed.prn", "bad.prn"}));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(ReadFile(Folder() + "printed.prn"), "data");
    EXPECT_EQ(ReadFile(Folder() + "bad.prn"), "text");
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{
                  "The printed file " + Folder() + "printed.prn cannot be moved to " + Folder() +
                      "Finished: it is a symbolic link, not a folder",
                  "The file " + Folder() + "bad.prn, which cannot be printed, cannot be moved to " +
                      Folder() + "Error: it is a symbolic link, not a folder",
              }));
}

TEST_F(HotFolderTest, WaitingFilesAreListedInPrintOrderAndAHeldOneWaitsForItsRelease) {
    for (const char* name : {"c.prn", "a.prn", "b.prn", "notes.txt"})
        WriteFile(Folder() + name, name);
    WriteFile(Folder() + "empty.prn", "");
    const auto names = [this] {
        std::vector<std::string> listed;
        for (const CHotFolder::WaitingFile& file : Hot().Waiting())
            listed.push_back(file.path.substr(Folder().size()) + (file.held ? " held" : ""));
        return listed;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"a.prn", "b.prn", "c.prn", "empty.prn"}));
    EXPECT_TRUE(Hot().Hold(Folder() + "b.prn"));
    EXPECT_FALSE(Hot().Hold(Folder() + "b.prn")) << "held already";
    EXPECT_FALSE(Hot().Hold(Folder() + "none.prn"));
    EXPECT_FALSE(Hot().Release(Folder() + "a.prn"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.prn", "b.prn held", "c.prn", "empty.prn"}));
    host.duringPrint = [&] {
        if (host.printed.size() == 1) { // the file in hand is no longer waiting
            EXPECT_EQ(names(), (std::vector<std::string>{"b.prn held", "c.prn", "empty.prn"}));
        }
    };
    Pass();
    EXPECT_EQ(host.printed, (std::vector<std::string>{"a.prn", "c.prn"}));
    EXPECT_EQ(names(), std::vector<std::string>{"b.prn held"}) << "the empty file waits for a change";
    EXPECT_TRUE(Hot().Release(Folder() + "b.prn"));
    Pass(5000); // the release brings the next pass at once
    EXPECT_EQ(host.printed, (std::vector<std::string>{"a.prn", "c.prn", "b.prn"}));
    EXPECT_TRUE(names().empty());
}

TEST_F(HotFolderTest, StopLeavesTheRestForTheNextPass) {
    WriteFile(Folder() + "a.prn", "1");
    WriteFile(Folder() + "b.prn", "2");
    host.duringPrint = [this] { stop = true; };
    Pass();
    EXPECT_EQ(host.printed, std::vector<std::string>{"a.prn"});
    EXPECT_TRUE(fs::exists(Folder() + "b.prn"));
}

} // namespace
} // namespace inkora
