/*
 * Wraps one SQLite connection for the job history. The constructor opens the file; a writer also
 * switches it to write-ahead logging, runs a quick integrity check and creates or checks the
 * schema, while a reader is made query-only. Statement prepares each SQL text once and caches it
 * by its pointer. Each use goes through a CQuery that binds parameters in order, steps, and resets
 * the statement when it goes out of scope, so a cached statement is ready for its next use. Every
 * failure becomes a CHistoryError with SQLite's code, which callers test with IsCorruption to tell
 * damage from other trouble.
 */
#include "history/HistoryDatabase.h"

#include "engine/PrintJob.h"

#include <sqlite3.h>
#include <string_view>

namespace inkora {

namespace {

// Kept in the file's user_version; a file of a later schema is not one this version can read.
constexpr int kSchemaVersion = 1;

// Run only when the stored user_version is below kSchemaVersion; IF NOT EXISTS keeps it harmless
// on a file that already has some of the tables.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS jobs(
    id INTEGER PRIMARY KEY,
    source TEXT NOT NULL,
    peer TEXT NOT NULL,
    name TEXT NOT NULL,
    copies INTEGER NOT NULL,
    status INTEGER NOT NULL,
    in_hot_folder INTEGER NOT NULL,
    outcome TEXT NOT NULL,
    reason TEXT NOT NULL,
    queued INTEGER NOT NULL,
    started INTEGER NOT NULL,
    ended INTEGER NOT NULL,
    lines_printed INTEGER NOT NULL,
    lines_total INTEGER NOT NULL,
    lines_per_second REAL NOT NULL,
    seconds_left INTEGER NOT NULL,
    recorded INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS jobs_recorded ON jobs(recorded);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
)";

// One column list shared by the upsert and the selects, so the column order matches the binding
// order in Write and the column numbers in CQuery::Record (id is 0, seconds_left is 15).
#define INKORA_JOB_COLUMNS                                                                                   \
    "id, source, peer, name, copies, status, in_hot_folder, outcome, reason, queued, started, ended, "       \
    "lines_printed, lines_total, lines_per_second, seconds_left"

// Seventeen placeholders: the sixteen job columns, then recorded. INSERT OR REPLACE on the primary
// key id lets a later write of the same job overwrite the earlier row.
constexpr const char* kUpsert = "INSERT OR REPLACE INTO jobs(" INKORA_JOB_COLUMNS
                                ", recorded) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The upsert keeps the larger value, so this statement never lowers the mark: with 40 stored,
// writing 35 keeps 40 and writing 50 stores 50.
constexpr const char* kKeepLastId = "INSERT INTO meta(key, value) VALUES('last_id', ?) "
                                    "ON CONFLICT(key) DO UPDATE SET value = max(value, excluded.value)";
// The same value is bound twice: the statement only lowers the mark, and it does nothing when
// there is no last_id row.
constexpr const char* kLowerLastId = "UPDATE meta SET value = ? WHERE key = 'last_id' AND value > ?";
// The higher of the kept mark and the largest id present, each 0 when absent: an empty file gives
// 0, and a file without a meta row still reports its jobs' highest id.
constexpr const char* kLastId = "SELECT max(coalesce((SELECT value FROM meta WHERE key = 'last_id'), 0), "
                                "coalesce((SELECT max(id) FROM jobs), 0))";
// RETURNING hands back each deleted id as a row, which Prune collects.
constexpr const char* kPrune = "DELETE FROM jobs WHERE recorded < ? RETURNING id";
// Jobs still without an outcome that came from the hot folder; the caller binds the key of
// JobOutcome::None.
constexpr const char* kForgetWaitingFiles = "DELETE FROM jobs WHERE outcome = ? AND in_hot_folder <> 0";
// Ended jobs are listed by the time they ended: made at every writer's open, so a file from before has it
// from its first open on. Nothing else changes in the file, which older versions still read and write.
constexpr const char* kEndedIndex = "CREATE INDEX IF NOT EXISTS jobs_ended ON jobs(ended, id)";
// A job that a process left unfinished ended when it was last heard of.
constexpr const char* kEndInterrupted = "UPDATE jobs SET outcome = ?, reason = ?, status = ?, "
                                        "lines_per_second = 0, seconds_left = -1, ended = recorded "
                                        "WHERE outcome = ?";
// The same for such jobs that an earlier version ended without a time.
constexpr const char* kDateUndated = "UPDATE jobs SET ended = recorded WHERE ended = 0 AND outcome <> ?";
// A row counts as ended when its outcome differs from the bound key of JobOutcome::None.
constexpr const char* kEndedKeys = "SELECT ended, id FROM jobs WHERE outcome <> ?";
// BETWEEN includes both bounds; ordering by ended and then id, both descending, walks the
// jobs_ended index backwards.
constexpr const char* kEndedBetween = "SELECT " INKORA_JOB_COLUMNS " FROM jobs WHERE ended BETWEEN ? AND ? "
                                      "AND outcome <> ? ORDER BY ended DESC, id DESC";
constexpr const char* kFind = "SELECT " INKORA_JOB_COLUMNS " FROM jobs WHERE id = ?";
// IMMEDIATE takes the write lock at the start, so a busy file fails at BEGIN, after the busy
// timeout, before any row is written.
constexpr const char* kBegin = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";

// Times go into integer columns as nanoseconds since the epoch; TimeOf converts them back.
std::int64_t Nanoseconds(JobRecord::Time t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

JobRecord::Time TimeOf(std::int64_t nanoseconds) {
    return JobRecord::Time(
        std::chrono::duration_cast<JobRecord::Time::duration>(std::chrono::nanoseconds(nanoseconds)));
}

// One use of a prepared statement: binds in order, steps, and resets the statement when it goes.
class CQuery {
public:
    // The statement stays owned by the database's cache; CQuery only borrows it for one use.
    CQuery(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}
    // Reset and clear run on every exit, including a throw from Bind or Next, so the next CQuery
    // finds the cached statement unbound and ready to run again.
    ~CQuery() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    CQuery(const CQuery&) = delete;
    CQuery& operator=(const CQuery&) = delete;

    // m_bound starts at 0 and is raised before each bind, matching SQLite's parameter numbers that
    // start at 1, so Bind calls must follow the order of the placeholders.
    CQuery& Bind(std::int64_t value) { return Check(sqlite3_bind_int64(m_statement, ++m_bound, value)); }
    // The id is stored as the same 64 bits in a signed column; Record casts them back to unsigned.
    CQuery& Bind(std::uint64_t value) { return Bind(static_cast<std::int64_t>(value)); }
    CQuery& Bind(int value) { return Bind(static_cast<std::int64_t>(value)); }
    CQuery& Bind(double value) { return Check(sqlite3_bind_double(m_statement, ++m_bound, value)); }
    CQuery& Bind(std::string_view value) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the view may point into a temporary that
        // ends before the statement steps.
        return Check(sqlite3_bind_text(m_statement, ++m_bound, value.data(), static_cast<int>(value.size()),
                                       SQLITE_TRANSIENT));
    }
    // True with a row to read, false when done.
    bool Next() {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        // Any result other than ROW or DONE, such as BUSY after the timeout or a full disk, throws
        // with the connection's message.
        if (result != SQLITE_DONE)
            throw CHistoryError(result, sqlite3_errmsg(m_db));
        return false;
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    double Real(int column) const { return sqlite3_column_double(m_statement, column); }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        // A NULL column gives an empty string; the byte count also keeps any embedded zero bytes.
        return text ? std::string(text, sqlite3_column_bytes(m_statement, column)) : std::string();
    }

    JobRecord Record() const {
        JobRecord r;
        r.id = static_cast<std::uint64_t>(Int(0));
        // An unknown source key reads as File, and an unknown reason below reads as None.
        r.source = JobSourceFromKey(Text(1)).value_or(JobSource::File);
        r.peer = Text(2);
        r.name = Text(3);
        r.copies = static_cast<int>(Int(4));
        r.status = static_cast<int>(Int(5));
        r.inHotFolder = Int(6) != 0;
        // An outcome a later version added still means the job ended.
        r.outcome = JobOutcomeFromKey(Text(7)).value_or(JobOutcome::Failed);
        r.reason = FailureReasonFromKey(Text(8)).value_or(FailureReason::None);
        r.queued = TimeOf(Int(9));
        r.started = TimeOf(Int(10));
        r.ended = TimeOf(Int(11));
        r.linesPrinted = Int(12);
        r.linesTotal = Int(13);
        r.linesPerSecond = Real(14);
        r.secondsLeft = Int(15);
        return r;
    }

private:
    // Every bind result passes through here, so a failed bind throws before the statement steps.
    CQuery& Check(int result) {
        if (result != SQLITE_OK)
            throw CHistoryError(result, sqlite3_errmsg(m_db));
        return *this;
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    int m_bound = 0;
};

} // namespace

CHistoryError::CHistoryError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}

bool CHistoryError::IsCorruption() const {
    // Extended result codes carry the primary code in their low byte, so an extended corruption
    // code counts as well.
    const int primary = m_code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

CHistoryDatabase::CHistoryDatabase(const std::string& path, Role role, unsigned pageLimit) {
    // NOMUTEX leaves the connection without locking of its own, which fits its use from one thread
    // at a time.
    const int open = sqlite3_open_v2(
        path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A constructor that throws runs no destructor, so this catch closes the handle and any
    // prepared statements itself.
    try {
        // A failed open may still leave a handle, and Fail reads its message from it; with no
        // handle Fail reports out of memory.
        if (open != SQLITE_OK)
            Fail();
        // A statement waits up to two seconds for another connection's lock before it fails with
        // BUSY.
        sqlite3_busy_timeout(m_db, 2000);
        // A reader skips the journal, integrity and schema steps and works with the file as the
        // writer left it.
        if (role == Role::Reader) {
            Execute("PRAGMA query_only = 1");
            return;
        }
        {
            CQuery mode(m_db, Statement("PRAGMA journal_mode = WAL"));
            if (!mode.Next() || mode.Text(0) != "wal")
                throw CHistoryError(SQLITE_CANTOPEN, "the write-ahead log cannot be used");
        }
        Execute("PRAGMA synchronous = NORMAL");
        if (pageLimit > 0)
            Execute(("PRAGMA max_page_count = " + std::to_string(pageLimit)).c_str());
        {
            // quick_check answers ok on a sound file and otherwise lists its findings; the first
            // finding becomes the error text under a corruption code, so the history treats the
            // file as damaged.
            CQuery check(m_db, Statement("PRAGMA quick_check"));
            if (check.Next() && check.Text(0) != "ok")
                throw CHistoryError(SQLITE_CORRUPT, check.Text(0));
        }
        std::int64_t stored = 0;
        {
            CQuery version(m_db, Statement("PRAGMA user_version"));
            stored = version.Next() ? version.Int(0) : 0;
        }
        // A newer schema is refused with CANTOPEN, not a corruption code, so the history keeps the
        // file in place instead of setting it aside.
        if (stored > kSchemaVersion)
            throw CHistoryError(SQLITE_CANTOPEN, "written by a later version of the program");
        // A new file has user_version 0, so the schema is created and the version stamped on its
        // first writer open.
        if (stored < kSchemaVersion) {
            Execute(kSchema);
            Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        }
        Execute(kEndedIndex);
    } catch (...) {
        Close();
        throw;
    }
}

CHistoryDatabase::~CHistoryDatabase() {
    Close();
}

// Statements are finalized before the close, so close_v2 can free the connection at once.
void CHistoryDatabase::Close() {
    for (const auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    sqlite3_close_v2(m_db); // harmless on nullptr
    m_db = nullptr;
}

// With no handle, the open itself could not allocate one, and there is no connection to ask for a
// message.
void CHistoryDatabase::Fail() const {
    if (!m_db)
        throw CHistoryError(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
    throw CHistoryError(sqlite3_errcode(m_db), sqlite3_errmsg(m_db));
}

void CHistoryDatabase::Execute(const char* sql) const {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail();
}

// operator[] adds an empty entry on first use. The key is the pointer, so a statement is found
// again only through the same string, as with the named constants. After a failed prepare the
// entry stays empty, and the next call tries again.
sqlite3_stmt* CHistoryDatabase::Statement(const char* sql) const {
    auto& statement = m_statements[sql];
    // PERSISTENT tells SQLite the statement will be kept and reused many times.
    if (!statement &&
        sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        Fail();
    return statement;
}

// The rows come in id order. An empty map only raises the mark, which is how ReserveIds and
// OpenDatabases use it.
void CHistoryDatabase::Write(const std::map<std::uint64_t, Row>& rows, std::uint64_t lastId) {
    CQuery(m_db, Statement(kBegin)).Next();
    try {
        for (const auto& [id, row] : rows) {
            const JobRecord& r = row.record;
            CQuery upsert(m_db, Statement(kUpsert));
            upsert.Bind(r.id).Bind(JobSourceKey(r.source)).Bind(r.peer).Bind(r.name).Bind(r.copies);
            upsert.Bind(r.status).Bind(r.inHotFolder ? 1 : 0).Bind(JobOutcomeKey(r.outcome));
            upsert.Bind(FailureReasonKey(r.reason)).Bind(Nanoseconds(r.queued)).Bind(Nanoseconds(r.started));
            upsert.Bind(Nanoseconds(r.ended)).Bind(r.linesPrinted).Bind(r.linesTotal).Bind(r.linesPerSecond);
            upsert.Bind(r.secondsLeft).Bind(Nanoseconds(row.recorded)).Next();
        }
        // The mark is written in the same transaction as the rows, so a commit never leaves jobs
        // with ids above the kept mark.
        CQuery(m_db, Statement(kKeepLastId)).Bind(lastId).Next();
        CQuery(m_db, Statement(kCommit)).Next();
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); // fails harmlessly when none is open
        throw;
    }
}

// A single UPDATE outside an explicit transaction commits on its own.
void CHistoryDatabase::LowerLastId(std::uint64_t lastId) {
    CQuery(m_db, Statement(kLowerLastId)).Bind(lastId).Bind(lastId).Next();
}

// The cutoff is compared with recorded, the time the history received the row, not the time the
// job ended.
std::vector<std::uint64_t> CHistoryDatabase::Prune(Time cutoff) {
    std::vector<std::uint64_t> ids;
    CQuery prune(m_db, Statement(kPrune));
    prune.Bind(Nanoseconds(cutoff));
    while (prune.Next())
        ids.push_back(static_cast<std::uint64_t>(prune.Int(0)));
    return ids;
}

// Order matters. Waiting hot-folder files are deleted first so the next update does not turn them
// into failed jobs. The undated pass then finds none of the jobs just ended, which already carry
// ended = recorded.
void CHistoryDatabase::EndInterrupted() {
    CQuery(m_db, Statement(kBegin)).Next();
    try {
        const std::string_view none = JobOutcomeKey(JobOutcome::None);
        CQuery(m_db, Statement(kForgetWaitingFiles)).Bind(none).Next();
        CQuery(m_db, Statement(kEndInterrupted))
            .Bind(JobOutcomeKey(JobOutcome::Failed))
            .Bind(FailureReasonKey(FailureReason::Interrupted))
            .Bind(CPrintJob::kFailed)
            .Bind(none)
            .Next();
        CQuery(m_db, Statement(kDateUndated)).Bind(none).Next();
        CQuery(m_db, Statement(kCommit)).Next();
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<EndedKey> CHistoryDatabase::EndedKeys() const {
    std::vector<EndedKey> keys;
    CQuery query(m_db, Statement(kEndedKeys));
    query.Bind(JobOutcomeKey(JobOutcome::None));
    while (query.Next())
        keys.push_back({TimeOf(query.Int(0)), static_cast<std::uint64_t>(query.Int(1))});
    return keys;
}

// Read through a query that always returns one row; the fallback of 0 covers a step that returns
// none.
std::uint64_t CHistoryDatabase::LastId() const {
    CQuery query(m_db, Statement(kLastId));
    return query.Next() ? static_cast<std::uint64_t>(query.Int(0)) : 0;
}

std::vector<JobRecord> CHistoryDatabase::EndedBetween(Time lo, Time hi) const {
    // A range with lo after hi matches no row and gives an empty list.
    std::vector<JobRecord> records;
    CQuery query(m_db, Statement(kEndedBetween));
    query.Bind(Nanoseconds(lo)).Bind(Nanoseconds(hi)).Bind(JobOutcomeKey(JobOutcome::None));
    while (query.Next())
        records.push_back(query.Record());
    return records;
}

// Finds a row of any outcome, including jobs not yet ended.
std::optional<JobRecord> CHistoryDatabase::Find(std::uint64_t id) const {
    CQuery query(m_db, Statement(kFind));
    query.Bind(id);
    if (!query.Next())
        return std::nullopt;
    return query.Record();
}

} // namespace inkora
