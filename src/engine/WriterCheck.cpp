/*
 * Check opens the file read-only and then asks for a read lease. A granted lease means that no
 * writer holds the file, and EAGAIN means that one does. Any other refusal falls back to comparing
 * snapshots of size and times, which m_snapshots keeps per path across calls. A path's snapshot is
 * dropped whenever the answer is Gone, Ready or Empty, so only files still Busy without a lease
 * stay recorded.
 */
#include "engine/WriterCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora {

namespace {
long long Nanoseconds(const timespec& t) {
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}
} // namespace

CWriterCheck::CWriterCheck(std::chrono::milliseconds settle) : m_settle(settle) {}

CWriterCheck::State CWriterCheck::Check(const std::string& path) {
    // O_NOFOLLOW makes a symbolic link fail here and so report Gone, and O_NONBLOCK keeps the open
    // from waiting on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        m_snapshots.erase(path);
        return State::Gone;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_snapshots.erase(path);
        return State::Gone;
    }
    bool finished = false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        finished = true;
    } else if (errno != EAGAIN) {
        const Snapshot now{st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim),
                           std::chrono::steady_clock::now()};
        finished = SettledWithoutLease(path, now);
    }
    ::close(fd);
    if (!finished)
        return State::Busy;
    m_snapshots.erase(path);
    return st.st_size == 0 ? State::Empty : State::Ready;
}

bool CWriterCheck::SettledWithoutLease(const std::string& path, const Snapshot& now) {
    const auto it = m_snapshots.find(path);
    if (it == m_snapshots.end() || it->second.size != now.size || it->second.mtimeNs != now.mtimeNs ||
        it->second.ctimeNs != now.ctimeNs) {
        // A first or changed snapshot restarts the settle time. For example, with a 500 ms settle,
        // first seen at 0 ms and unchanged at 300 ms and at 550 ms, the checks give Busy, Busy,
        // then finished.
        m_snapshots[path] = now;
        return false;
    }
    return now.seen - it->second.seen >= m_settle;
}

} // namespace inkora
