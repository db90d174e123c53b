/*
 * Tests CQueueModel, a table model over an IJobControl that lists live jobs first and then ended
 * jobs newest first, loading the history a page at a time through canFetchMore and fetchMore.
 * OnRecords updates a row in place for progress, re-reads the live list when jobs arrive or start,
 * and moves an ended job to the top of the history, once even if told twice. Act forwards an
 * action to the control and follows the order the control then reports. The FakeJobControl counts
 * its live and ended queries and records each act, so the tests can check how often the model asks
 * and what it sent.
 */
#include "gui/QueueModel.h"

#include "GuiFixture.h"
#include "QueueJobs.h"
#include "gui/ProgressDelegate.h"
#include "support/FakeJobControl.h"

#include <QSignalSpy>

namespace inkora::test {
namespace {

using Action = IJobControl::Action;
// Every paging expectation below is written in pages, so the tests do not depend on the page
// size's value.
constexpr int kPage = CQueueModel::kPageSize;

class QueueModelTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        // Cell texts below are compared with English strings, so the language is set before any
        // model is built.
        SetLanguage("english");
    }
    // Lists ids in model row order: live jobs first, then the ended jobs loaded so far.
    static std::vector<std::uint64_t> Ids(const CQueueModel& model) {
        std::vector<std::uint64_t> ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.push_back(model.Record(row).id);
        return ids;
    }
    static QString Cell(const CQueueModel& model, int row, int column) {
        return model.data(model.index(row, column)).toString();
    }

    // Each test fills the fake's live and ended lists before constructing the model, which queries
    // them while being built.
    FakeJobControl m_control;
};

TEST_F(QueueModelTest, AHundredThousandEndedJobsOpenWithOnePageAndArriveAPageAtATime) {
    m_control.live = {QueueJob(100'001, CPrintJob::kPrinting), QueueJob(100'002, CPrintJob::kWaiting),
                      QueueJob(100'003, CPrintJob::kHeld)};
    m_control.ended = History(100'000);
    CQueueModel model(m_control);
    // Opening loads only the first page of the history: one ended query, kPage rows after the
    // three live ones.
    EXPECT_EQ(model.rowCount(), 3 + kPage);
    EXPECT_EQ(model.LiveCount(), 3);
    EXPECT_EQ(m_control.endedCalls, 1);
    EXPECT_EQ(model.Record(3).id, 100'000u);

    ASSERT_TRUE(model.canFetchMore({}));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 3 + 2 * kPage);
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row, 3 + kPage, directly after the rows already
    // shown.
    EXPECT_EQ(inserted[0][1].toInt(), 3 + kPage);

    // Scrolling to the end lists every job once, newest first, a page per question.
    while (model.canFetchMore({}))
        model.fetchMore({});
    ASSERT_EQ(model.rowCount(), 3 + 100'000);
    for (int row = 3; row < model.rowCount(); ++row)
        ASSERT_EQ(model.Record(row).id, std::uint64_t(100'000 - (row - 3))) << row;
    // The bound allows one ended query per page plus two more, so the model must ask for whole
    // pages rather than one job at a time.
    EXPECT_LE(m_control.endedCalls, 100'000 / kPage + 2);
}

TEST_F(QueueModelTest, EachColumnShowsWhatTheRecordSays) {
    // Progress is 1200 of 4800 lines, 25%; the rate 120.4 shows as 120 lines/s and 3725 seconds
    // left as 1:02:05.
    JobRecord printing = QueueJob(7, CPrintJob::kPrinting);
    printing.source = JobSource::Network;
    printing.peer = "10.0.0.5:4711";
    printing.name = CPrintJob::kNetworkJobPath;
    printing.copies = 2;
    printing.linesPrinted = 1200;
    printing.linesTotal = 4800;
    printing.linesPerSecond = 120.4;
    printing.secondsLeft = 3725;
    // LocalTime builds moments of the local day, so the expected texts hold in any time zone.
    printing.queued = LocalTime(2026, 3, 4, 5, 6, 7);
    printing.started = LocalTime(2026, 3, 4, 5, 6, 9);
    JobRecord hotFolder = QueueJob(9, CPrintJob::kHeld, true);
    // 300 of 4800 lines is 6.25%, shown as 6%.
    JobRecord failed = EndedJob(5, JobOutcome::Failed, FailureReason::FileEnded);
    failed.linesPrinted = 300;
    failed.linesTotal = 4800;
    failed.ended = LocalTime(2026, 12, 31, 23, 59, 58);
    JobRecord command = EndedJob(4, JobOutcome::Printed);
    command.source = JobSource::CommandLine;
    command.linesPrinted = command.linesTotal = 50;
    // Rows 0 and 1 are the live jobs in the control's order, rows 2 and 3 the ended ones.
    m_control.live = {printing, hotFolder};
    m_control.ended = {failed, command};
    CQueueModel model(m_control);

    using C = CQueueModel;
    const struct {
        int row;
        int column;
        const char* text;
    } cells[] = {
        {0, C::kId, "7"},
        {0, C::kState, "Printing"},
        {0, C::kSource, "network 10.0.0.5:4711"},
        {0, C::kName, CPrintJob::kNetworkJobPath},
        {0, C::kCopies, "2"},
        {0, C::kProgress, "1200 / 4800 lines (25%)  120 lines/s, 1:02:05 left"},
        {0, C::kQueued, "2026-03-04 05:06:07"},
        {0, C::kStarted, "2026-03-04 05:06:09"},
        {0, C::kEnded, ""},
        {0, C::kReason, ""},
        {1, C::kState, "Held"},
        {1, C::kSource, "hot folder"},
        {1, C::kProgress, ""},
        {2, C::kState, "Failed"},
        {2, C::kSource, "file"},
        {2, C::kName, "/jobs/5.prn"},
        {2, C::kProgress, "300 / 4800 lines (6%)"},
        {2, C::kEnded, "2026-12-31 23:59:58"},
        {2, C::kReason, "the print file ended before its last line"},
        {3, C::kState, "Printed"},
        {3, C::kSource, "command line"},
        {3, C::kProgress, "50 / 50 lines (100%)"},
        {3, C::kReason, ""},
    };
    for (const auto& c : cells)
        EXPECT_EQ(Cell(model, c.row, c.column), QString::fromUtf8(c.text)) << c.row << " " << c.column;
    EXPECT_EQ(model.data(model.index(0, C::kProgress), CProgressDelegate::kProgressRole).toInt(), 25);
    // The held job's row has no progress text, and its progress role yields an invalid QVariant
    // rather than 0.
    EXPECT_FALSE(model.data(model.index(1, C::kProgress), CProgressDelegate::kProgressRole).isValid());
    EXPECT_EQ(model.headerData(C::kQueued, Qt::Horizontal).toString(), "Queued");

    SetLanguage("chinese");
    // ApplyLanguage is called after SetLanguage; the test then expects both the header and a cell
    // already loaded in the new language.
    model.ApplyLanguage();
    EXPECT_EQ(model.headerData(C::kQueued, Qt::Horizontal).toString(), QString::fromUtf8("排队时间"));
    EXPECT_EQ(Cell(model, 1, C::kSource), QString::fromUtf8("热文件夹"));
}

TEST_F(QueueModelTest, AProgressReportChangesOnlyItsRowAndAsksTheControlNothing) {
    m_control.live = {QueueJob(1, CPrintJob::kPrinting), QueueJob(2, CPrintJob::kWaiting)};
    m_control.ended = History(500);
    CQueueModel model(m_control);
    // The count of live queries is taken after construction, so the check below sees only what the
    // progress record causes.
    const int liveCalls = m_control.liveCalls;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    JobRecord progress = QueueJob(1, CPrintJob::kPrinting);
    progress.linesPrinted = 10;
    progress.linesTotal = 40;
    // A progress record for a job already listed: 10 of 40 lines gives 25%.
    model.OnRecords({progress});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    // Both ends of the changed range lie on row 0.
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 0);
    EXPECT_EQ(Cell(model, 0, CQueueModel::kProgress), "10 / 40 lines (25%)");
    EXPECT_EQ(m_control.liveCalls, liveCalls);
    // None of the structural signals may fire, so views keep their selection and scroll position.
    for (const QSignalSpy* spy : {&reset, &layout, &moved, &inserted, &removed})
        EXPECT_EQ(spy->count(), 0);
}

TEST_F(QueueModelTest, MovesNewJobsAndEndsKeepEveryRowOnItsJob) {
    m_control.live = {QueueJob(11, CPrintJob::kWaiting), QueueJob(12, CPrintJob::kWaiting),
                      QueueJob(13, CPrintJob::kWaiting)};
    m_control.ended = History(5);
    CQueueModel model(m_control);
    // Persistent indexes follow their jobs only when the model moves rows instead of resetting, so
    // their rows prove each job kept its row.
    const QPersistentModelIndex job12 = model.index(1, CQueueModel::kName);
    const QPersistentModelIndex job13 = model.index(2, CQueueModel::kName);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // To the top: the control reorders its queue; the model follows without a reset.
    m_control.onAct = [this](std::uint64_t id, Action action) {
        ASSERT_EQ(action, Action::Top);
        const auto it = std::find_if(m_control.live.begin(), m_control.live.end(),
                                     [id](const JobRecord& r) { return r.id == id; });
        std::rotate(m_control.live.begin(), it, it + 1);
    };
    EXPECT_TRUE(model.Act(13, Action::Top).ok);
    EXPECT_EQ(m_control.acts, (std::vector<std::pair<std::uint64_t, Action>>{{13, Action::Top}}));
    EXPECT_EQ(Ids(model), (std::vector<std::uint64_t>{13, 11, 12, 5, 4, 3, 2, 1}));
    EXPECT_EQ(job13.row(), 0);

    // A new job and a start re-read the queue.
    m_control.live = {QueueJob(13, CPrintJob::kWaiting), QueueJob(12, CPrintJob::kWaiting),
                      QueueJob(14, CPrintJob::kWaiting), QueueJob(11, CPrintJob::kPrinting)};
    model.OnRecords({QueueJob(14, CPrintJob::kWaiting), QueueJob(11, CPrintJob::kPrinting)});
    EXPECT_EQ(Ids(model), (std::vector<std::uint64_t>{13, 12, 14, 11, 5, 4, 3, 2, 1}));
    EXPECT_EQ(job12.row(), 1);
    EXPECT_EQ(Cell(model, 3, CQueueModel::kState), "Printing");

    // The printing job ends: it leaves the queue for the top of the history, once even when told twice.
    const JobRecord ended = m_control.End(11, JobOutcome::Printed);
    // The second, identical record must not add a second history row.
    model.OnRecords({ended});
    model.OnRecords({ended});
    // Job 11 was the last live row, so becoming the first ended row leaves every id in place; only
    // its state text changes.
    EXPECT_EQ(Ids(model), (std::vector<std::uint64_t>{13, 12, 14, 11, 5, 4, 3, 2, 1}));
    EXPECT_EQ(model.LiveCount(), 3);
    EXPECT_EQ(Cell(model, 3, CQueueModel::kState), "Printed");
    EXPECT_EQ(job12.row(), 1);
    EXPECT_EQ(reset.count(), 0);
}

// A job that ends goes to the top of the ended jobs, whether the model hears of it before or after the
// control lists it, and the pages asked for below the rows shown neither skip nor repeat a job meanwhile.
TEST_F(QueueModelTest, JobsThatEndWhileTheHistoryIsPagedAreListedOnceEach) {
    // A thousand ended jobs and three live ones: the paging must stay consistent while live jobs
    // end between page queries.
    m_control.ended = History(1000);
    m_control.live = {QueueJob(1001, CPrintJob::kHeld), QueueJob(1002, CPrintJob::kWaiting),
                      QueueJob(1003, CPrintJob::kWaiting)};
    CQueueModel model(m_control);
    ASSERT_EQ(model.rowCount(), 3 + kPage);

    // With jobs 1001 and 1003 still live, the ended job 1002 becomes row 2, the top of the
    // history.
    model.OnRecords({m_control.End(1002, JobOutcome::Cancelled)});
    EXPECT_EQ(model.LiveCount(), 2);
    EXPECT_EQ(model.Record(2).id, 1002u);
    model.fetchMore({});
    // The fake lists 1001 as ended before the model hears of it, so the next page query sees one
    // more ended job than the model has shown.
    const JobRecord late = m_control.End(1001, JobOutcome::Printed); // the model hears of it after a page
    model.fetchMore({});
    model.OnRecords({late});
    model.OnRecords({m_control.End(1003, JobOutcome::Printed)});

    while (model.canFetchMore({}))
        model.fetchMore({});
    // The newest ended job first: 1003, 1001, 1002, then the history from 1000 down to 1, each
    // once.
    std::vector<std::uint64_t> expected{1003, 1001, 1002};
    for (std::uint64_t id = 1000; id > 0; --id)
        expected.push_back(id);
    EXPECT_EQ(Ids(model), expected);
    EXPECT_EQ(Cell(model, 2, CQueueModel::kState), "Cancelled");
}

TEST_F(QueueModelTest, OnlyTheActionsAJobCanTakeAreOffered) {
    // Only job 20 is reprintable: its file exists and it is not a network job; job 19 shares the
    // file but came from the network, and job 18's file was never written.
    TempDir files;
    WriteFile(files / "again.prn", "x");
    JobRecord reprintable = EndedJob(20, JobOutcome::Failed, FailureReason::FileEnded);
    reprintable.name = files / "again.prn";
    JobRecord network = EndedJob(19, JobOutcome::Printed);
    network.source = JobSource::Network;
    network.name = files / "again.prn";
    JobRecord gone = EndedJob(18, JobOutcome::Printed);
    gone.name = files / "gone.prn";
    // A network job waits in its connection: it is only cancelled, and the queue's moves do not pass it.
    JobRecord waitingNetwork = QueueJob(28, CPrintJob::kWaiting);
    waitingNetwork.source = JobSource::Network;
    m_control.live = {waitingNetwork,
                      QueueJob(21, CPrintJob::kWaiting),
                      QueueJob(22, CPrintJob::kWaiting),
                      QueueJob(23, CPrintJob::kWaiting),
                      QueueJob(24, CPrintJob::kPrinting),
                      QueueJob(25, CPrintJob::kHeld),
                      QueueJob(26, CPrintJob::kWaiting, true),
                      QueueJob(27, CPrintJob::kHeld, true)};
    m_control.ended = {reprintable, network, gone};
    CQueueModel model(m_control);

    // Hold, Release, Cancel, Up, Down, Top, Reprint; '.' where the job cannot.
    const char* offered[] = {"..C....", "H.C.D..", "H.CUDT.", "H.CU.T.", "..C....", ".RC....",
                             "H......", ".R.....", "......P", ".......", "......."};
    const Action actions[] = {Action::Hold, Action::Release, Action::Cancel, Action::Up,
                              Action::Down, Action::Top,     Action::Reprint};
    ASSERT_EQ(model.rowCount(), int(std::size(offered)));
    for (int row = 0; row < model.rowCount(); ++row) {
        std::string shown;
        for (int a = 0; a < 7; ++a)
            shown += model.CanAct(row, actions[a]) ? "HRCUDTP"[a] : '.';
        EXPECT_EQ(shown, offered[row]) << "job " << model.Record(row).id;
    }
}

} // namespace
} // namespace inkora::test
