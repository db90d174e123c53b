/*
 * Serves the printer lock by tickets. Each Acquire takes the next number and joins the line, and
 * it proceeds only once the lock is free and its ticket is at the front.
 */
#include "engine/PrinterLock.h"

#include <algorithm>
#include <chrono>

namespace inkora {

bool CPrinterLock::Acquire(const std::function<bool()>& giveUp) {
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_nextTicket++;
    m_line.push_back(ticket);
    while (m_busy || m_line.front() != ticket) {
        if (giveUp && giveUp()) {
            std::erase(m_line, ticket);
            lock.unlock();
            m_released.notify_all(); // the one behind may be first now
            return false;
        }
        // The timed wait lets giveUp be asked every 50 ms even when no Release or departure wakes
        // this waiter.
        m_released.wait_for(lock, std::chrono::milliseconds(50));
    }
    m_line.pop_front();
    m_busy = true;
    return true;
}

void CPrinterLock::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_released.notify_all();
}

bool CPrinterLock::IsBusy() const {
    std::lock_guard lock(m_mutex);
    return m_busy;
}

} // namespace inkora
