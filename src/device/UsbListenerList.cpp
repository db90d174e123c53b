/*
 * Queues device changes and delivers them to the listeners on one thread that the first Post
 * starts. Stop, Remove and the delivery loop coordinate through one mutex, the m_calling flag and
 * two condition variables.
 */
#include "device/UsbListenerList.h"

#include <algorithm>

namespace inkora {

CUsbListenerList::~CUsbListenerList() {
    Stop();
}

void CUsbListenerList::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_wake.notify_all();
    }
    // A listener that stops the list runs on the delivery thread, which cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CUsbListenerList::Add(IUsbDeviceListener* listener) {
    std::lock_guard lock(m_mutex);
    m_listeners.push_back(listener);
}

void CUsbListenerList::Remove(IUsbDeviceListener* listener) {
    std::unique_lock lock(m_mutex);
    std::erase(m_listeners, listener);
    // m_calling covers a call to any listener, so this waits for whichever call is in progress,
    // not only one to the removed listener.
    if (std::this_thread::get_id() != m_thread.get_id())
        m_idle.wait(lock, [this] { return !m_calling; });
}

void CUsbListenerList::Post(const UsbDeviceChange& change) {
    std::lock_guard lock(m_mutex);
    if (m_stop)
        return;
    m_queue.push_back(change);
    // The thread exists only once something is posted; a list that never posts never starts one.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Deliver(); });
    m_wake.notify_all();
}

void CUsbListenerList::Deliver() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Stop wins over queued changes, which are dropped.
        if (m_stop)
            return;
        const UsbDeviceChange change = m_queue.front();
        m_queue.pop_front();
        const std::vector<IUsbDeviceListener*> listeners = m_listeners;
        for (IUsbDeviceListener* listener : listeners) {
            // One removed by an earlier listener of this round is not called any more.
            if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
                continue;
            m_calling = true;
            lock.unlock();
            listener->OnUsbDeviceChange(change);
            lock.lock();
            m_calling = false;
            m_idle.notify_all();
        }
    }
}

} // namespace inkora
