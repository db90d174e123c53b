/*
 * Ask resolves the socket path without creating anything, connects, and hands the connection to
 * Exchange. Exchange sends one request line and reads the reply line by line. The first line is a
 * status. For a list request answered ok, the following lines are records, each passed to onRecord
 * as soon as it is complete, until the end marker or a non-ok status from the instance. Each
 * connect, send and receive is bounded by the limit through socket time-outs.
 */
#include "engine/ControlClient.h"

#include "engine/ControlAddress.h"
#include "shell/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace inkora {

namespace {

// A record holds two paths at most, escaped; anything longer is not the protocol.
constexpr std::size_t kMaxLine = 1 << 20;
constexpr std::size_t kReadChunk = 64 * 1024;

} // namespace

CControlClient::CControlClient(std::string programFolder, std::chrono::milliseconds limit)
    : m_programFolder(std::move(programFolder)), m_limit(limit) {}

void CControlClient::Bound(int fd) const {
    timeval limit{};
    // Example: 1500 ms gives 1 s and 500000 µs. A limit of zero gives a zero timeval, which these
    // socket options take as waiting without end.
    limit.tv_sec = m_limit.count() / 1000;
    limit.tv_usec = (m_limit.count() % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

CControlClient::Outcome CControlClient::Ask(const CControlProtocol::Request& request,
                                            const std::function<void(const JobRecord&)>& onRecord,
                                            Reply& reply, std::string& error) {
    const auto path = CControlAddress::Resolve(m_programFolder, false, error);
    if (!path)
        return Outcome::Failed;
    CFileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int fd = connection.Get();
    if (fd < 0) {
        error = std::string("socket(): ") + std::strerror(errno);
        return Outcome::Failed;
    }
    Bound(fd); // a connect waits too while the instance's backlog is full
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1); // CControlAddress made sure it fits
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // ECONNREFUSED also covers a socket file left behind with nobody listening on it.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return Outcome::NoInstance;
        error = *path + ": " + std::strerror(errno);
        return Outcome::Failed;
    }
    return Exchange(fd, request, onRecord, reply, error);
}

CControlClient::Outcome CControlClient::Exchange(int fd, const CControlProtocol::Request& request,
                                                 const std::function<void(const JobRecord&)>& onRecord,
                                                 Reply& reply, std::string& error) {
    // Set again because a connection made by the caller has no time-outs of its own.
    Bound(fd);
    const std::string line = CControlProtocol::EncodeRequest(request);
    // An instance that turns us away (another user's) writes its reason and closes without reading the
    // request, often before it is sent: the reason is still there to read, and says more than the failed
    // send does.
    std::string sendError;
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal. The one send must take the
    // whole line; a shorter send counts as failed.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
        sendError = std::string("cannot send the request: ") + std::strerror(errno);
        if (errno != EPIPE && errno != ECONNRESET) {
            error = sendError;
            return Outcome::Failed;
        }
    }

    // Lines are taken from the buffer as they complete; a partial line waits for the next read.
    std::string buffer;
    std::size_t start = 0;
    bool statusRead = false;
    for (;;) {
        const std::size_t end = buffer.find('\n', start);
        if (end == std::string::npos) {
            buffer.erase(0, start);
            start = 0;
            // Checked before each read, so the buffer may grow to 1 MiB plus one chunk before a
            // line with no newline is refused.
            if (buffer.size() > kMaxLine) {
                error = "a line of the reply is too long";
                return Outcome::Failed;
            }
            const std::size_t had = buffer.size();
            buffer.resize(had + kReadChunk);
            const ssize_t n = ::recv(fd, buffer.data() + had, kReadChunk, 0);
            // Kept at once, before the resize below can touch errno.
            const int readError = errno;
            buffer.resize(had + std::size_t(std::max<ssize_t>(n, 0)));
            if (n > 0)
                continue;
            if (n < 0 && readError == EINTR)
                continue;
            // Before a status line arrives, the send failure says more than the read failure. Once
            // a status has been read the instance did answer, so the send failure is no longer the
            // reason.
            if (!sendError.empty() && !statusRead)
                error = sendError;
            else if (n == 0)
                error = "the reply broke off";
            else if (readError == EAGAIN || readError == EWOULDBLOCK)
                error = "no reply within the time limit";
            else
                error = std::strerror(readError);
            return Outcome::Failed;
        }
        const std::string_view text(buffer.data() + start, end - start);
        start = end + 1;
        if (!statusRead) {
            auto status = CControlProtocol::DecodeStatus(text);
            if (!status) {
                error = "the reply is not the control protocol's";
                return Outcome::Failed;
            }
            reply.status = status->first;
            reply.text = std::move(status->second);
            statusRead = true;
            // Only an ok list goes on to records; any other reply is a single line.
            if (!request.list || reply.status != CControlProtocol::Status::Ok)
                return Outcome::Replied;
            continue;
        }
        if (text == CControlProtocol::kEnd)
            return Outcome::Replied;
        // The list broke off on the instance's side, with its reason.
        if (auto status = CControlProtocol::DecodeStatus(text);
            status && status->first != CControlProtocol::Status::Ok) {
            reply.status = status->first;
            reply.text = std::move(status->second);
            return Outcome::Replied;
        }
        // Records before a broken or foreign line have already gone to onRecord, so the caller has
        // seen them even when the outcome is Failed.
        const auto record = CControlProtocol::DecodeRecord(text);
        if (!record) {
            error = "the reply holds a line that is not a job";
            return Outcome::Failed;
        }
        onRecord(*record);
    }
}

} // namespace inkora
