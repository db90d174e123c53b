#include "engine/PrinterLock.h"

#include <chrono>

namespace inkora {

bool CPrinterLock::Acquire(const std::function<bool()>& giveUp) {
    std::unique_lock lock(m_mutex);
    while (m_busy) {
        if (giveUp && giveUp())
            return false;
        m_released.wait_for(lock, std::chrono::milliseconds(50));
    }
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
