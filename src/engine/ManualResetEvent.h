#pragma once

#include <atomic>

namespace inkora {

// A signal that stays set until it is reset, tested without waiting. The user interface sets and resets it;
// a printing thread polls it between raster lines. Any thread may call any member.
class CManualResetEvent {
public:
    void Set() { m_set.store(true, std::memory_order_release); }
    void Reset() { m_set.store(false, std::memory_order_release); }
    bool IsSet() const { return m_set.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_set{false};
};

} // namespace inkora
