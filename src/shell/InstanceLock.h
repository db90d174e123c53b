#pragma once

#include <string>
#include <sys/types.h>

namespace inkora {

// One printing instance per program folder: an exclusive flock on "inkora.lock" in the program folder, held
// for the holder's lifetime, with the holder's pid written into the file so that a second instance can say
// who holds it. The kernel drops the lock when the holder ends, however it ends, so a stale file never
// blocks. Used by the headless service, the --print command and the window, on their main thread.
class CInstanceLock {
public:
    explicit CInstanceLock(const std::string& programFolder);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock without waiting. False when another process holds it (HolderPid() then names it) or
    // the lock file cannot be opened (Error() says why).
    bool TryAcquire();
    bool IsHeld() const { return m_held; }
    void Release();

    // The pid recorded by the current holder; 0 when unknown.
    pid_t HolderPid() const;
    // The process that holds the lock now, read from the kernel's table of locks (/proc/locks) without
    // touching the lock, so a start that races with the question is never turned away; 0 when nobody
    // holds it.
    pid_t CurrentHolder() const;
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }
    // A one-line reason for the operator when TryAcquire failed.
    std::string Explanation() const;

private:
    std::string m_path;
    std::string m_error;
    int m_fd = -1;
    bool m_held = false;
};

} // namespace inkora
