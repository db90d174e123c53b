#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace inkora {

// The receiving side of one print-server connection: buffered reads of exact sizes with a time limit.
// The clock starts when the stream is made (at the accept) and restarts only at ResetIdle, never because a
// byte arrived: the server restarts it when a unit of work is complete (the header, a line record, a piece
// of cut data) and after it stopped reading on purpose (job paused, printer busy). So a client that sends
// a byte now and then cannot hold the connection longer than the limit. The limit is looked at while the
// reader waits for data.
// A wake descriptor (the server's eventfd) ends a wait at once so that shutdown never hangs on a client.
// Used on the server thread only.
class CClientStream {
public:
    enum class Result {
        Complete,    // all requested bytes arrived
        Closed,      // the client closed or the connection failed
        Idle,        // the time limit passed since the clock last restarted
        Interrupted, // the interrupt check asked to stop waiting (server stopping, job request pending)
    };

    // idleLimit zero or less: no limit. interrupt is asked before every wait and whenever the stream wakes.
    CClientStream(int socket, int wakeFd, std::chrono::milliseconds idleLimit,
                  std::function<bool()> interrupt);
    void SetInterrupt(std::function<bool()> interrupt) { m_interrupt = std::move(interrupt); }
    // A new limit, counted from the last ResetIdle (or the start).
    void SetIdleLimit(std::chrono::milliseconds idleLimit) { m_idleLimit = idleLimit; }

    // Reads exactly size bytes; on any other result got tells how many arrived before it.
    Result Read(unsigned char* to, std::size_t size, std::size_t& got);
    void ResetIdle() { m_clockStart = std::chrono::steady_clock::now(); }

private:
    Result Fill(unsigned char* direct, std::size_t directSize, std::size_t& directGot);

    int m_socket;
    int m_wakeFd;
    std::chrono::milliseconds m_idleLimit;
    std::function<bool()> m_interrupt;
    std::vector<unsigned char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::chrono::steady_clock::time_point m_clockStart;
};

} // namespace inkora
