#include "gui/QueueView.h"

#include "GuiFixture.h"
#include "QueueJobs.h"
#include "gui/QueueModel.h"
#include "support/FakeJobControl.h"

#include <QHeaderView>
#include <QMenu>
#include <QTest>

namespace inkora::test {
namespace {

using Action = IJobControl::Action;
using Acts = std::vector<std::pair<std::uint64_t, Action>>;

// Two waiting jobs, one printing, one held; then a printed and a failed one.
class QueueViewTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        SetLanguage("english");
        m_view = std::make_unique<CQueueView>();
        ListJobs();
        m_view->resize(1200, 300);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void TearDown() override {
        m_view.reset();
        GuiFixture::TearDown();
    }
    // The fixture's jobs, listed afresh.
    void ListJobs() {
        m_control.live = {QueueJob(1, CPrintJob::kWaiting), QueueJob(2, CPrintJob::kWaiting),
                          QueueJob(3, CPrintJob::kPrinting), QueueJob(4, CPrintJob::kHeld)};
        m_control.ended = {EndedJob(6, JobOutcome::Printed),
                           EndedJob(5, JobOutcome::Failed, FailureReason::FileEnded)};
        m_view->SetJobControl(&m_control);
    }
    // The view's row of the job.
    int RowOf(std::uint64_t id) const {
        for (int row = 0; row < m_view->model()->rowCount(); ++row)
            if (m_view->model()->index(row, CQueueModel::kId).data().toULongLong() == id)
                return row;
        return -1;
    }
    void Select(std::uint64_t id) {
        m_view->selectRow(RowOf(id));
        ASSERT_EQ(m_view->QueueModel()->Record(m_view->SelectedRow()).id, id);
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(m_view.get(), Qt::Key(key), modifiers);
    }
    std::vector<std::uint64_t> ShownIds() const {
        std::vector<std::uint64_t> ids;
        for (int row = 0; row < m_view->model()->rowCount(); ++row)
            ids.push_back(m_view->model()->index(row, CQueueModel::kId).data().toULongLong());
        return ids;
    }

    FakeJobControl m_control;
    std::unique_ptr<CQueueView> m_view;
};

TEST_F(QueueViewTest, KeysAndTheMenuActOnTheSelectedJobById) {
    // Sorted, so the view's rows are not the model's: the action must still name the selected job.
    m_view->sortByColumn(CQueueModel::kName, Qt::DescendingOrder);
    Select(2);
    Press(Qt::Key_H);
    Press(Qt::Key_Up);
    Press(Qt::Key_Home);
    Press(Qt::Key_Down); // the last waiting job cannot move down: the key only moves the selection
    Select(4);
    Press(Qt::Key_R);
    EXPECT_EQ(m_control.acts,
              (Acts{{2, Action::Hold}, {2, Action::Up}, {2, Action::Top}, {4, Action::Release}}));

    Select(1);
    std::unique_ptr<QMenu> menu(m_view->CreateContextMenu(m_view.get()));
    QStringList enabled;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled())
            enabled << action->text();
    EXPECT_EQ(enabled, QStringList({"&Hold", "&Cancel job", "Move &down"}));
    m_view->CommandAction(CQueueView::kDown)->trigger();
    EXPECT_EQ(m_control.acts.back(), std::make_pair(std::uint64_t(1), Action::Down));
}

TEST_F(QueueViewTest, PrintAgainWhileTheFileExistsSelectsTheNewJob) {
    TempDir files;
    m_control.ended[1].name = files / "5.prn";
    m_view->SetJobControl(&m_control);
    Select(5);
    EXPECT_FALSE(m_view->CommandAction(CQueueView::kReprint)->isEnabled()); // no file
    WriteFile(files / "5.prn", "x");
    m_control.onAct = [this](std::uint64_t, Action) {
        m_control.live.insert(m_control.live.begin() + 2, QueueJob(7, CPrintJob::kWaiting));
    };
    m_control.answer.newId = 7;
    Press(Qt::Key_P);
    EXPECT_EQ(m_control.acts, (Acts{{5, Action::Reprint}}));
    EXPECT_EQ(m_view->QueueModel()->Record(m_view->SelectedRow()).id, 7u);
}

// The selection is the operator's choice of a job: it stays on the job when the job ends and takes its place
// among the ended ones, also under a sort; when the job leaves the table the selection is cleared, never
// moved to a neighbour, so the next Delete acts on nothing.
TEST_F(QueueViewTest, TheSelectionFollowsItsJobAndIsClearedWhenTheJobLeaves) {
    for (const int column : {-1, int(CQueueModel::kName)}) {
        SCOPED_TRACE(column);
        ListJobs();
        m_view->sortByColumn(column, Qt::AscendingOrder);
        const auto selected = [this] {
            const int row = m_view->SelectedRow();
            return row < 0 ? 0 : m_view->QueueModel()->Record(row).id;
        };
        Select(3);
        m_view->QueueModel()->OnRecords({m_control.End(3, JobOutcome::Printed)});
        EXPECT_EQ(selected(), 3u);
        if (column < 0) {
            EXPECT_EQ(ShownIds(), (std::vector<std::uint64_t>{1, 2, 4, 3, 6, 5}));
        }
        // The list is read again before the record of the end arrives.
        Select(1);
        const JobRecord ended = m_control.End(1, JobOutcome::Cancelled);
        m_view->QueueModel()->RefreshLive();
        EXPECT_EQ(selected(), 1u);
        m_view->QueueModel()->OnRecords({ended});
        EXPECT_EQ(selected(), 1u);
        if (column < 0) {
            EXPECT_EQ(ShownIds(), (std::vector<std::uint64_t>{2, 4, 1, 3, 6, 5}));
        }

        Select(2);
        std::erase_if(m_control.live, [](const JobRecord& r) { return r.id == 2; });
        m_view->QueueModel()->RefreshLive();
        EXPECT_EQ(m_view->SelectedRow(), -1);
        CMessageBox::SetNextAnswers({true});
        Press(Qt::Key_Delete, Qt::NoModifier);
        EXPECT_TRUE(m_control.acts.empty());
    }
}

TEST_F(QueueViewTest, ARefusedActionShowsItsReason) {
    Select(2);
    m_control.answer = {false, false, "job 2 has just started printing"};
    m_view->Carry(CQueueView::kHold);
    m_control.answer = {false, true, ""};
    m_view->Carry(CQueueView::kHold);
    m_control.answer = {false, false, ""};
    m_view->Carry(CQueueView::kHold);
    EXPECT_EQ(CMessageBox::ShownTexts(), QStringList({"job 2 has just started printing",
                                                      "Job 2 is no longer in the queue or the history.",
                                                      "Job 2 cannot take this action now."}));
    EXPECT_EQ(m_control.acts.size(), 3u);
}

TEST_F(QueueViewTest, CancelAsksFirst) {
    Select(3);
    CMessageBox::SetNextAnswers({false, true});
    Press(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(m_control.acts.empty());
    Press(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(m_control.acts, (Acts{{3, Action::Cancel}}));
    EXPECT_EQ(CMessageBox::ShownTexts(), QStringList(2, "Cancel job 3 (/jobs/3.prn)?"));
}

TEST_F(QueueViewTest, AFailedJobShowsItsReasonOnDemand) {
    Select(1);
    Press(Qt::Key_I);
    EXPECT_TRUE(CMessageBox::ShownTexts().isEmpty()); // a waiting job has no reason
    EXPECT_FALSE(m_view->CommandAction(CQueueView::kShowReason)->isEnabled());

    const QRect cell = m_view->visualRect(m_view->model()->index(RowOf(5), CQueueModel::kName));
    // A real double click: the first click's press and release, then the double click.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(CMessageBox::ShownTexts().size(), 1);
    Press(Qt::Key_I);
    EXPECT_EQ(CMessageBox::ShownTexts(),
              QStringList(2, "Job 5 (/jobs/5.prn) did not print: the print file ended before its last line"));
    EXPECT_TRUE(m_control.acts.empty());
}

// Clicking a header sorts each group on its own, the queue above the history; the third click brings back
// the queue's own order.
TEST_F(QueueViewTest, HeaderClicksSortWithTheQueueAboveTheHistory) {
    QHeaderView* header = m_view->horizontalHeader();
    const QPoint idHeader(header->sectionViewportPosition(CQueueModel::kId) + 5, header->height() / 2);
    const std::vector<std::uint64_t> ascending{1, 2, 3, 4, 5, 6}, descending{4, 3, 2, 1, 6, 5};
    std::vector<std::vector<std::uint64_t>> seen;
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, idHeader);
        seen.push_back(ShownIds());
    }
    EXPECT_TRUE((seen[0] == ascending && seen[1] == descending) ||
                (seen[0] == descending && seen[1] == ascending));
    EXPECT_EQ(seen[2], (std::vector<std::uint64_t>{1, 2, 3, 4, 6, 5}));
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

} // namespace
} // namespace inkora::test
