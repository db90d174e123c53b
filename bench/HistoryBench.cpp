// The job history at 100,000 jobs (or the count given): opening it, Newest at the top and deep down, Count
// and Find, each beside the plain SQL a simple store would run on the same file, and what recording costs
// the calling thread beside an empty virtual call. Narrow rows (short names) and wide rows (long paths and
// a peer). Median and spread of ten runs, per call, as a Markdown table.
//
//   history_bench [JOBS] [FOLDER]
#include "BenchSupport.h"
#include "engine/PrintJob.h"
#include "history/JobHistory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace inkora;

namespace {

using Clock = std::chrono::steady_clock;

// The runs of one contestant, in microseconds per call.
class Runs {
public:
    void Add(double us) { m_us.push_back(us); }
    std::string Text() const {
        std::vector<double> v = m_us;
        std::sort(v.begin(), v.end());
        const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        char text[96];
        std::snprintf(text, sizeof text, "%.3f µs (%.3f-%.3f)", median, v.front(), v.back());
        return text;
    }

private:
    std::vector<double> m_us;
};

// Microseconds per call of calls calls of f.
double Time(int calls, const std::function<void(int)>& f) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        f(i);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

class CEmptyObserver : public IJobRecordObserver {
public:
    void OnJobRecord(const JobRecord& record) override { asm volatile("" : : "r"(&record) : "memory"); }
};

JobRecord Job(std::uint64_t id, bool wide) {
    JobRecord r;
    r.id = id;
    r.source = wide ? JobSource::Network : JobSource::HotFolder;
    r.name = wide ? "/srv/production/customers/northern-plant/line-3/2026-03/orders/" +
                        std::string(150, 'x') + "/job-" + std::to_string(id) + ".prn"
                  : "job" + std::to_string(id) + ".prn";
    r.peer = wide ? "192.168.100.200:49152" : "";
    r.copies = 2;
    r.status = CPrintJob::kFinished;
    r.outcome = JobOutcome::Printed;
    r.queued = std::chrono::system_clock::now();
    r.started = r.queued;
    // Long and short jobs mixed: the order they ended in is not the order of their ids.
    r.ended = r.queued + std::chrono::milliseconds(id * 7919 % 100003);
    r.linesTotal = r.linesPrinted = 40000;
    return r;
}

// The plain SQL beside the history: a statement prepared once, stepped to its end per call.
class CPlainSql {
public:
    explicit CPlainSql(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "history_bench: cannot open %s\n", path.c_str());
            std::exit(1);
        }
    }
    ~CPlainSql() {
        for (sqlite3_stmt* s : m_statements)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "history_bench: %s\n", sqlite3_errmsg(m_db));
            std::exit(1);
        }
        m_statements.push_back(s);
        return s;
    }
    // Steps s to its end reading every column, as a store building records would; returns the rows.
    static int Run(sqlite3_stmt* s, std::int64_t parameter = -1) {
        if (parameter >= 0)
            sqlite3_bind_int64(s, 1, parameter);
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                (void)sqlite3_column_text(s, c);
            ++rows;
        }
        sqlite3_reset(s);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

void Row(const char* rows, const char* operation, const Runs& ours, const Runs& reference, const char* what) {
    std::printf("| %s | %s | %s | %s | %s |\n", rows, operation, ours.Text().c_str(),
                reference.Text().c_str(), what);
}

void Measure(std::uint64_t jobs, bool wide, const std::string& folder) {
    const std::string path = folder + (wide ? "/wide.sqlite" : "/narrow.sqlite");
    const char* rows = wide ? "wide" : "narrow";
    const auto quiet = [](const std::string& text) {
        std::fprintf(stderr, "history_bench: %s\n", text.c_str());
    };
    {
        const auto start = Clock::now();
        CJobHistory history(path, quiet);
        for (std::uint64_t id = 1; id <= jobs; ++id)
            history.OnJobRecord(Job(id, wide));
        history.Flush();
        std::fprintf(stderr, "history_bench: %llu %s jobs recorded and written in %.2f s\n",
                     static_cast<unsigned long long>(jobs), rows,
                     std::chrono::duration<double>(Clock::now() - start).count());
    }
    constexpr int kCalls = 200;
    const int deep = static_cast<int>(jobs / 2);
    std::mt19937_64 random(11);
    Runs open, openEmpty, newest, newestSql, deepPage, deepSql, count, countSql, find, findSql, record, empty;
    const std::string emptyPath = folder + "/empty.sqlite";
    for (int round = 0; round < bench::kRounds; ++round) {
        auto start = Clock::now();
        auto emptyHistory = std::make_unique<CJobHistory>(emptyPath, quiet);
        openEmpty.Add(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        emptyHistory.reset();
        start = Clock::now();
        auto history = std::make_unique<CJobHistory>(path, quiet);
        open.Add(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        CPlainSql sql(path);
        sqlite3_stmt* top = sql.Prepare("SELECT * FROM jobs ORDER BY ended DESC, id DESC LIMIT 100");
        sqlite3_stmt* page =
            sql.Prepare("SELECT * FROM jobs ORDER BY ended DESC, id DESC LIMIT 100 OFFSET ?");
        sqlite3_stmt* all = sql.Prepare("SELECT count(*) FROM jobs");
        sqlite3_stmt* one = sql.Prepare("SELECT * FROM jobs WHERE id = ?");
        std::vector<std::int64_t> ids(kCalls);
        for (auto& id : ids)
            id = static_cast<std::int64_t>(random() % jobs) + 1;

        // The page below the job that stands deep down the list, as a view scrolled that far asks for it.
        const std::vector<JobRecord> above = history->Newest({}, std::size_t(deep));
        const EndedKey cursor = EndedKey::Of(above.back());

        newest.Add(Time(kCalls, [&](int) { (void)history->Newest({}, 100); }));
        newestSql.Add(Time(kCalls, [&](int) { CPlainSql::Run(top); }));
        deepPage.Add(Time(kCalls / 10, [&](int) { (void)history->Newest(cursor, 100); }));
        deepSql.Add(Time(kCalls / 10, [&](int) { CPlainSql::Run(page, deep); }));
        count.Add(Time(kCalls, [&](int) { (void)history->Count(); }));
        countSql.Add(Time(kCalls / 10, [&](int) { CPlainSql::Run(all); }));
        find.Add(Time(kCalls, [&](int i) { (void)history->Find(static_cast<std::uint64_t>(ids[i])); }));
        findSql.Add(Time(kCalls, [&](int i) { CPlainSql::Run(one, ids[i]); }));

        // Recording: a printing job's progress, as the printing thread reports it, beside an empty call.
        CEmptyObserver nothing;
        IJobRecordObserver* observers[] = {history.get(), &nothing};
        JobRecord progress = Job(jobs + 1 + round, wide);
        progress.outcome = JobOutcome::None;
        progress.status = CPrintJob::kPrinting;
        Runs* series[] = {&record, &empty};
        for (int which = 0; which < 2; ++which)
            series[which]->Add(Time(kCalls * 10, [&](int i) {
                progress.linesPrinted = i;
                observers[which]->OnJobRecord(progress);
            }));
        progress.outcome = JobOutcome::Cancelled;
        history->OnJobRecord(progress);
        history->Flush();
    }
    char deepName[64];
    std::snprintf(deepName, sizeof deepName, "Newest(below job %d, 100)", deep);
    Row(rows, "open", open, openEmpty, "an empty history");
    Row(rows, "Newest({}, 100)", newest, newestSql, "`ORDER BY ended DESC, id DESC LIMIT 100`");
    Row(rows, deepName, deepPage, deepSql, "the same with `OFFSET`");
    Row(rows, "Count()", count, countSql, "`SELECT count(*)`");
    Row(rows, "Find(random id)", find, findSql, "`WHERE id = ?`");
    Row(rows, "OnJobRecord (caller's thread)", record, empty, "an empty virtual call");
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t jobs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const std::string folder = bench::MakeTempFolder(argc > 2 ? argv[2] : nullptr, "inkora-history-bench");
    std::printf("Job history, %llu jobs; median (fastest-slowest) of %d runs, per call\n\n",
                static_cast<unsigned long long>(jobs), bench::kRounds);
    std::printf("| rows | operation | history | reference | the reference is |\n|---|---|---|---|---|\n");
    for (const bool wide : {false, true})
        Measure(jobs, wide, folder);
    std::filesystem::remove_all(folder);
    return 0;
}
