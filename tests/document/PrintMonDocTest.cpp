/*
 * Checks the document that opens a print file or its preview for a host window. The fake host
 * records each call, so tests can assert what was shown, listed, queued and reported. Opening a
 * file shows its header, folder and caption, lists a job for it, and makes previews for files in
 * the folder that have none. Print turns the open file into a queued job. The tests also cover the
 * errors left by failed opens, case handling in names, and stopping preview generation through the
 * host's progress callback.
 */
#include "document/PrintMonDoc.h"

#include "PrintFileFixture.h"
#include "engine/PrintJob.h"
#include "shell/Trace.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace inkora {
namespace {

class FakeHost : public IDocumentHost {
public:
    void SetCurrentFolder(const std::string& folder) override { folders.push_back(folder); }
    void UpdateFromHeader(const RipHeader& header) override { headers.push_back(header); }
    void ClearHeader() override { ++cleared; }
    void SetPaneCaption(const std::string& name) override { captions.push_back(name); }
    void AddListedJob(const std::shared_ptr<CPrintJob>& job) override { listed.push_back(job); }
    void QueuePrintJob(const std::shared_ptr<CPrintJob>& job) override { queued.push_back(job); }
    ViewSize PreviewViewSize() const override { return view; }
    int Copies() const override { return copies; }
    // The report is stored before the check, so with stopAfter n the nth report returns false and
    // stops generation.
    bool OnPreviewProgress(const PreviewProgress& p) override {
        progress.push_back(p);
        return progress.size() < stopAfter;
    }

    ViewSize view{1024, 768};
    int copies = 2;
    std::size_t stopAfter = SIZE_MAX;
    int cleared = 0;
    std::vector<std::string> folders, captions;
    std::vector<RipHeader> headers;
    std::vector<std::shared_ptr<CPrintJob>> listed, queued;
    std::vector<PreviewProgress> progress;
};

class PrintMonDocTest : public ::testing::Test {
protected:
    void AddPrintFile(const std::string& name, std::uint32_t width = 64) {
        test::PrintFileFixture file(width, 32, 4, false);
        file.SetPixel(0, 0, 0);
        test::WriteFile(m_dir / name, file.Bytes());
    }
    bool Exists(const std::string& name) { return std::filesystem::exists(m_dir / name); }

    test::TempDir m_dir;
    FakeHost m_host;
    // m_dir and m_host are declared first, so they exist when the document is built with a
    // reference to the host.
    CPrintMonDoc m_doc{m_host, m_dir / "Inkora.ini"};
};

TEST_F(PrintMonDocTest, OpeningThePreviewFileShowsThePrintFile) {
    AddPrintFile("a.prn", 80);
    test::WriteFile(m_dir / "a.prn.bmp", "old");
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "a.prn.bmp"));

    EXPECT_EQ(m_doc.GetPathName(), m_dir / "a.prn.bmp");
    ASSERT_EQ(m_host.headers.size(), 1u);
    EXPECT_EQ(m_host.headers[0].width, 80u);
    EXPECT_EQ(m_host.captions, std::vector<std::string>{"a.prn"});
    // The host receives the folder without its trailing separator, while m_dir.Path() ends with
    // one.
    EXPECT_EQ(m_host.folders, std::vector<std::string>{m_dir.Path().substr(0, m_dir.Path().size() - 1)});
    ASSERT_EQ(m_host.listed.size(), 1u);
    EXPECT_EQ(m_host.listed[0]->Path(), m_dir / "a.prn");
    EXPECT_EQ(m_host.listed[0]->Copies(), 2);
    // Listed jobs take the host's copy count of 2. Print's argument of 3 overrides it for the
    // queued job.
    EXPECT_TRUE(m_host.queued.empty()) << "the opened file is listed, not queued";

    const auto job = m_doc.Print(3);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Path(), m_dir / "a.prn");
    EXPECT_EQ(job->Copies(), 3);
    EXPECT_EQ(job->Status(), CPrintJob::kWaiting);
    EXPECT_EQ(m_host.queued, std::vector<std::shared_ptr<CPrintJob>>{job});
}

TEST_F(PrintMonDocTest, PrintWithoutAnOpenFileCreatesNoJob) {
    EXPECT_EQ(m_doc.Print(1), nullptr);
    EXPECT_TRUE(m_host.queued.empty());
}

// Only "a.prn" exists on disk, yet opening "A.PRN" succeeds and changes nothing, because it names
// the file already open.
TEST_F(PrintMonDocTest, ReopeningTheOpenFileInOtherCaseDoesNothing) {
    AddPrintFile("a.prn");
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "a.prn"));
    const std::string folder = m_dir.Path();
    std::string upper = folder + "A.PRN";
    ASSERT_FALSE(Exists("A.PRN"));
    EXPECT_TRUE(m_doc.OnOpenDocument(upper));
    EXPECT_EQ(m_host.listed.size(), 1u);
    EXPECT_EQ(m_doc.GetPathName(), m_dir / "a.prn");
}

// When both spellings exist as separate files, the second open is a real open of a different file.
TEST_F(PrintMonDocTest, TwoFilesThatDifferOnlyInCaseAreBothOpened) {
    AddPrintFile("a.prn");
    AddPrintFile("A.PRN");
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "a.prn"));
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "A.PRN"));
    EXPECT_EQ(m_host.listed.size(), 2u);
    EXPECT_EQ(m_doc.GetPathName(), m_dir / "A.PRN");
}

// An existing preview is kept as it is, even though it is not a valid image, while b.prt gets one
// because "*.prt" files are included.
TEST_F(PrintMonDocTest, OnlyMissingPreviewsAreGenerated) {
    AddPrintFile("a.prn");
    AddPrintFile("b.prt");
    test::WriteFile(m_dir / "a.prn.bmp", "old");
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "a.prn"));
    EXPECT_EQ(test::ReadFile(m_dir / "a.prn.bmp"), "old");
    EXPECT_TRUE(Exists("b.prt.bmp"));
}

// "A.PRN.BMP" is not taken as the preview, so "A.PRN.bmp" is generated beside it.
TEST_F(PrintMonDocTest, APreviewWhoseNameDiffersInCaseDoesNotCount) {
    AddPrintFile("A.PRN");
    test::WriteFile(m_dir / "A.PRN.BMP", "old");
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "A.PRN"));
    EXPECT_TRUE(Exists("A.PRN.bmp"));
}

// With no view width nothing is written, and the next open still finds a.prn's preview missing and
// makes it.
TEST_F(PrintMonDocTest, AnEmptyViewWritesNoPreviewAndTheNextOpenTriesAgain) {
    AddPrintFile("a.prn");
    AddPrintFile("b.prn");
    m_host.view = {0, 768};
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "a.prn"));
    EXPECT_FALSE(Exists("a.prn.bmp"));
    m_host.view = {1024, 768};
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "b.prn"));
    EXPECT_TRUE(Exists("a.prn.bmp"));
}

TEST_F(PrintMonDocTest, APrintFileThatCannotBeOpenedIsStillListed) {
    AddPrintFile("a.prn");
    AddPrintFile("busy.prn");
    // The file is held open for writing while the document tries to open it.
    const int writer = ::open((m_dir / "busy.prn").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    EXPECT_FALSE(m_doc.OnOpenDocument(m_dir / "busy.prn"));
    ::close(writer);
    EXPECT_NE(m_doc.LastError().find("writing"), std::string::npos) << m_doc.LastError();
    // The failed open still generates previews for the rest of the folder and lists busy.prn. It
    // leaves exactly one header shown and no open path.
    EXPECT_TRUE(Exists("a.prn.bmp"));
    EXPECT_EQ(m_host.headers.size(), 1u);
    ASSERT_EQ(m_host.listed.size(), 1u);
    EXPECT_EQ(m_host.listed[0]->Path(), m_dir / "busy.prn");
    EXPECT_EQ(m_doc.GetPathName(), "");

    // A missing file clears the header instead of showing one, yet it still gets a caption and a
    // listed row.
    EXPECT_FALSE(m_doc.OnOpenDocument(m_dir / "missing.prn"));
    EXPECT_EQ(m_host.headers.size(), 1u) << "no header to show";
    EXPECT_EQ(m_host.cleared, 1);
    EXPECT_NE(m_doc.LastError().find("No such file"), std::string::npos) << m_doc.LastError();
    EXPECT_EQ(m_host.listed.size(), 2u);
    EXPECT_EQ(m_host.captions.back(), "missing.prn");
}

// bad.prn after a good file: the operator is told why, the pane shows nothing under bad.prn's name, the row
// stays and says why, and Print no longer prints the file that was open before.
TEST_F(PrintMonDocTest, AFileThatIsNotAPrintFileFailsTheOpenAndClosesTheDocument) {
    AddPrintFile("a.prn");
    test::WriteFile(m_dir / "bad.prn", "0123456789");
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "a.prn"));
    EXPECT_FALSE(m_doc.OnOpenDocument(m_dir / "bad.prn"));
    // The error names the file and says it is shorter than the 48-byte header.
    EXPECT_EQ(m_doc.LastError(), m_dir / "bad.prn: not a print file: shorter than its 48-byte header");
    EXPECT_EQ(m_host.headers.size(), 1u);
    EXPECT_EQ(m_host.cleared, 1);
    EXPECT_EQ(m_host.captions.back(), "bad.prn");
    ASSERT_EQ(m_host.listed.size(), 2u);
    EXPECT_EQ(m_host.listed[1]->Path(), m_dir / "bad.prn");
    EXPECT_EQ(m_host.listed[1]->Failure(), FailureReason::NotAPrintFile);
    EXPECT_EQ(m_doc.GetPathName(), "");
    // After the failed open nothing is open, so Print returns no job, not one for a.prn.
    EXPECT_EQ(m_doc.Print(1), nullptr);
    EXPECT_TRUE(m_host.queued.empty());
}

TEST_F(PrintMonDocTest, PreviewGenerationReportsProgressAndCanBeStopped) {
    AddPrintFile("a.prn");
    AddPrintFile("b.prn");
    test::TempDir other;
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "a.prn"));
    ASSERT_FALSE(m_host.progress.empty());
    const auto& last = m_host.progress.back();
    // The last report is for the second of two files, b.prn, and its bytes done equal its total.
    EXPECT_EQ(last.fileIndex, 2);
    EXPECT_EQ(last.fileCount, 2);
    EXPECT_EQ(last.path, m_dir / "b.prn");
    EXPECT_EQ(last.bytesDone, last.bytesTotal);
    EXPECT_GT(last.bytesTotal, 0u);

    std::filesystem::remove(m_dir / "a.prn.bmp");
    std::filesystem::remove(m_dir / "b.prn.bmp");
    m_host.progress.clear();
    // The second report returns false, so generation stops while the first file is still in
    // progress. Neither preview is written and no report follows.
    m_host.stopAfter = 2; // stop inside the first file
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "b.prn"));
    EXPECT_FALSE(Exists("a.prn.bmp"));
    EXPECT_FALSE(Exists("b.prn.bmp"));
    EXPECT_EQ(m_host.progress.size(), 2u);
}

// Each operation writes one trace entry: the message ends the entry's line, no blank line follows.
TEST_F(PrintMonDocTest, TraceEntriesAreOneLineEach) {
    AddPrintFile("a.prn");
    // Trace output goes to a file for the open and the print, and setting an empty sink afterwards
    // ends it.
    CTrace::SetSink(m_dir / "trace.log");
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir / "a.prn"));
    m_doc.Print(1);
    CTrace::SetSink("");

    const std::string log = test::ReadFile(m_dir / "trace.log");
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << log;
    // The three messages are matched exactly as they are written, each ending its line.
    for (const char* message : {">: Start: 打开一个文件\n", ">: 释放资源\n", ">: 创建作业开始打印. Call: \n"})
        EXPECT_NE(log.find(message), std::string::npos) << message << log;
}

} // namespace
} // namespace inkora
