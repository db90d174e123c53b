#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace inkora {

// Hands buffers between a reader thread and its consumer through atomic flags. The other side usually
// answers within tens of microseconds, while falling asleep and being woken costs about as much again on a
// busy or virtual machine, twice per buffer; so a waiter spins briefly before it sleeps. Await's condition
// reads only atomics that are changed through Set, so a waiter going to sleep never misses a change.
class CHandoff {
public:
    static constexpr auto kSpin = std::chrono::microseconds(200);

    template <typename Ready> void Await(Ready ready) {
        const auto until = std::chrono::steady_clock::now() + kSpin;
        do {
            for (int i = 0; i < 64; ++i) {
                if (ready())
                    return;
                CpuRelax();
            }
            // Where the other side shares this processor, spinning would only delay it.
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < until);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, ready);
    }

    void Set(std::atomic<bool>& flag, bool value) {
        {
            std::lock_guard lock(m_mutex); // a waiter between its last look and its sleep cannot miss this
            flag.store(value);
        }
        m_changed.notify_all();
    }

private:
    static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace inkora
