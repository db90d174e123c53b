#pragma once

#include "device/UsbBackend.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace inkora {

// The device listeners of a backend and the delivery of arrival/removal to them. Post only queues the
// change: a thread of the list's own calls the listeners, in order, from a copy of the list and without any
// lock held, so a listener may ask the backend for its devices, open one, or add and remove listeners
// without deadlocking a backend thread. Remove returns only when the listener is no longer being called
// (unless it is called from a listener, which cannot wait for itself). Thread-safe.
class CUsbListenerList {
public:
    CUsbListenerList() = default;
    ~CUsbListenerList();
    CUsbListenerList(const CUsbListenerList&) = delete;
    CUsbListenerList& operator=(const CUsbListenerList&) = delete;

    void Add(IUsbDeviceListener* listener);
    void Remove(IUsbDeviceListener* listener);
    void Post(const UsbDeviceChange& change);
    // Drops what is still queued and waits for a call in progress; nothing is delivered afterwards.
    void Stop();

private:
    void Deliver();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<IUsbDeviceListener*> m_listeners;
    std::deque<UsbDeviceChange> m_queue;
    bool m_calling = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace inkora
