#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace inkora {

class CPrintJob;

// The order in which the station tells of its jobs, held back while an ended job's record is not yet kept
// for good: a job shown as printed must be in the history after a kill, so its end (and everything after it)
// goes out only once the history has committed it. The thread that prints never waits for that: it posts
// and goes on; the reports run on the thread that releases them (the history's writer), in order.
//
// Reports run one at a time and in the order they were posted; while nothing is held a report runs at once
// on the posting thread. A report that reads its job when it runs (the front ends read its status) must not
// see an end that has not gone out yet: if its job ends after it was posted, it waits for the job's own
// report of that end and runs just before it, unless it is replaceable (a change of status, which the
// end's report tells as well: run, it would tell the end twice). Every call is safe from any thread;
// reports may post again.
class CReportQueue {
public:
    using Report = std::function<void()>;

    CReportQueue() = default;
    CReportQueue(const CReportQueue&) = delete;
    CReportQueue& operator=(const CReportQueue&) = delete;

    void Post(Report report);
    // A report about job that reads it when it runs; replaceable: a later report about it tells as much.
    void PostAbout(const std::shared_ptr<CPrintJob>& job, Report report, bool replaceable);
    // Reports posted from now on wait until the records up to ticket are kept.
    void HoldUntil(std::uint64_t ticket);
    // The records up to ticket are kept: what waited for them runs now, on this thread.
    void Kept(std::uint64_t ticket);
    std::uint64_t KeptUpTo() const;

    // For an orderly stop: waits until every report posted so far has run (what releases them is on
    // another thread). Reports still waiting for a later report of their job do not count.
    void WaitDelivered();
    // From now on nothing runs; waits for a report running on another thread. For the owner's end.
    void Close();

private:
    struct Item {
        std::uint64_t holdUntil = 0; // a hold rather than a report
        Report report;
        std::shared_ptr<CPrintJob> job; // PostAbout's
        bool endedWhenPosted = false;
        bool replaceable = false;
    };

    void Push(Item item);
    // With the lock held: runs what may run, unless another thread is at it already.
    void Run(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<Item> m_items;
    std::map<const CPrintJob*, std::vector<Item>> m_waitingForEnd;
    std::uint64_t m_kept = 0;
    bool m_running = false;
    std::thread::id m_runner;
    bool m_closed = false;
};

} // namespace inkora
