#pragma once

#include "engine/JobRecordObserver.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // At a clean stop: lastShown is the highest id that was shown, so the reserved ids above it may be
    // given again. Only a kill skips the rest of a block.
    virtual void ReleaseIds(std::uint64_t lastShown) = 0;
    virtual HistoryReadFailures ReadFailures() const = 0;

    // Records are counted as they arrive, from 1: Received is the count so far. The listener is told up to
    // which count the records are kept for good, so that an ended job is shown as ended only once a kill
    // cannot take its end any more: after the commit that holds them (or a later record of their job),
    // on the store's own thread, or at once, on any thread, while the store can keep them only in memory
    // (no file, or writes failing): nothing better is coming then, and nobody should wait for it. Null:
    // nobody is told. The listener never waits and may be called after it was replaced.
    using KeptListener = std::function<void(std::uint64_t keptUpTo)>;
    virtual std::uint64_t Received() const = 0;
    virtual void SetKeptListener(KeptListener listener) = 0;
};

} // namespace inkora
