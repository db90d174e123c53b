#pragma once

#include "engine/JobControl.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace inkora::test {

// An IJobControl whose jobs the test sets: live jobs in their order, ended jobs latest to end first. It
// records every Act and answers with `answer`; `onAct` may change the jobs first, as a service would. The
// call counters show how much a client asked for. Safe from any thread.
class FakeJobControl : public IJobControl {
public:
    std::vector<JobRecord> LiveJobs() const override {
        std::lock_guard lock(mutex);
        ++liveCalls;
        return live;
    }
    std::vector<JobRecord> EndedJobs(const std::optional<EndedKey>& after, std::size_t limit) const override {
        std::lock_guard lock(mutex);
        ++endedCalls;
        const auto from = after ? std::find_if(ended.begin(), ended.end(),
                                               [&](const JobRecord& r) { return EndedKey::Of(r) < *after; })
                                : ended.begin();
        return {from, from + std::ptrdiff_t(std::min(limit, std::size_t(ended.end() - from)))};
    }
    std::size_t EndedCount() const override {
        std::lock_guard lock(mutex);
        return ended.size();
    }
    Result Act(std::uint64_t id, Action action) override {
        std::lock_guard lock(mutex);
        acts.emplace_back(id, action);
        if (onAct)
            onAct(id, action);
        return answer;
    }
    Result CancelAndWait(std::uint64_t id, std::chrono::milliseconds, std::stop_token) override {
        return Act(id, Action::Cancel);
    }

    // Ends the live job with this id a second after the latest ended job: it leaves the live jobs and goes
    // to the top of the ended ones.
    JobRecord End(std::uint64_t id, JobOutcome outcome) {
        std::lock_guard lock(mutex);
        const auto it =
            std::find_if(live.begin(), live.end(), [id](const JobRecord& r) { return r.id == id; });
        JobRecord record = *it;
        live.erase(it);
        record.outcome = outcome;
        record.ended = (ended.empty() ? JobRecord::Time{} : ended.front().ended) + std::chrono::seconds(1);
        ended.insert(ended.begin(), record);
        return record;
    }

    mutable std::mutex mutex;
    std::vector<JobRecord> live;
    std::vector<JobRecord> ended;
    Result answer;
    std::function<void(std::uint64_t, Action)> onAct; // called with the mutex held
    std::vector<std::pair<std::uint64_t, Action>> acts;
    mutable int liveCalls = 0;
    mutable int endedCalls = 0;
};

} // namespace inkora::test
