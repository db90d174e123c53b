#include "history/JobHistory.h"

#include "engine/JobRegistry.h"
#include "engine/PrintJob.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <random>
#include <sqlite3.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace inkora {

void PrintTo(const JobRecord& r, std::ostream* os) {
    *os << "{id " << r.id << ", " << JobSourceKey(r.source) << " '" << r.peer << "' '" << r.name
        << "', copies " << r.copies << ", status " << r.status << (r.inHotFolder ? ", in hot folder" : "")
        << ", " << JobOutcomeKey(r.outcome) << " " << FailureReasonKey(r.reason) << ", times "
        << r.queued.time_since_epoch().count() << " " << r.started.time_since_epoch().count() << " "
        << r.ended.time_since_epoch().count() << ", lines " << r.linesPrinted << "/" << r.linesTotal << ", "
        << r.linesPerSecond << "/s, " << r.secondsLeft << " s left}";
}

} // namespace inkora

namespace {

using namespace inkora;
using namespace std::chrono_literals;
using inkora::test::TempDir;
namespace fs = std::filesystem;

const JobRecord::Time kNow =
    JobRecord::Time(std::chrono::sys_days(std::chrono::year{2026} / 3 / 14).time_since_epoch());

// An ended job with every field set, each differing with the id.
JobRecord Ended(std::uint64_t id) {
    JobRecord r;
    r.id = id;
    r.source = JobSource::HotFolder;
    r.name = "/jobs/hot/job " + std::to_string(id) + ".prn";
    r.copies = static_cast<int>(id % 5) + 1;
    r.status = CPrintJob::kFinished;
    r.outcome = JobOutcome::Printed;
    r.queued = kNow + std::chrono::seconds(id);
    r.started = r.queued + 2s;
    r.ended = r.started + 1min + std::chrono::nanoseconds(id);
    r.linesTotal = static_cast<std::int64_t>(id) * 1000;
    r.linesPrinted = r.linesTotal;
    return r;
}

JobRecord Printing(std::uint64_t id, std::int64_t lines) {
    JobRecord r = Ended(id);
    r.status = CPrintJob::kPrinting;
    r.outcome = JobOutcome::None;
    r.ended = {};
    r.linesPrinted = lines;
    r.linesPerSecond = 250.5;
    r.secondsLeft = 40;
    return r;
}

// The history's operator messages, told on whichever thread.
class Messages {
public:
    CJobHistory::MessageSink Sink() {
        return [this](const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_texts.push_back(text);
        };
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// A clock the test moves, read from the recording and the writer threads.
class TestClock {
public:
    void Set(JobRecord::Time t) { m_ns = t.time_since_epoch().count(); }
    CJobHistory::Clock Now() {
        return [this] { return JobRecord::Time(JobRecord::Time::duration(m_ns.load())); };
    }

private:
    std::atomic<JobRecord::Time::duration::rep> m_ns{kNow.time_since_epoch().count()};
};

// The name a damaged file was set aside as, from the message that said so.
std::string SetAsideName(const std::string& message, const std::string& file) {
    const std::size_t at = message.find(file + ".corrupt-");
    return at == std::string::npos ? std::string() : message.substr(at, message.find(' ', at) - at);
}

// Runs body in a child process and returns everything it said (at once, through the function it is
// given). For the cases that need a process of their own: one killed, or one that runs as another user.
std::string InChild(const std::function<void(const std::function<void(const std::string&)>&)>& body) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        body([&](const std::string& text) { (void)!write(out[1], text.data(), text.size()); });
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

class JobHistoryTest : public ::testing::Test {
protected:
    std::unique_ptr<CJobHistory> Open(CJobHistory::Options options = {}) {
        if (!options.now)
            options.now = clock.Now();
        return std::make_unique<CJobHistory>(path, messages.Sink(), options);
    }
    // The history's file in folder; in memory only where a folder stands in its place.
    static std::string HistoryIn(const TempDir& folder, bool inMemory) {
        const std::string file = folder / CJobHistory::kFileName;
        if (inMemory)
            fs::create_directory(file);
        return file;
    }
    std::vector<std::uint64_t> Ids(const std::vector<JobRecord>& records) {
        std::vector<std::uint64_t> ids;
        for (const JobRecord& r : records)
            ids.push_back(r.id);
        return ids;
    }

    TempDir dir;
    std::string path = dir / CJobHistory::kFileName;
    Messages messages;
    TestClock clock;
};

TEST_F(JobHistoryTest, EveryFieldReadsBackQueuedWrittenAndAfterARestart) {
    // Every source and reason, a peer, text the SQL must not interpret, an ended file still marked waiting.
    std::vector<JobRecord> jobs;
    for (int i = 0; i <= static_cast<int>(FailureReason::Interrupted); ++i) {
        JobRecord r = Ended(100 + i);
        r.source = static_cast<JobSource>(i % 4);
        r.reason = static_cast<FailureReason>(i);
        r.outcome = i == 0 ? JobOutcome::Cancelled : JobOutcome::Failed;
        r.status = i == 0 ? CPrintJob::kCancelled : CPrintJob::kFailed;
        r.peer = "192.0.2." + std::to_string(i) + ":5" + std::to_string(i);
        r.name = "网络接口打印任务 'x'; DROP TABLE jobs; --\n\t" + std::to_string(i);
        r.inHotFolder = i == 3;
        r.linesPrinted = (std::int64_t{1} << 40) + i;
        r.linesPerSecond = 1234.0625;
        r.secondsLeft = i;
        jobs.push_back(r);
    }
    auto history = Open();
    for (const JobRecord& r : jobs)
        history->OnJobRecord(r);
    for (const JobRecord& r : jobs)
        EXPECT_EQ(history->Find(r.id), r) << "queued";
    ASSERT_TRUE(history->Flush());
    for (const JobRecord& r : jobs)
        EXPECT_EQ(history->Find(r.id), r) << "written";
    history.reset();

    history = Open();
    std::vector<JobRecord> newest = jobs;
    std::reverse(newest.begin(), newest.end());
    EXPECT_EQ(history->Newest({}, 100), newest);
    EXPECT_EQ(history->LastId(), jobs.back().id);
    EXPECT_FALSE(history->Find(1).has_value());
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(JobHistoryTest, LaterEventsOfAJobReplaceItsRowAndOnlyEndedJobsAreListed) {
    auto history = Open();
    JobRecord waiting = Printing(7, 0);
    waiting.status = CPrintJob::kWaiting;
    history->OnJobRecord(waiting);
    EXPECT_EQ(history->Count(), 0u);
    EXPECT_EQ(history->Find(7), waiting);
    history->OnJobRecord(Printing(7, 10));
    ASSERT_TRUE(history->Flush());
    EXPECT_EQ(history->Find(7), Printing(7, 10));
    EXPECT_TRUE(history->Newest({}, 10).empty());
    history->OnJobRecord(Ended(7));
    EXPECT_EQ(history->Count(), 1u);
    EXPECT_EQ(history->Newest({}, 10), std::vector{Ended(7)});
    // A job that ends and is then taken up again (a failed hot-folder file retried) leaves the list.
    history->OnJobRecord(Ended(8));
    history->OnJobRecord(Printing(8, 1));
    EXPECT_EQ(Ids(history->Newest({}, 10)), std::vector<std::uint64_t>{7});
    history.reset();

    history = Open();
    EXPECT_EQ(history->Count(), 2u) << "job 8 was printing when the history closed";
    EXPECT_EQ(history->Find(7), Ended(7));
}

TEST_F(JobHistoryTest, NewestPagesEveryEndedJobLatestToEndFirstOverTheFileAndTheQueue) {
    constexpr std::uint64_t kJobs = 3000;
    std::vector<std::uint64_t> order(kJobs);
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(17));
    auto history = Open();
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Every tenth job is still printing; half the jobs are written before the rest are recorded.
        const std::uint64_t id = order[i];
        history->OnJobRecord(id % 10 == 0 ? Printing(id, 5) : Ended(id));
        if (i == kJobs / 2) {
            ASSERT_TRUE(history->Flush());
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        // After a restart the jobs left printing have ended (interrupted) when they were last heard of, which
        // is before every other job ended: they are listed last, the higher id first among them.
        SCOPED_TRACE(pass == 0 ? "while writing" : "after a restart");
        std::vector<std::uint64_t> expected;
        for (std::uint64_t id = kJobs; id >= 1; --id)
            if (id % 10 != 0)
                expected.push_back(id);
        for (std::uint64_t id = kJobs; pass == 1 && id >= 1; --id)
            if (id % 10 == 0)
                expected.push_back(id);
        ASSERT_EQ(history->Count(), expected.size());
        std::vector<std::uint64_t> paged;
        std::optional<EndedKey> after;
        for (;;) {
            const auto page = history->Newest(after, 97);
            for (const JobRecord& r : page) {
                if (r.id % 10 == 0) {
                    ASSERT_EQ(r.reason, FailureReason::Interrupted);
                    ASSERT_EQ(r.ended, kNow);
                } else {
                    ASSERT_EQ(r, Ended(r.id));
                }
            }
            const auto ids = Ids(page);
            paged.insert(paged.end(), ids.begin(), ids.end());
            if (page.size() < 97)
                break;
            after = EndedKey::Of(page.back());
        }
        EXPECT_EQ(paged, expected);
        EXPECT_TRUE(history->Newest(EndedKey{JobRecord::Time{}, 1}, 10).empty());
        EXPECT_EQ(history->LastId(), kJobs);
        history.reset();
        history = Open();
    }
}

// Ended jobs are listed by when they ended, not by id, and a page asked for after the last job of the page
// before stays right while jobs end between the pages: none is skipped or listed twice.
TEST_F(JobHistoryTest, PagesFollowTheEndTimeWhileJobsEndBetweenThem) {
    const auto endedAt = [](std::uint64_t id, int minute) {
        JobRecord r = Ended(id);
        r.ended = kNow + std::chrono::minutes(minute);
        return r;
    };
    auto history = Open();
    // Job 3 printed long and ended last; jobs 5 and 6 ended in the same instant.
    for (const JobRecord& r :
         {endedAt(3, 50), endedAt(4, 10), endedAt(5, 20), endedAt(6, 20), endedAt(7, 30)})
        history->OnJobRecord(r);
    ASSERT_TRUE(history->Flush());
    history->OnJobRecord(endedAt(8, 40)); // still queued: merged with the file's rows

    auto page = history->Newest({}, 2);
    EXPECT_EQ(Ids(page), (std::vector<std::uint64_t>{3, 8}));
    std::vector<std::uint64_t> rest;
    for (int i = 0; page.size() == 2; ++i) {
        history->OnJobRecord(endedAt(100 + i, 60 + i)); // ends while the operator pages
        page = history->Newest(EndedKey::Of(page.back()), 2);
        for (const JobRecord& r : page)
            rest.push_back(r.id);
    }
    EXPECT_EQ(rest, (std::vector<std::uint64_t>{7, 6, 5, 4}));
    EXPECT_EQ(Ids(history->Newest({}, 3)), (std::vector<std::uint64_t>{102, 101, 100}));

    // A job taken up again (a retried hot-folder file) leaves its old place and ends at the top.
    JobRecord retried = endedAt(4, 90);
    history->OnJobRecord(Printing(4, 1));
    history->OnJobRecord(retried);
    EXPECT_EQ(Ids(history->Newest({}, 1)), std::vector<std::uint64_t>{4});
    EXPECT_EQ(history->Count(), 9u);
}

// A history written before the ended jobs were listed by end time: at its first open it gains the index,
// its jobs interrupted without an end time are dated when they were last heard of, and it lists by end time.
TEST_F(JobHistoryTest, AnOlderFileIsUpgradedInPlaceAtOpen) {
    {
        auto history = Open();
        history->OnJobRecord(Ended(1));
        history->OnJobRecord(Ended(2));
        ASSERT_TRUE(history->Flush());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const auto run = [db](const std::string& sql) {
        char* error = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    };
    const auto ns = [](JobRecord::Time t) { return std::to_string(t.time_since_epoch().count()); };
    run("DROP INDEX jobs_ended");
    // Job 2 was interrupted by an older version: failed, with no end time, last heard of an hour ago.
    run("UPDATE jobs SET ended = 0, outcome = 'failed', recorded = " + ns(kNow - 1h) + " WHERE id = 2");
    sqlite3_close(db);

    auto history = Open();
    const auto listed = history->Newest({}, 10);
    ASSERT_EQ(Ids(listed), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(listed[1].ended, kNow - 1h);
    history.reset();
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    int indexes = 0;
    sqlite3_exec(
        db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'jobs_ended'",
        [](void* count, int, char**, char**) { return ++*static_cast<int*>(count), 0; }, &indexes, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(indexes, 1);
}

TEST_F(JobHistoryTest, JobsThatAnEarlierProcessLeftUnfinishedEndInterrupted) {
    auto history = Open();
    history->OnJobRecord(Ended(1));
    history->OnJobRecord(Printing(2, 300));
    JobRecord waitingFile = Printing(3, 0);
    waitingFile.status = CPrintJob::kWaiting;
    waitingFile.inHotFolder = true;
    history->OnJobRecord(waitingFile);
    history.reset();

    history = Open();
    JobRecord interrupted = Printing(2, 300);
    interrupted.outcome = JobOutcome::Failed;
    interrupted.reason = FailureReason::Interrupted;
    interrupted.status = CPrintJob::kFailed;
    interrupted.linesPerSecond = 0;
    interrupted.secondsLeft = -1;
    interrupted.ended = kNow; // when it was last heard of
    EXPECT_EQ(history->Newest({}, 10), (std::vector{Ended(1), interrupted}));
    EXPECT_FALSE(history->Find(3).has_value()) << "the hot folder lists its waiting files again";
}

// A process killed while it records: the file opens, what was written before is there, and the job that
// was printing is at most one event behind.
TEST_F(JobHistoryTest, AKilledWriterLosesAtMostItsLastEvents) {
    for (std::uint64_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::uint64_t done = 10 * round + 1, printing = done + 1;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CJobHistory writer(path, nullptr);
            writer.OnJobRecord(Ended(done));
            writer.Flush();
            writer.OnJobRecord(Printing(printing, 0));
            writer.Flush();
            (void)!write(ready[1], "x", 1);
            for (std::int64_t lines = 1;; ++lines)
                writer.OnJobRecord(Printing(printing, lines));
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 30 * round));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto history = Open();
        EXPECT_TRUE(history->OnDisk());
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_EQ(history->Find(done), Ended(done));
        const auto last = history->Find(printing);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->reason, FailureReason::Interrupted);
        EXPECT_GE(last->linesPrinted, 0);
        EXPECT_EQ(history->Count(), 2 * (round + 1));
    }
}

// Files the history cannot use: each is set aside with its bytes, said once, and a fresh history works.
TEST_F(JobHistoryTest, ACorruptFileIsSetAsideAndAFreshOneStarted) {
    const auto garbage = [](std::string bytes) {
        std::mt19937 random(5);
        while (bytes.size() < 64 * 1024)
            bytes.push_back(static_cast<char>(random()));
        return bytes;
    };
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> damage; // from a good file's bytes
    };
    const Case cases[] = {
        {"garbage", [&](const std::string&) { return garbage(""); }},
        {"a database header over garbage",
         [&](const std::string&) { return garbage(std::string("SQLite format 3", 16)); }},
        {"cut in its header", [](const std::string& good) { return good.substr(0, 60); }},
        {"cut in half", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        {"a page overwritten",
         [&](const std::string& good) {
             std::string bad = good;
             const std::string noise = garbage("");
             bad.replace(bad.size() / 2, 4096, noise, 0, 4096);
             return bad;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string file = folder / CJobHistory::kFileName;
        {
            CJobHistory good(file, nullptr);
            for (std::uint64_t id = 1; id <= 2000; ++id)
                good.OnJobRecord(Ended(id));
        }
        const std::string bad = c.damage(test::ReadFile(file));
        test::WriteFile(file, bad);

        Messages told;
        {
            CJobHistory history(file, told.Sink());
            EXPECT_TRUE(history.OnDisk());
            EXPECT_EQ(history.Count(), 0u);
            history.OnJobRecord(Ended(5));
            EXPECT_TRUE(history.Flush());
        }
        const auto texts = told.Texts();
        ASSERT_EQ(texts.size(), 1u);
        const std::string aside = SetAsideName(texts[0], file);
        ASSERT_FALSE(aside.empty()) << texts[0];
        EXPECT_EQ(test::ReadFile(aside), bad);
        CJobHistory reopened(file, told.Sink());
        EXPECT_EQ(reopened.Newest({}, 10), std::vector{Ended(5)});
        EXPECT_EQ(told.Texts().size(), 1u);
    }
}

TEST_F(JobHistoryTest, DamageFoundWhileRunningSetsTheFileAsideToo) {
    {
        auto history = Open();
        for (std::uint64_t id = 1; id <= 3000; ++id)
            history->OnJobRecord(Ended(id));
    }
    auto history = Open();
    ASSERT_EQ(history->Count(), 3000u);
    // Overwrite the table's pages behind the open connections' backs.
    std::string bytes = test::ReadFile(path);
    for (std::size_t at = 8192; at < bytes.size(); ++at)
        bytes[at] = static_cast<char>(at * 7);
    {
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The query that meets the damage is told from a short page: a listing fails instead of looking whole.
    EXPECT_EQ(history->ReadFailures().count, 0u);
    history->Newest(EndedKey::Of(Ended(1500)), 10);
    EXPECT_EQ(history->ReadFailures().count, 1u);
    EXPECT_FALSE(history->ReadFailures().reason.empty());
    ASSERT_TRUE(test::WaitFor([&] { return !messages.Texts().empty(); }));
    EXPECT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find(".corrupt-"), std::string::npos) << messages.Texts()[0];
    history->OnJobRecord(Ended(3001));
    EXPECT_TRUE(history->Flush());
    EXPECT_EQ(history->Newest({}, 10), std::vector{Ended(3001)});
    EXPECT_EQ(history->LastId(), 3001u);
}

TEST_F(JobHistoryTest, WithoutAUsableFileTheJobsAreKeptInMemoryAndThatIsSaidOnce) {
    path = dir / "missing/History.sqlite";
    auto history = Open();
    EXPECT_FALSE(history->OnDisk());
    history->OnJobRecord(Printing(1, 5));
    history->OnJobRecord(Ended(1));
    history->OnJobRecord(Ended(2));
    EXPECT_FALSE(history->Flush());
    EXPECT_EQ(history->Newest({}, 10), (std::vector{Ended(2), Ended(1)}));
    EXPECT_EQ(history->LastId(), 2u);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find(path), std::string::npos) << messages.Texts()[0];
    EXPECT_NE(messages.Texts()[0].find("job ids may be given again"), std::string::npos)
        << "nowhere to keep the ids: " << messages.Texts()[0];
    EXPECT_EQ(history->Close(), 2u) << "job 1's records count once";
}

TEST_F(JobHistoryTest, JobsOlderThanTheKeptDaysArePrunedAtOpenAndWhileRunning) {
    clock.Set(kNow - std::chrono::days(40));
    {
        auto history = Open();
        history->OnJobRecord(Ended(9)); // the highest id, pruned below: ids never go back
        clock.Set(kNow - std::chrono::days(20));
        history->OnJobRecord(Ended(4));
    }
    clock.Set(kNow);
    {
        CJobHistory::Options forever;
        forever.keepDays = 0;
        auto history = Open(forever);
        EXPECT_EQ(history->Count(), 2u) << "0 keeps jobs for ever";
    }
    CJobHistory::Options often;
    often.pruneEvery = 10ms;
    auto history = Open(often);
    EXPECT_EQ(Ids(history->Newest({}, 10)), std::vector<std::uint64_t>{4});
    EXPECT_EQ(history->LastId(), 9u);
    history->OnJobRecord(Ended(10));
    ASSERT_TRUE(history->Flush());
    clock.Set(kNow + std::chrono::days(11));
    EXPECT_TRUE(test::WaitFor([&] { return history->Count() == 1; }));
    EXPECT_EQ(Ids(history->Newest({}, 10)), std::vector<std::uint64_t>{10});
    history.reset();
    history = Open();
    EXPECT_EQ(history->LastId(), 10u);
    EXPECT_EQ(history->Count(), 1u);
}

// Recording threads and querying threads at once: every page is in order and complete, nothing is lost.
TEST_F(JobHistoryTest, RecordingAndQueryingFromManyThreads) {
    auto history = Open();
    constexpr std::uint64_t kPerThread = 400;
    std::atomic<bool> recording{true};
    std::vector<std::thread> recorders;
    for (std::uint64_t t = 0; t < 3; ++t)
        recorders.emplace_back([&, t] {
            for (std::uint64_t i = 0; i < kPerThread; ++i) {
                const std::uint64_t id = 1 + t + 3 * i;
                history->OnJobRecord(Printing(id, 1));
                history->OnJobRecord(Ended(id));
            }
        });
    std::thread reader([&] {
        while (recording) {
            const std::size_t count = history->Count();
            const auto page = history->Newest(EndedKey::Of(Ended(history->LastId() / 2 + 1)), 50);
            for (std::size_t i = 0; i < page.size(); ++i) {
                EXPECT_EQ(page[i], Ended(page[i].id));
                if (i > 0) {
                    EXPECT_LT(page[i].id, page[i - 1].id);
                }
            }
            if (count > 0) {
                EXPECT_TRUE(history->Find(history->LastId()).has_value());
            }
        }
    });
    for (std::thread& t : recorders)
        t.join();
    recording = false;
    reader.join();
    EXPECT_EQ(history->Count(), 3 * kPerThread);
    ASSERT_TRUE(history->Flush());
    history.reset();
    history = Open();
    EXPECT_EQ(history->Count(), 3 * kPerThread);
    EXPECT_EQ(history->Newest({}, 1), std::vector{Ended(3 * kPerThread)});
}

// Ids shown before a kill, whether a job or a file waiting in the hot folder holds them, are never given
// again: with the history on disk, and while it lives in memory (a folder stands where its file should).
TEST_F(JobHistoryTest, IdsShownBeforeAKillAreNeverGivenAgain) {
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "on disk");
        TempDir folder;
        const std::string file = HistoryIn(folder, inMemory);
        std::uint64_t shown = 0;
        for (int run = 0; run < 3; ++run) {
            // A job and then 150 waiting files (across a block of ids); the process is killed meanwhile.
            const std::string ids = InChild([&](const auto& say) {
                CJobHistory history(file, nullptr);
                CJobRegistry registry;
                registry.SetHistory(&history);
                auto job = std::make_shared<CPrintJob>(folder / "a.prn", 1);
                registry.Register(job);
                std::uint64_t last = job->Id();
                for (int i = 0; i < 150; ++i)
                    last = registry.WaitingFileId(folder / ("hot/" + std::to_string(i) + ".prn"));
                say(std::to_string(job->Id()) + ' ' + std::to_string(last));
                kill(getpid(), SIGKILL);
            });
            std::istringstream read(ids);
            std::uint64_t first = 0, last = 0;
            ASSERT_TRUE(read >> first >> last) << "run " << run << ": '" << ids << "'";
            EXPECT_GT(first, shown) << "run " << run;
            EXPECT_EQ(last, first + 150);
            shown = last;
        }
    }
}

// A clean stop gives back the reserved ids it never showed, so ids go on one by one from run to run; the
// file and the ids' file kept while the history is in memory alike.
TEST_F(JobHistoryTest, ACleanStopGivesBackTheIdsItNeverShowed) {
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "on disk");
        TempDir folder;
        const std::string file = HistoryIn(folder, inMemory);
        for (std::uint64_t run = 1; run <= 3; ++run) {
            CJobHistory history(file, nullptr);
            CJobRegistry registry;
            registry.SetHistory(&history);
            auto job = std::make_shared<CPrintJob>(folder / "a.prn", 1);
            EXPECT_EQ(registry.Register(job), run);
        }
    }
}

// A stop that cannot write the jobs held in memory says how many: here the file may not grow (as on a
// full disk); a test below fills a real file system.
TEST_F(JobHistoryTest, CloseCountsTheJobsThatCouldNotBeWritten) {
    CJobHistory::Options full;
    full.pageLimit = 8;
    auto history = Open(full);
    ASSERT_TRUE(history->OnDisk());
    for (std::uint64_t id = 1; id <= 50; ++id) {
        JobRecord r = Ended(id);
        r.name += std::string(64 * 1024, 'x'); // more than the file's pages
        history->OnJobRecord(r);
    }
    EXPECT_FALSE(history->Flush());
    EXPECT_EQ(history->Close(), 50u);
    EXPECT_EQ(history->Count(), 50u) << "still listed until the program ends";
    const std::string text = history->NotWrittenText(50);
    EXPECT_NE(text.find("50"), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    history.reset();

    history = Open();
    EXPECT_EQ(history->Count(), 0u);
    history->OnJobRecord(Ended(51));
    EXPECT_EQ(history->Close(), 0u) << "written";
}

TEST_F(JobHistoryTest, CloseOnAFullFileSystemCountsTheJobsNotWritten) {
    TempDir mountPoint;
    if (mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint.Path()};
    const std::string file = mountPoint / CJobHistory::kFileName, filler = mountPoint / "filler";
    {
        CJobHistory history(file, messages.Sink());
        history.OnJobRecord(Ended(1));
        ASSERT_TRUE(history.Flush());
        FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(4096, 'x');
        for (std::size_t size = block.size(); size > 0; size /= 2)
            while (std::fwrite(block.data(), 1, size, f) == size) {
            }
        std::fclose(f);
        for (std::uint64_t id = 2; id <= 51; ++id)
            history.OnJobRecord(Ended(id));
        EXPECT_FALSE(history.Flush());
        EXPECT_EQ(history.Close(), 50u);
    }
    fs::remove(filler);
    CJobHistory reopened(file, nullptr);
    EXPECT_EQ(reopened.Count(), 1u);
}

// Kept days of 0 or beyond a century keep jobs for ever, at open and in the periodic pruning; a century
// still prunes what is older. The cut-off of the largest values would leave the clock's range.
TEST_F(JobHistoryTest, KeptDaysOfZeroOrBeyondACenturyKeepEveryJob) {
    const struct {
        int keepDays;
        bool prunesTheOldest;
    } cases[] = {{0, false},      {36501, false},   {150000, false},  {213503, false},
                 {365000, false}, {1000000, false}, {INT_MAX, false}, {36500, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepDays);
        TempDir folder;
        const std::string file = folder / CJobHistory::kFileName;
        CJobHistory::Options options;
        options.now = clock.Now();
        clock.Set(kNow - std::chrono::days(36600));
        {
            CJobHistory history(file, nullptr, options);
            history.OnJobRecord(Ended(1));
            clock.Set(kNow - std::chrono::days(2000));
            for (std::uint64_t id = 2; id <= 20; ++id)
                history.OnJobRecord(Ended(id));
        }
        clock.Set(kNow);
        options.keepDays = c.keepDays;
        options.pruneEvery = 1ms;
        CJobHistory history(file, nullptr, options);
        // Pruned at open, then periodically: the write after the pause follows a pruning that was due,
        // and the write after that waits for that pruning to be done.
        history.OnJobRecord(Ended(21));
        ASSERT_TRUE(history.Flush());
        std::this_thread::sleep_for(5ms);
        history.OnJobRecord(Ended(22));
        ASSERT_TRUE(history.Flush());
        history.OnJobRecord(Ended(23));
        ASSERT_TRUE(history.Flush());
        if (c.prunesTheOldest) {
            EXPECT_EQ(history.Count(), 22u);
            EXPECT_FALSE(history.Find(1).has_value());
        } else {
            EXPECT_EQ(history.Count(), 23u);
        }
    }
}

// Damage found twice within one second of the clock: the second file set aside takes another name, and
// the first keeps its own bytes.
TEST_F(JobHistoryTest, TwoFilesSetAsideInOneSecondKeepTheirOwnNames) {
    std::vector<std::pair<std::string, std::string>> asides; // name, bytes
    for (int round = 0; round < 2; ++round) {
        const std::string bad = "no history " + std::to_string(round) + std::string(8192, 'x');
        test::WriteFile(path, bad);
        Messages told;
        CJobHistory::Options options;
        options.now = clock.Now();
        CJobHistory history(path, told.Sink(), options);
        ASSERT_EQ(told.Texts().size(), 1u);
        asides.emplace_back(SetAsideName(told.Texts()[0], path), bad);
    }
    EXPECT_NE(asides[0].first, asides[1].first);
    for (const auto& [name, bytes] : asides)
        EXPECT_EQ(test::ReadFile(name), bytes) << name;
}

// A file the service's user may not write is no damaged file: it stays where it is and is listed, the new
// jobs are kept in memory (said once) and their ids beside it, so that a restart that can write it
// neither loses the old jobs nor gives the new ids again.
TEST_F(JobHistoryTest, AFileThatCannotBeWrittenIsListedAndNotSetAside) {
    {
        auto history = Open();
        for (std::uint64_t id = 1; id <= 500; ++id)
            history->OnJobRecord(Ended(id));
    }
    const std::string before = test::ReadFile(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0); // the other user may keep its files beside it
    const std::string seen = InChild([&](const auto& say) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return; // root writes any file: the service runs as nobody here
        std::ostringstream out;
        auto history = Open();
        out << history->OnDisk() << ' ' << history->Count() << ' ';
        const std::uint64_t id = history->ReserveIds(history->LastId() + 1);
        history->OnJobRecord(Ended(id));
        const JobRecord latest = history->Newest({}, 1).front();
        out << id << ' ' << history->Count() << ' ' << latest.id << ' '
            << history->Newest(EndedKey::Of(latest), 1).front().id << ' ' << history->Close() << '\n';
        for (const std::string& text : messages.Texts())
            out << text << '\n';
        say(out.str());
    });
    std::istringstream read(seen);
    bool onDisk = true;
    std::size_t countBefore = 0, countAfter = 0, lost = 0;
    std::uint64_t id = 0, newest = 0, second = 0;
    ASSERT_TRUE(read >> onDisk >> countBefore >> id >> countAfter >> newest >> second >> lost) << seen;
    EXPECT_FALSE(onDisk);
    EXPECT_EQ(countBefore, 500u);
    EXPECT_GT(id, 500u);
    EXPECT_EQ(countAfter, 501u);
    EXPECT_EQ(newest, id);
    EXPECT_EQ(second, 500u);
    EXPECT_EQ(lost, 1u);
    std::vector<std::string> texts;
    for (std::string line; std::getline(read, line);)
        if (!line.empty())
            texts.push_back(line);
    ASSERT_EQ(texts.size(), 1u) << seen;
    EXPECT_NE(texts[0].find(path), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("job ids may be given again"), std::string::npos) << texts[0];
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().string().find(".corrupt-"), std::string::npos) << entry.path();
    EXPECT_EQ(test::ReadFile(path), before);

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    auto history = Open();
    EXPECT_TRUE(history->OnDisk());
    EXPECT_EQ(history->Count(), 500u);
    EXPECT_GE(history->LastId(), id) << "the ids' mark kept beside the file";
}

} // namespace
