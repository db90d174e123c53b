#include "engine/ReportQueue.h"

#include "engine/PrintJob.h"

#include <algorithm>

namespace inkora {

void CReportQueue::Post(Report report) {
    Push(Item{0, std::move(report), nullptr, false, false});
}

void CReportQueue::PostAbout(const std::shared_ptr<CPrintJob>& job, Report report, bool replaceable) {
    const bool ended = job && job->HasEnded();
    Push(Item{0, std::move(report), job, ended, replaceable});
}

void CReportQueue::HoldUntil(std::uint64_t ticket) {
    std::lock_guard lock(m_mutex);
    if (!m_closed && ticket > m_kept)
        m_items.push_back(Item{ticket, {}, nullptr, false, false});
}

void CReportQueue::Kept(std::uint64_t ticket) {
    std::unique_lock lock(m_mutex);
    if (ticket <= m_kept)
        return;
    m_kept = ticket;
    Run(lock);
}

std::uint64_t CReportQueue::KeptUpTo() const {
    std::lock_guard lock(m_mutex);
    return m_kept;
}

void CReportQueue::Push(Item item) {
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    m_items.push_back(std::move(item));
    Run(lock);
}

void CReportQueue::Run(std::unique_lock<std::mutex>& lock) {
    if (m_running)
        return; // that thread runs this one too, in its turn
    m_running = true;
    m_runner = std::this_thread::get_id();
    while (!m_closed && !m_items.empty()) {
        Item& front = m_items.front();
        if (front.holdUntil != 0) {
            if (front.holdUntil > m_kept)
                break;
            m_items.pop_front();
            continue;
        }
        Item item = std::move(front);
        m_items.pop_front();
        std::vector<Item> batch;
        // Keeps the job alive until its lock below is given back: the batch may hold its last reference.
        std::shared_ptr<CPrintJob> held = item.job;
        std::shared_lock<std::shared_mutex> notEnding;
        if (item.job) {
            const CPrintJob* job = item.job.get();
            // The job's own thread may end it while this runs elsewhere: not before the report is done.
            notEnding = job->KeepFromEnding();
            if (!item.endedWhenPosted && job->HasEnded()) {
                // It would read an end whose report has not gone out: it goes out with that report.
                m_waitingForEnd[job].push_back(std::move(item));
                continue;
            }
            if (const auto waiting = m_waitingForEnd.find(job); waiting != m_waitingForEnd.end()) {
                for (Item& before : waiting->second)
                    if (!before.replaceable)
                        batch.push_back(std::move(before));
                m_waitingForEnd.erase(waiting);
            }
        }
        batch.push_back(std::move(item));
        lock.unlock();
        for (Item& run : batch)
            run.report();
        batch.clear(); // the captures go before the lock is taken again
        if (notEnding)
            notEnding.unlock();
        held.reset();
        lock.lock();
    }
    m_running = false;
    m_runner = {};
    m_idle.notify_all();
}

void CReportQueue::WaitDelivered() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_closed || (m_items.empty() && !m_running); });
}

void CReportQueue::Close() {
    std::deque<Item> dropped;
    std::map<const CPrintJob*, std::vector<Item>> waiting;
    {
        std::unique_lock lock(m_mutex);
        m_closed = true;
        dropped.swap(m_items);
        waiting.swap(m_waitingForEnd);
        if (m_runner != std::this_thread::get_id())
            m_idle.wait(lock, [this] { return !m_running; });
    }
    // The reports' captures are destroyed here, outside the lock.
}

} // namespace inkora
