#pragma once

#include <chrono>
#include <map>
#include <string>

namespace inkora {

// Tells whether the program that writes a file into the hot folder has finished with it. A file is
// finished when no process holds it open for writing: a read lease (F_SETLEASE) is granted only then.
// Where the kernel refuses leases (the file belongs to another user and we lack CAP_LEASE, or the file
// system has none), a file counts as finished once its size and times stayed unchanged for the settle time.
// Used by the hot folder on the monitor thread; not thread-safe.
class CWriterCheck {
public:
    enum class State {
        Ready, // closed by its writer, has data
        Empty, // closed by its writer, 0 bytes
        Busy,  // still being written; ask again later
        Gone,  // vanished or unreadable
    };

    explicit CWriterCheck(std::chrono::milliseconds settle = std::chrono::milliseconds(500));
    State Check(const std::string& path);

private:
    struct Snapshot {
        long long size = 0;
        long long mtimeNs = 0;
        long long ctimeNs = 0;
        std::chrono::steady_clock::time_point seen;
    };
    bool SettledWithoutLease(const std::string& path, const Snapshot& now);

    std::chrono::milliseconds m_settle;
    std::map<std::string, Snapshot> m_snapshots;
};

} // namespace inkora
