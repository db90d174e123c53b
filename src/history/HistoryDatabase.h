#pragma once

#include "engine/JobRecord.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace inkora {

// A failure of the history's file: SQLite's result code and its message.
class CHistoryError : public std::runtime_error {
public:
    CHistoryError(int code, const std::string& text);
    int Code() const { return m_code; }
    // The file is damaged or is no database at all, as opposed to missing, locked or not writable.
    bool IsCorruption() const;

private:
    int m_code;
};

// One connection to the history's SQLite file, with its schema and the statements the history runs. A job
// is one row keyed by its id; source, outcome and reason are stored under their stable key names, times as
// nanoseconds since the epoch (0: not yet), and each row carries the time it was recorded, by which old
// jobs are pruned; an index on the end time (made at the writer's open, so older files gain it in place)
// lets the ended jobs be read in the order they ended. Not thread-safe: the owner uses each connection from
// one thread at a time. Every call throws CHistoryError on failure.
class CHistoryDatabase {
public:
    using Time = JobRecord::Time;
    enum class Role { Writer, Reader };
    struct Row {
        JobRecord record;
        Time recorded;
    };

    // Opens path, creating it when missing. The writer switches the file to the write-ahead log (synchronous
    // NORMAL: a commit survives a killed process; a torn last write is rolled back at the next open), runs
    // a quick integrity check and creates or checks the schema; a reader only reads. A writer's file does
    // not grow beyond pageLimit pages (0: no limit), as if the disk were full there.
    CHistoryDatabase(const std::string& path, Role role, unsigned pageLimit = 0);
    ~CHistoryDatabase();
    CHistoryDatabase(const CHistoryDatabase&) = delete;
    CHistoryDatabase& operator=(const CHistoryDatabase&) = delete;

    // In one transaction: each row replaces the row of its id; lastId is kept if above the stored one.
    void Write(const std::map<std::uint64_t, Row>& rows, std::uint64_t lastId);
    // Deletes the jobs recorded before cutoff; returns their ids.
    std::vector<std::uint64_t> Prune(Time cutoff);
    // Settles the rows a process left when it ended before its jobs did: a job ends failed (Interrupted);
    // a file that was only waiting in the hot folder is forgotten (the hot folder lists it again).
    void EndInterrupted();

    // The keys of the ended jobs, in no particular order.
    std::vector<EndedKey> EndedKeys() const;
    // The highest id ever written, including pruned jobs.
    std::uint64_t LastId() const;
    // Lowers the kept mark of the highest id given to lastId (the ids above were reserved, never shown).
    void LowerLastId(std::uint64_t lastId);
    // The ended jobs that ended from lo to hi (both included), latest first.
    std::vector<JobRecord> EndedBetween(Time lo, Time hi) const;
    std::optional<JobRecord> Find(std::uint64_t id) const;

private:
    void Close();
    sqlite3_stmt* Statement(const char* sql) const;
    void Execute(const char* sql) const;
    void Fail() const;

    sqlite3* m_db = nullptr;
    mutable std::map<const char*, sqlite3_stmt*> m_statements; // prepared once, keyed by their text
};

} // namespace inkora
