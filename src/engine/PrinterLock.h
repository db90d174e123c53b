#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace inkora {

// Lets one job at a time drive the printer. The monitor thread (queue and hot folder) and the network
// server's thread each hold it while a job runs through the driver: two loads of one driver library share one
// instance, so two jobs at once would interleave their calls on the same printer.
//
// Waiters are served in the order they asked, so a network job that waits in its connection prints as
// soon as the job printing ends, before the monitor thread's next job (which asks only then), and the
// station's list can say which job is next. A waiter keeps checking whether it should give up (stop
// requested, job cancelled) so that waiting never blocks a shutdown; it then leaves its place in line.
// Shared by reference between the controller and the server; any thread.
class CPrinterLock {
public:
    // Waits for the printer, behind the waiters that asked before. Returns false, without the lock, as soon
    // as giveUp() returns true (asked every 50 ms while waiting). A null giveUp waits without limit.
    bool Acquire(const std::function<bool()>& giveUp = {});
    void Release();
    bool IsBusy() const;

    // Holds the lock for a scope once Acquire succeeded.
    class Holder {
    public:
        Holder(CPrinterLock& lock, const std::function<bool()>& giveUp = {})
            : m_lock(lock), m_held(lock.Acquire(giveUp)) {}
        ~Holder() {
            if (m_held)
                m_lock.Release();
        }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;
        explicit operator bool() const { return m_held; }

    private:
        CPrinterLock& m_lock;
        bool m_held;
    };

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_busy = false;
    std::uint64_t m_nextTicket = 0;
    std::deque<std::uint64_t> m_line; // the waiters' tickets, first come first
};

} // namespace inkora
