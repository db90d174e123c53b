#pragma once

#include "engine/JobRecordObserver.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inkora {

struct EndedKey;
struct JobRecord;

// The queries of a history that could not read its stored jobs (a damaged or unreadable file): how many so
// far, and why the last one could not. A listing during which the count changed is incomplete, however
// complete it looks.
struct HistoryReadFailures {
    std::uint64_t count = 0;
    std::string reason;
};

// The station's memory of its jobs, latest to end first. Recording (OnJobRecord) never makes the recording
// thread wait on the disk; what was recorded is visible to the queries at once. Every event of a job is
// recorded (so a crash loses little), but Count and Newest list only the jobs that have ended: the ones
// still live are the queue's to list, and would otherwise show twice. Every call is safe from any thread.
class IJobHistoryStore : public IJobRecordObserver {
public:
    // The number of ended jobs kept.
    virtual std::size_t Count() const = 0;
    // At most limit ended jobs, latest to end first (EndedKey descending): from the top without after, else
    // those that stand below after (the key of the last job of the page before).
    virtual std::vector<JobRecord> Newest(const std::optional<EndedKey>& after, std::size_t limit) const = 0;
    // The job's latest record, ended or not.
    virtual std::optional<JobRecord> Find(std::uint64_t id) const = 0;
    // The highest id ever recorded or reserved, 0 when none: new jobs take ids above it.
    virtual std::uint64_t LastId() const = 0;
    // Keeps every id up to at least id from being given again, even after a kill, before the caller shows
    // it; returns the highest id so kept. The store keeps a block of ids at once, so the caller comes back
    // once a block: this is the one call that may wait on the disk.
    virtual std::uint64_t ReserveIds(std::uint64_t id) = 0;
    virtual HistoryReadFailures ReadFailures() const = 0;
};

} // namespace inkora
