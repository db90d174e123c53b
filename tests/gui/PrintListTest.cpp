/*
 * Tests the print list widget. The list holds a single row, which each AddPrintJob replaces, even
 * when the call comes from another thread. SetPrintJob rewrites the state, progress and details
 * text for the listed job only, and the progress delegate paints the share as a bar. Columns are
 * sized so the progress text fits and the last column fills the width. The DeleteList setting
 * removes a finished row, and the context menu reads and toggles settings in the ini file. Each
 * test builds a fresh list over the fixture's settings file, in English unless it switches
 * language.
 */
#include "gui/PrintList.h"

#include "GuiFixture.h"
#include "engine/PrintJob.h"
#include "gui/ProgressDelegate.h"
#include "shell/IniFile.h"

#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <thread>

namespace inkora::test {
namespace {

class PrintListTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        SetLanguage("english");
        m_list = std::make_unique<CPrintList>(m_settings.m_strIniFile);
    }
    std::string Cell(int column) const { return m_list->topLevelItem(0)->text(column).toStdString(); }

    std::unique_ptr<CPrintList> m_list;
};

TEST_F(PrintListTest, EachAddedJobReplacesTheRowFromAnyThread) {
    auto first = std::make_shared<CPrintJob>("/jobs/a.prn", 1);
    m_list->AddPrintJob(first);
    ASSERT_EQ(m_list->topLevelItemCount(), 1);
    EXPECT_EQ(Cell(0), "/jobs/a.prn");
    // A new job's progress column shows just "0" until SetPrintJob rewrites it.
    EXPECT_EQ(Cell(2), "0");

    // Two printing threads adding at once still leave exactly one row, holding one of their jobs.
    std::vector<std::shared_ptr<CPrintJob>> jobs;
    for (int i = 0; i < 2; ++i)
        jobs.push_back(std::make_shared<CPrintJob>("/hot/" + std::to_string(i) + ".prn", 1));
    // Adds from other threads reach the widget later, so the test waits until the row's job
    // changes, then processes events so the second add is applied too.
    std::thread a([&] { m_list->AddPrintJob(jobs[0]); });
    std::thread b([&] { m_list->AddPrintJob(jobs[1]); });
    a.join();
    b.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->JobAt(0) != first; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_list->topLevelItemCount(), 1);
    EXPECT_TRUE(m_list->JobAt(0) == jobs[0] || m_list->JobAt(0) == jobs[1]);
}

TEST_F(PrintListTest, StatusMessageRewritesStateAndProgressText) {
    auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 3);
    m_list->AddPrintJob(job);
    job->SetStatus(CPrintJob::kPrinting);
    job->SetProgress(45);
    // The second argument is the copy count shown in the schedule text; note the trailing space
    // after the percentage.
    m_list->SetPrintJob(job, 2);
    EXPECT_EQ(Cell(1), "Printing");
    EXPECT_EQ(Cell(2), "Copies: 2\tProgress: 45% ");

    // A job no longer listed changes nothing.
    auto other = std::make_shared<CPrintJob>("/jobs/b.prn", 1);
    other->SetStatus(CPrintJob::kFinished);
    other->SetProgress(100);
    // other was never added, so its finished status and 100 percent leave the row unchanged.
    m_list->SetPrintJob(other, 1);
    EXPECT_EQ(Cell(2), "Copies: 2\tProgress: 45% ");
}

// An ended job's row says how it ended: the outcome's word, and for a failure the reason in "Details".
TEST_F(PrintListTest, AnEndedJobShowsItsOutcomeAndTheReasonOfAFailure) {
    struct Case {
        JobOutcome outcome;
        FailureReason reason;
        const char* state;
        const char* details;
    };
    // Ending a job keeps its progress text; only a failure fills Details with its reason.
    for (const Case& c : {Case{JobOutcome::Cancelled, FailureReason::None, "Cancelled", ""},
                          Case{JobOutcome::Failed, FailureReason::ClientClosed, "Failed",
                               "the network client closed before all of its data had arrived"},
                          Case{JobOutcome::Printed, FailureReason::None, "Printed", ""}}) {
        auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 3);
        m_list->AddPrintJob(job);
        job->SetStatus(CPrintJob::kPrinting);
        job->SetProgress(40);
        job->End(c.outcome, c.reason);
        m_list->SetPrintJob(job, 2);
        EXPECT_EQ(Cell(CPrintList::kStateColumn), c.state);
        EXPECT_EQ(Cell(CPrintList::kScheduleColumn), "Copies: 2\tProgress: 40% ");
        EXPECT_EQ(Cell(CPrintList::kDetailsColumn), c.details);
    }

    // A language switch relabels the ended job too.
    auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 1);
    m_list->AddPrintJob(job);
    job->End(JobOutcome::Failed, FailureReason::InitRefused);
    m_list->SetPrintJob(job, 1);
    SetLanguage("chinese");
    // Setting the language alone is not enough; ApplyLanguage rewrites the existing row's state
    // and details in Chinese.
    m_list->ApplyLanguage();
    EXPECT_EQ(Cell(CPrintList::kStateColumn), "输出失败");
    EXPECT_EQ(Cell(CPrintList::kDetailsColumn), "打印机拒绝初始化 (InitPrinter 失败)");
}

TEST_F(PrintListTest, ProgressCellShowsTheShareAsABlueBar) {
    auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 1);
    m_list->AddPrintJob(job);
    job->SetProgress(50);
    m_list->SetPrintJob(job, 1);
    m_list->resize(900, 200);
    m_list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
    const QRect row = m_list->visualItemRect(m_list->topLevelItem(0));
    const int left = m_list->header()->sectionViewportPosition(CPrintList::kScheduleColumn);
    const int width = m_list->columnWidth(CPrintList::kScheduleColumn);
    const QImage image = m_list->viewport()->grab().toImage();
    // With 50 percent, a point at two fifths of the column width is blue and a point at three
    // fifths is white.
    const int y = row.top() + 3; // the bar's top line, above the text
    EXPECT_EQ(image.pixelColor(left + 10, y), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(left + width * 2 / 5, y), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(left + width * 3 / 5, y), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(left + width - 10, y), QColor(Qt::white));
}

// The progress text is never cut, in any language, and the last column reaches the list's right edge.
TEST_F(PrintListTest, ProgressTextShowsWholeAndTheLastColumnTakesTheFreeWidth) {
    m_list->resize(1100, 200);
    m_list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
    for (const char* language : {"english", "chinese", "tchinese"}) {
        SetLanguage(language);
        auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 12);
        // Twelve copies at 100 percent give the longest progress text, checked in each language.
        m_list->AddPrintJob(job);
        job->SetProgress(100);
        m_list->SetPrintJob(job, 12);
        const QString text = m_list->topLevelItem(0)->text(CPrintList::kScheduleColumn);
        EXPECT_GE(m_list->columnWidth(CPrintList::kScheduleColumn),
                  CProgressDelegate::TextWidth(m_list->fontMetrics(), text))
            << language;
        // Header geometry is read only after pending events have run, so the stretched last column
        // has settled.
        QCoreApplication::processEvents();
        const QHeaderView* header = m_list->header();
        EXPECT_EQ(header->sectionViewportPosition(CPrintList::kDetailsColumn) +
                      header->sectionSize(CPrintList::kDetailsColumn),
                  m_list->viewport()->width())
            << language;
    }
}

TEST_F(PrintListTest, DeleteListRemovesTheRowOnlyAtTheEndOfTheLastCopy) {
    struct Case {
        int deleteList, copy, progress;
        bool removed;
    };
    // The row goes only when DeleteList is 1, the copy equals the job's 3 copies and progress is
    // 100; each case's new job replaces the row, so the count is always 0 or 1.
    for (const Case c :
         {Case{1, 3, 100, true}, Case{1, 2, 100, false}, Case{1, 3, 99, false}, Case{0, 3, 100, false}}) {
        CIniFile::WriteInt(m_settings.m_strIniFile, "setting", "DeleteList", c.deleteList);
        auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 3);
        m_list->AddPrintJob(job);
        job->SetProgress(c.progress);
        m_list->SetPrintJob(job, c.copy);
        EXPECT_EQ(m_list->topLevelItemCount(), c.removed ? 0 : 1)
            << c.deleteList << " " << c.copy << " " << c.progress;
    }
}

TEST_F(PrintListTest, ContextMenuFollowsAndTogglesTheSettingsFile) {
    CIniFile::WriteString(m_settings.m_strIniFile, "setting", "DeleteListSource", "1");
    std::unique_ptr<QMenu> menu(m_list->CreateContextMenu(nullptr));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text().toStdString(), "Remove printed jobs from the list");
    // DeleteList is not yet in the file, so the first action starts unchecked, while
    // DeleteListSource was set to 1.
    EXPECT_FALSE(actions[0]->isChecked()); // missing key counts as 0
    EXPECT_TRUE(actions[1]->isChecked());
    // Triggering each action flips its value in the settings file: DeleteList goes 0 to 1 and
    // DeleteListSource goes 1 to 0.
    actions[0]->trigger();
    actions[1]->trigger();
    EXPECT_EQ(CIniFile::ReadString(m_settings.m_strIniFile, "setting", "DeleteList"), "1");
    EXPECT_EQ(CIniFile::ReadString(m_settings.m_strIniFile, "setting", "DeleteListSource"), "0");

    // Delete removes the selected row but leaves the job alone.
    auto job = std::make_shared<CPrintJob>("/jobs/a.prn", 1);
    m_list->AddPrintJob(job);
    // Adding a job selects its row, which is what the delete action acts on.
    EXPECT_EQ(m_list->GetSelectedJob(), job);
    actions[5]->trigger();
    EXPECT_EQ(m_list->topLevelItemCount(), 0);
    EXPECT_EQ(job->Status(), CPrintJob::kWaiting);
    EXPECT_EQ(m_list->GetSelectedJob(), nullptr);
}

} // namespace
} // namespace inkora::test
