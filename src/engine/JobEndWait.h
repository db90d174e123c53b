#pragma once

#include "engine/JobRecordObserver.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>

namespace inkora {

// Lets threads wait, bounded, for a job to end. A record observer of the job registry: every ended record
// it is told of wakes the waiters, who then look again with their own test. The test runs without this
// object's lock, so it may ask the registry (which holds its own lock while it tells us) without the two
// locks ever being taken in opposite orders.
class CJobEndWait : public IJobRecordObserver {
public:
    using Clock = std::chrono::steady_clock;

    // True once ended() holds; false when the deadline passes or stop is asked before it does.
    bool Until(const std::function<bool()>& ended, Clock::time_point deadline, std::stop_token stop);

    void OnJobRecord(const JobRecord& record) override;

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::uint64_t m_endings = 0; // ended records told so far
};

} // namespace inkora
