#include "engine/JobRegistry.h"

#include "FakeHistoryStore.h"
#include "engine/JobRecordObserver.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserverFanOut.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace inkora {
namespace {

class Records : public IJobRecordObserver {
public:
    void OnJobRecord(const JobRecord& record) override { told.push_back(record); }
    std::vector<JobRecord> told;
};

std::shared_ptr<CPrintJob> Job(const std::string& path, JobSource source = JobSource::File) {
    auto job = std::make_shared<CPrintJob>(path, 1);
    job->SetSource(source);
    return job;
}

TEST(JobRegistryTest, IdsStartAboveTheHistoryAndStayWithTheirJobs) {
    test::FakeHistoryStore history;
    history.SetLastId(41);
    CJobRegistry registry;
    registry.SetHistory(&history);
    const auto a = Job("/a.prn");
    const auto b = Job("/b.prn");
    EXPECT_EQ(registry.Register(a), 42u);
    EXPECT_EQ(registry.Register(b), 43u);
    EXPECT_EQ(registry.Register(a), 42u) << "registering again changes nothing";
    registry.OnStatusChanged(a, 1);
    EXPECT_EQ(a->Id(), 42u);
    EXPECT_EQ(registry.LiveJob(43), b);

    // A job the engine reports before anyone registered it gets its id then.
    const auto c = Job("/c.prn");
    registry.OnStatusChanged(c, 1);
    EXPECT_EQ(c->Id(), 44u);
    // Waiting hot-folder files draw from the same ids; the job made for one takes its file's id.
    const std::uint64_t fileId = registry.WaitingFileId("/hot/x.prn");
    EXPECT_EQ(fileId, 45u);
    EXPECT_EQ(registry.WaitingFileId("/hot/x.prn"), fileId);
    const auto x = Job("/hot/x.prn", JobSource::HotFolder);
    EXPECT_EQ(registry.Register(x), fileId);
    EXPECT_EQ(registry.WaitingFilePath(fileId), "");
    EXPECT_EQ(registry.Register(Job("/d.prn")), 46u);
}

TEST(JobRegistryTest, EveryChangeIsToldWithTimesAndAnEndedJobMovesToTheEnded) {
    test::FakeHistoryStore history;
    Records records;
    CJobRegistry registry;
    registry.SetHistory(&history);
    registry.AddRecordObserver(&records);
    const auto job = Job("/net", JobSource::Network);
    job->SetPeer("10.0.0.7:51234");
    job->SetLinesTotal(10);
    registry.OnJobAdded(job);
    job->SetStatus(CPrintJob::kPrinting);
    registry.OnStatusChanged(job, 1);
    job->End(JobOutcome::Failed, FailureReason::ClientClosed);
    registry.OnStatusChanged(job, 1);

    ASSERT_EQ(records.told.size(), 3u);
    EXPECT_EQ(history.Told(), 3u) << "the history is told as well, first";
    const JobRecord& queued = records.told[0];
    EXPECT_EQ(queued.source, JobSource::Network);
    EXPECT_EQ(queued.peer, "10.0.0.7:51234");
    EXPECT_EQ(queued.status, CPrintJob::kWaiting);
    EXPECT_NE(queued.queued, JobRecord::Time{});
    EXPECT_EQ(queued.started, JobRecord::Time{});
    EXPECT_NE(records.told[1].started, JobRecord::Time{});
    const JobRecord& ended = records.told[2];
    EXPECT_EQ(ended.outcome, JobOutcome::Failed);
    EXPECT_EQ(ended.reason, FailureReason::ClientClosed);
    EXPECT_EQ(ended.linesTotal, 10);
    EXPECT_GE(ended.ended, ended.started);
    EXPECT_EQ(ended.queued, queued.queued);

    EXPECT_EQ(registry.LiveJob(ended.id), nullptr);
    EXPECT_TRUE(registry.LiveRecords().empty());
    ASSERT_EQ(registry.EndedCount(), 1u);
    EXPECT_EQ(registry.Ended({}, 10)[0].id, ended.id);
    EXPECT_EQ(registry.EndedRecord(ended.id)->reason, FailureReason::ClientClosed);
}

TEST(JobRegistryTest, AJobThatPrintsAgainKeepsItsIdAndItsQueuedTime) {
    CJobRegistry registry;
    const auto first = Job("/a.prn");
    registry.Register(first);
    first->SetStatus(CPrintJob::kPrinting);
    registry.OnStatusChanged(first, 1);
    first->End(JobOutcome::Printed);
    registry.OnStatusChanged(first, 1);
    const JobRecord colour = registry.Ended({}, 1).at(0);

    // The white pass: a job of its own carrying its first pass's id.
    const auto white = Job("/a.prn");
    white->SetId(first->Id());
    registry.OnJobAdded(white);
    ASSERT_EQ(registry.LiveJob(first->Id()), white);
    EXPECT_EQ(registry.EndedCount(), 0u) << "the job is live again";
    const JobRecord live = registry.LiveRecords().at(0);
    EXPECT_EQ(live.queued, colour.queued);
    EXPECT_EQ(live.started, colour.started);
    white->End(JobOutcome::Cancelled);
    registry.OnStatusChanged(white, 1);
    ASSERT_EQ(registry.EndedCount(), 1u);
    EXPECT_EQ(registry.Ended({}, 1)[0].outcome, JobOutcome::Cancelled);
}

TEST(JobRegistryTest, EndedJobsInMemoryAreTheLatestToEndAndPageByTheirKey) {
    CJobRegistry registry(3);
    std::vector<std::shared_ptr<CPrintJob>> jobs;
    for (int i = 0; i < 5; ++i) {
        jobs.push_back(Job("/j" + std::to_string(i)));
        registry.Register(jobs.back());
    }
    // They end in another order than they were queued: ids 3, 1, 5, 2, 4.
    for (const int i : {2, 0, 4, 1, 3}) {
        jobs[std::size_t(i)]->End(JobOutcome::Printed);
        registry.OnStatusChanged(jobs[std::size_t(i)], 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // each its own end time
    }
    ASSERT_EQ(registry.EndedCount(), 3u);
    const auto first = registry.Ended({}, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id, 4u);
    const auto rest = registry.Ended(EndedKey::Of(first[0]), 10);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].id, 2u);
    EXPECT_EQ(rest[1].id, 5u);
    EXPECT_FALSE(registry.EndedRecord(3)) << "the first to end is the first forgotten";
    EXPECT_TRUE(registry.EndedRecord(5));
}

TEST(JobRegistryTest, AHoldByTheStopCommandIsToldToo) {
    Records records;
    CJobRegistry registry;
    registry.AddRecordObserver(&records);
    const auto job = Job("/a.prn");
    registry.Register(job);
    job->Cancel(); // a waiting job is held
    ASSERT_EQ(records.told.size(), 2u);
    EXPECT_EQ(records.told[1].status, CPrintJob::kHeld);
    job->Cancel(); // held already: nothing new
    EXPECT_EQ(records.told.size(), 2u);
}

TEST(JobRegistryTest, RateAndTimeLeftWhilePrinting) {
    CJobRegistry registry;
    const auto job = Job("/a.prn");
    job->SetLinesTotal(1000);
    registry.Register(job);
    job->SetStatus(CPrintJob::kPrinting);
    registry.OnStatusChanged(job, 1);
    EXPECT_EQ(registry.LiveRecords()[0].secondsLeft, -1) << "nothing printed yet: unknown";
    job->SetLinesPrinted(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const JobRecord record = registry.LiveRecords()[0];
    ASSERT_GT(record.linesPerSecond, 0);
    EXPECT_LE(record.linesPerSecond, 100 / 0.25);
    EXPECT_EQ(record.secondsLeft, std::int64_t(std::ceil(900 / record.linesPerSecond)));
}

TEST(PrintObserverFanOutTest, ReportsReachEveryObserverInOrder) {
    struct Order : IPrintObserver {
        Order(std::vector<int>& seen, int name) : seen(seen), name(name) {}
        void OnJobAdded(const std::shared_ptr<CPrintJob>&) override { seen.push_back(name); }
        void OnOperatorMessage(const std::string&) override { seen.push_back(-name); }
        std::vector<int>& seen;
        int name;
    };
    std::vector<int> seen;
    Order one(seen, 1), two(seen, 2);
    CPrintObserverFanOut fanOut;
    fanOut.Add(&one);
    fanOut.Add(nullptr);
    fanOut.Add(&two);
    fanOut.OnJobAdded(Job("/a.prn"));
    fanOut.OnOperatorMessage("text");
    EXPECT_EQ(seen, (std::vector<int>{1, 2, -1, -2}));
}

// What the front end saw of each job: the status it read, in order.
struct SeenStatus : IPrintObserver {
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int) override {
        seen.emplace_back(job->Path(), job->Status());
    }
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override { OnStatusChanged(job, 1); }
    std::vector<std::pair<std::string, int>> seen;
};

// An ended job is told to the front end and the record observers, and listed as ended, only once the
// history has kept its record; what came after it waits too, and a report of a job that ends meanwhile
// never shows that end early. The printing side never waits for it.
TEST(JobRegistryTest, AnEndGoesOutOnlyOnceTheHistoryHasKeptIt) {
    test::FakeHistoryStore history;
    CJobRegistry registry;
    registry.SetHistory(&history);
    Records records;
    registry.AddRecordObserver(&records);
    SeenStatus front;
    CPrintObserverFanOut fanOut(&registry.Reports());
    fanOut.Add(&registry);
    fanOut.Add(&front);
    history.HoldCommits();

    const auto a = Job("/a.prn"), b = Job("/b.prn");
    fanOut.OnJobAdded(a);
    a->SetStatus(CPrintJob::kPrinting);
    fanOut.OnStatusChanged(a, 1);
    EXPECT_EQ(front.seen.size(), 2U); // nothing held yet: told at once
    a->End(JobOutcome::Printed);
    fanOut.OnStatusChanged(a, 1);
    fanOut.OnJobAdded(b); // behind a's end
    b->SetStatus(CPrintJob::kPrinting);
    fanOut.OnStatusChanged(b, 1);

    ASSERT_TRUE(history.Latest(a->Id()) && history.Latest(a->Id())->HasEnded()); // recorded at once
    EXPECT_EQ(front.seen.size(), 2U);
    EXPECT_TRUE(std::none_of(records.told.begin(), records.told.end(),
                             [](const JobRecord& r) { return r.HasEnded(); }));
    // Listed as it was before it ended, not yet among the ended ones.
    auto live = registry.LiveRecords();
    ASSERT_EQ(live.size(), 2U);
    EXPECT_EQ(live[0].status, CPrintJob::kPrinting);
    EXPECT_EQ(registry.EndedCount(), 0U);
    EXPECT_TRUE(registry.Ended(std::nullopt, 10).empty());

    // b ends before a's end is kept: its reports, posted while it printed, must not read that end.
    b->End(JobOutcome::Failed, FailureReason::DriverRefusedLine);
    fanOut.OnStatusChanged(b, 1);
    history.Commit(history.Received() - 1); // a's end, not b's
    const std::vector<std::pair<std::string, int>> afterA{
        {"/a.prn", CPrintJob::kWaiting}, {"/a.prn", CPrintJob::kPrinting}, {"/a.prn", CPrintJob::kFinished}};
    EXPECT_EQ(front.seen, afterA);
    ASSERT_EQ(registry.Ended(std::nullopt, 10).size(), 1U);
    EXPECT_EQ(registry.Ended(std::nullopt, 10)[0].id, a->Id());
    EXPECT_EQ(registry.LiveRecords().size(), 1U); // b, as it was while it printed

    history.Commit();
    auto all = afterA;
    all.emplace_back("/b.prn", CPrintJob::kFailed); // its add, then its end; the change between says the same
    all.emplace_back("/b.prn", CPrintJob::kFailed);
    EXPECT_EQ(front.seen, all);
    EXPECT_EQ(registry.EndedCount(), 2U);
    EXPECT_TRUE(registry.LiveRecords().empty());
    ASSERT_FALSE(records.told.empty());
    EXPECT_EQ(records.told.back().id, b->Id());
    EXPECT_TRUE(records.told.back().HasEnded());
}

} // namespace
} // namespace inkora
