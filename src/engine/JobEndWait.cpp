#include "engine/JobEndWait.h"

#include "engine/JobRecord.h"

namespace inkora {

bool CJobEndWait::Until(const std::function<bool()>& ended, Clock::time_point deadline,
                        std::stop_token stop) {
    for (;;) {
        std::unique_lock lock(m_mutex);
        const std::uint64_t seen = m_endings;
        lock.unlock();
        // An ending told after `seen` was read wakes the wait below, so none is missed in between.
        if (ended())
            return true;
        lock.lock();
        if (!m_changed.wait_until(lock, stop, deadline, [&] { return m_endings != seen; })) {
            lock.unlock();
            return ended(); // a last look: it may have ended just as the time ran out
        }
    }
}

void CJobEndWait::OnJobRecord(const JobRecord& record) {
    if (!record.HasEnded())
        return;
    {
        std::lock_guard lock(m_mutex);
        ++m_endings;
    }
    m_changed.notify_all();
}

} // namespace inkora
