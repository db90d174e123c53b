#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace inkora {

// The receiving side of one print-server connection: buffered reads of exact sizes with an idle limit.
// The idle clock measures the time since the last byte arrived while the reader actually waits for data;
// ResetIdle restarts it after the server stopped reading on purpose (job paused, printer busy).
// A wake descriptor (the server's eventfd) ends a wait at once so that shutdown never hangs on a client.
// Used on the server thread only.
class CClientStream {
public:
    enum class Result {
        Complete,    // all requested bytes arrived
        Closed,      // the client closed or the connection failed
        Idle,        // nothing arrived within the idle limit
        Interrupted, // the interrupt check asked to stop waiting (server stopping, job request pending)
    };

    // idleLimit zero or less: no limit. interrupt is asked before every wait and whenever the stream wakes.
    CClientStream(int socket, int wakeFd, std::chrono::milliseconds idleLimit,
                  std::function<bool()> interrupt);
    void SetInterrupt(std::function<bool()> interrupt) { m_interrupt = std::move(interrupt); }

    // Reads exactly size bytes; on any other result got tells how many arrived before it.
    Result Read(unsigned char* to, std::size_t size, std::size_t& got);
    // Reads what is there, between 1 and size bytes (waiting for the first).
    Result ReadSome(unsigned char* to, std::size_t size, std::size_t& got);
    void ResetIdle() { m_lastData = std::chrono::steady_clock::now(); }

private:
    Result Fill(unsigned char* direct, std::size_t directSize, std::size_t& directGot);

    int m_socket;
    int m_wakeFd;
    std::chrono::milliseconds m_idleLimit;
    std::function<bool()> m_interrupt;
    std::vector<unsigned char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::chrono::steady_clock::time_point m_lastData;
};

} // namespace inkora
