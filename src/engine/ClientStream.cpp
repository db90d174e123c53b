/*
 * Reads are served from a 256 KiB buffer that Fill refills with one non-blocking receive. Once the
 * buffer is empty, a remaining request of 64 KiB or more is received straight into the caller's
 * memory instead. Fill first asks the interrupt check and then tries the receive. When nothing has
 * arrived, it checks the idle clock and waits on the socket and the wake descriptor for at most
 * one slice, so a stop request, a wake or the limit is noticed within 100 ms.
 */
#include "engine/ClientStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace inkora {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
// Requests at least this large bypass the buffer and land in the caller's memory directly.
constexpr std::size_t kDirectSize = 64 * 1024;
// How often a waiting read looks at the stop request and the idle clock without being woken.
constexpr int kWaitSliceMs = 100;
} // namespace

CClientStream::CClientStream(int socket, int wakeFd, std::chrono::milliseconds idleLimit,
                             std::function<bool()> interrupt)
    : m_socket(socket), m_wakeFd(wakeFd), m_idleLimit(idleLimit), m_interrupt(std::move(interrupt)),
      m_buffer(kBufferSize), m_clockStart(std::chrono::steady_clock::now()) {}

CClientStream::Result CClientStream::Read(unsigned char* to, std::size_t size, std::size_t& got) {
    got = 0;
    // Example: 100 KiB is asked with the buffer empty, so Fill receives directly, say 40 KiB. The
    // remaining 60 KiB is under the direct size, so the next Fill refills the buffer and the copy
    // above takes it from there.
    while (got < size) {
        if (m_begin < m_end) {
            const std::size_t n = std::min(size - got, m_end - m_begin);
            std::memcpy(to + got, m_buffer.data() + m_begin, n);
            m_begin += n;
            got += n;
            continue;
        }
        std::size_t direct = 0;
        const Result result = Fill(to + got, size - got, direct);
        got += direct;
        if (result != Result::Complete)
            return result;
    }
    return Result::Complete;
}

CClientStream::Result CClientStream::Fill(unsigned char* direct, std::size_t directSize,
                                          std::size_t& directGot) {
    directGot = 0;
    // Read calls Fill only when the buffer is empty, so bypassing it or overwriting it never
    // reorders or loses bytes.
    const bool intoCaller = direct && directSize >= kDirectSize;
    for (;;) {
        if (m_interrupt && m_interrupt())
            return Result::Interrupted;
        const ssize_t n = intoCaller ? ::recv(m_socket, direct, directSize, MSG_DONTWAIT)
                                     : ::recv(m_socket, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            if (intoCaller) {
                directGot = std::size_t(n);
            } else {
                m_begin = 0;
                m_end = std::size_t(n);
            }
            return Result::Complete;
        }
        if (n == 0)
            return Result::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Result::Closed; // a receive error ends the connection like a close
        // The clock is looked at only when a receive finds nothing, so data already waiting is
        // never refused. With 30 s allowed and 29.95 s gone, the wait shrinks from 100 ms to 50 ms
        // so that Idle comes on time.
        int waitMs = kWaitSliceMs;
        if (m_idleLimit.count() > 0) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - m_clockStart);
            if (idle >= m_idleLimit)
                return Result::Idle;
            waitMs = int(std::min<long long>(waitMs, (m_idleLimit - idle).count()));
        }
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        ::poll(fds, 2, waitMs);
    }
}

} // namespace inkora
