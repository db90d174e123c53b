#pragma once

#include <string>

namespace inkora {

// Watches one folder (not its subfolders) with inotify for files created, closed after writing, renamed in
// or out, deleted and changed in attributes. The watch is kept for the watcher's lifetime, so a change that
// happens while a job prints is still pending at the next Wait and no dropped file is missed.
// Wait runs on the monitor thread; Wake may be called from any thread to end a Wait early (at shutdown).
class CHotFolderWatcher {
public:
    explicit CHotFolderWatcher(std::string folder);
    ~CHotFolderWatcher();
    CHotFolderWatcher(const CHotFolderWatcher&) = delete;
    CHotFolderWatcher& operator=(const CHotFolderWatcher&) = delete;

    // Waits at most timeoutMs for a change and drains every pending event. True when something changed in
    // the folder, or when the watch could not be set up (then the caller rescans after every wait, so a
    // folder that appears later is still served). False on a timeout or a Wake.
    bool Wait(int timeoutMs);
    void Wake();
    bool IsWatching() const { return m_watch >= 0; }

private:
    bool EnsureWatch();
    void DrainWake();

    std::string m_folder;
    int m_inotify = -1;
    int m_watch = -1;
    int m_wake = -1; // eventfd
};

} // namespace inkora
