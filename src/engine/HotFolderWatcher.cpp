#include "engine/HotFolderWatcher.h"

#include "shell/Trace.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace inkora {

namespace {
// Not IN_MODIFY: a writer's every write would wake the pass; its close is what counts.
constexpr std::uint32_t kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM |
                                  IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
} // namespace

CHotFolderWatcher::CHotFolderWatcher(std::string folder) : m_folder(std::move(folder)) {
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    EnsureWatch();
}

CHotFolderWatcher::~CHotFolderWatcher() {
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_wake >= 0)
        ::close(m_wake);
}

bool CHotFolderWatcher::EnsureWatch() {
    if (m_watch >= 0 || m_inotify < 0)
        return m_watch >= 0;
    m_watch = ::inotify_add_watch(m_inotify, m_folder.c_str(), kEvents);
    if (m_watch < 0)
        INKORA_TRACE("cannot watch the hot folder %s (errno %d)", m_folder.c_str(), errno);
    return m_watch >= 0;
}

bool CHotFolderWatcher::Wait(int timeoutMs) {
    // poll ignores a negative descriptor, so a failed eventfd or inotify only costs the early wake-up.
    if (!EnsureWatch()) {
        // No watch (the folder is missing or inotify is unavailable): pace the caller and let it rescan.
        pollfd wake{m_wake, POLLIN, 0};
        if (::poll(&wake, 1, timeoutMs) > 0) {
            DrainWake();
            return false;
        }
        return true;
    }
    pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0)
        return false;
    if (fds[1].revents & POLLIN)
        DrainWake();
    bool changed = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got <= 0)
            break;
        changed = true;
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // The folder itself went away or was replaced: watch it again when it is back.
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (m_watch >= 0)
                    ::inotify_rm_watch(m_inotify, m_watch);
                m_watch = -1;
            }
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

void CHotFolderWatcher::DrainWake() {
    std::uint64_t count = 0;
    if (::read(m_wake, &count, sizeof count) < 0 && errno != EAGAIN)
        INKORA_TRACE("wake read failed (errno %d)", errno);
}

void CHotFolderWatcher::Wake() {
    const std::uint64_t one = 1;
    if (m_wake >= 0 && ::write(m_wake, &one, sizeof one) < 0)
        INKORA_TRACE("wake write failed (errno %d)", errno);
}

} // namespace inkora
