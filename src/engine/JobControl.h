#pragma once

#include "engine/JobHistoryStore.h"
#include "engine/JobRecord.h"
#include "engine/JobRules.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace inkora {

// The station's jobs as the queue view and the control socket ask for them and act on them, by id.
// Every call is safe from any thread and returns at once (an action takes effect on the printing thread),
// except CancelAndWait, which waits for the job's outcome and is therefore never called on a window's thread.
class IJobControl {
public:
    using Action = JobAction;

    struct Result {
        bool ok = true;
        bool unknownId = false;
        std::string reason;                    // when !ok: why, in the current language
        std::uint64_t newId = 0;               // Reprint: the id of the new job
        JobOutcome outcome = JobOutcome::None; // CancelAndWait: how the job ended; None: not yet
    };

    virtual ~IJobControl() = default;
    // The jobs that have not ended, in the order the station takes them: the one printing, the ones waiting
    // in the order they will print, then the held ones.
    virtual std::vector<JobRecord> LiveJobs() const = 0;
    // Ended jobs latest to end first, as IJobHistoryStore::Newest orders them (from the history when one is
    // kept): at most limit, from the top, or below after, the key of the last job of the page before. A job
    // that ends while a view pages goes to the top, so the pages below neither skip nor repeat a job.
    virtual std::vector<JobRecord> EndedJobs(const std::optional<EndedKey>& after,
                                             std::size_t limit) const = 0;
    virtual std::size_t EndedCount() const = 0;
    // The queries of the ended jobs that could not read them so far: a listing during which the count
    // changed is incomplete. None where no history is kept.
    virtual HistoryReadFailures EndedReadFailures() const { return {}; }
    virtual Result Act(std::uint64_t id, Action action) = 0;
    // Cancels as Act does, then waits, at most limit and until stop is asked, for the job to end, so that
    // the answer is what happened to it: ok with outcome Cancelled once it ended cancelled, ok with None
    // while it has not ended yet, and refused with the reason when it ended otherwise first (it printed or
    // failed before the cancel reached it).
    virtual Result CancelAndWait(std::uint64_t id, std::chrono::milliseconds limit, std::stop_token stop) = 0;
    // Why the station takes no jobs just now, in the current language; empty while it takes them.
    virtual std::string StationState() const { return {}; }
};

} // namespace inkora
