/*
 * Runs the instance's control socket. Open resolves the path, clears a socket file left by a dead
 * instance, then binds, restricts and listens; Start launches the one accepting thread; Stop wakes
 * and joins every thread and removes the file if it is still ours. The accepting thread takes a
 * semaphore slot before each accept, so at most kMaxClients connection threads exist at once, and
 * each releases its slot when done. A connection thread checks the peer's uid, reads one line,
 * decodes it, and either streams the job list or runs one action. Every poll also watches the
 * eventfd, and a cancel's wait takes the stop token, so Stop interrupts accepts, reads, writes and
 * waits alike.
 */
#include "engine/ControlServer.h"

#include "engine/ControlAddress.h"
#include "engine/ControlProtocol.h"
#include "engine/JobControl.h"
#include "shell/LanguageText.h"
#include "shell/Trace.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>

namespace inkora {

namespace {

using Status = CControlProtocol::Status;
using Clock = std::chrono::steady_clock;

// Pending connections the kernel holds for us while every slot is taken and the accepting thread
// is not accepting.
constexpr int kBacklog = 16;
// ServeJobs sends its buffer once it reaches this size, so a list of any length needs about one
// chunk plus one record of memory; with 200-byte records that is a send every 328 records or so.
constexpr std::size_t kSendChunk = 64 * 1024;

// Looks up key in the JOBS section of the language text, falls back to the given English, and
// fills %1, %2… from args.
std::string Text(const char* key, const char* fallback, std::initializer_list<std::string_view> args = {}) {
    return FormatText(GetLanguageText("JOBS", key, fallback), args);
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1); // CControlAddress made sure it fits
    return address;
}

// Milliseconds left for poll's timeout, clamped at 0 so a passed deadline makes poll return at
// once with 0 ready. Example: 1500 ms ahead gives 1500, 20 ms past gives 0.
int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace

// If eventfd fails, m_wake stays -1: Stop skips the wake write, the destructor skips the close,
// and poll ignores a negative descriptor.
CControlServer::CControlServer(IJobControl& control, std::string programFolder, Limits limits)
    : m_control(control), m_programFolder(std::move(programFolder)), m_limits(limits),
      m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// Stop runs first, so no thread is still polling the eventfd when it is closed.
CControlServer::~CControlServer() {
    Stop();
    if (m_wake >= 0)
        ::close(m_wake);
}

// True when nothing is at m_path or when it is a socket nobody accepts on, which is then unlinked;
// false with a message for anything else, including a live listener.
bool CControlServer::ReplaceStaleSocket(std::string& error) {
    struct stat st {};
    // lstat judges a symlink at the path as itself, so it fails the socket test rather than being
    // followed.
    if (::lstat(m_path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        error = CControlAddress::SocketError(m_path);
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        error = Text("NotASocket", "%1 exists and is not a socket", {m_path});
        return false;
    }
    // A probe connection tells live from stale: a successful connect means a process is listening
    // there.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        error = CControlAddress::SocketError(m_path);
        return false;
    }
    const sockaddr_un address = Address(m_path);
    const int connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is taken before close, which may overwrite it.
    const int connectError = errno;
    ::close(probe);
    if (connected == 0) {
        error = Text("Answering", "another process answers on %1", {m_path});
        return false;
    }
    if (connectError == ENOENT)
        return true; // removed meanwhile
    // Nobody accepts on it: the socket of an instance that was killed.
    if (connectError != ECONNREFUSED) {
        // Puts the connect's error back in errno before the message is built.
        errno = connectError;
        error = CControlAddress::SocketError(m_path);
        return false;
    }
    INKORA_TRACE("replacing the stale control socket %s", m_path.c_str());
    // ENOENT is accepted here too: another process removed the file between the probe and the
    // unlink.
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT) {
        error = CControlAddress::SocketError(m_path);
        return false;
    }
    return true;
}

// Must succeed before Start, which does nothing while m_listen is -1.
bool CControlServer::Open(std::string& error) {
    const auto path = CControlAddress::Resolve(m_programFolder, true, error);
    if (!path)
        return false;
    m_path = *path;
    if (!ReplaceStaleSocket(error))
        return false;
    // Closes the listening socket and resets it to -1, so Start and Stop treat the server as never
    // opened; callers past bind unlink the file themselves first.
    const auto fail = [&] {
        error = CControlAddress::SocketError(m_path);
        INKORA_TRACE("%s", error.c_str());
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    };
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen < 0)
        return fail();
    const sockaddr_un address = Address(m_path);
    if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail();
    struct stat st {};
    // The mode is a first fence only: the peer's credentials decide (Serve).
    if (::chmod(m_path.c_str(), 0600) != 0 || ::stat(m_path.c_str(), &st) != 0) {
        // Kept across the unlink so the message reports the chmod or stat failure.
        const int saved = errno;
        ::unlink(m_path.c_str());
        errno = saved;
        return fail();
    }
    // Stop compares this inode before unlinking, so it never removes a socket a later instance put
    // at the same path.
    m_inode = st.st_ino;
    if (::listen(m_listen, kBacklog) != 0) {
        const int saved = errno;
        ::unlink(m_path.c_str());
        errno = saved;
        return fail();
    }
    return true;
}

// A second Start, or one after a failed Open, is ignored.
void CControlServer::Start() {
    if (m_thread.joinable() || m_listen < 0)
        return;
    m_thread = std::thread([this] { ServerThread(); });
}

// Order matters: request stop, make the eventfd readable (nothing reads it, so it stays readable
// for every later poll), free a slot, join the acceptor, then the connections.
void CControlServer::Stop() {
    m_stop.request_stop();
    const std::uint64_t one = 1;
    if (m_wake >= 0 && ::write(m_wake, &one, sizeof one) < 0)
        INKORA_TRACE("wake failed (errno %d)", errno);
    m_slots.release(); // the accepting thread may be waiting for a slot
    // The acceptor is joined before the connection loop because it is the only thread that adds to
    // m_connections.
    if (m_thread.joinable())
        m_thread.join();
    // Each connection sees the eventfd or the stop token and ends at once.
    for (Connection& connection : m_connections)
        connection.thread.join();
    m_connections.clear();
    if (m_listen < 0)
        return;
    ::close(m_listen);
    m_listen = -1;
    struct stat st {};
    // Only the file this server bound is removed, matched by inode.
    if (::lstat(m_path.c_str(), &st) == 0 && st.st_ino == m_inode)
        ::unlink(m_path.c_str());
}

void CControlServer::ServerThread() {
    while (!m_stop.stop_requested()) {
        // A slot first: with every one taken, the next client waits in the listen backlog.
        m_slots.acquire();
        // Stop is checked after acquire because Stop's release may be what let acquire return.
        const int client = m_stop.stop_requested() ? -1 : Accept();
        if (client < 0) {
            m_slots.release();
            continue;
        }
        // Reaps finished connections before adding one, so the list holds at most the live
        // connections plus those done since the last accept.
        JoinEnded();
        // std::list keeps this element's address stable across later insertions and removals of
        // other elements, so the thread may hold a reference to it.
        Connection& connection = m_connections.emplace_back();
        try {
            connection.thread = std::thread([this, client, &connection] {
                try {
                    Serve(client);
                } catch (const std::exception& e) {
                    // A store that fails mid-list leaves the client with a reply without its "end".
                    INKORA_TRACE("control request failed: %s", e.what());
                }
                ::close(client);
                // done is set only after the socket is closed and Serve has returned, so
                // JoinEnded's join waits for the thread's return alone.
                connection.done.store(true);
                m_slots.release();
            });
        } catch (const std::system_error& e) {
            INKORA_TRACE("no thread for a control connection: %s", e.what());
            m_connections.pop_back();
            ::close(client);
            m_slots.release();
        }
    }
}

int CControlServer::Accept() {
    while (!m_stop.stop_requested()) {
        // revents start at 0, so an interrupted poll leaves them 0 and the check below loops
        // again.
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            INKORA_TRACE("poll() failed: %s", std::strerror(errno));
            // The pause keeps a persistent poll failure from spinning a core.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (m_stop.stop_requested() || !(fds[0].revents & POLLIN))
            continue;
        // The listening socket is non-blocking, so a client gone between poll and accept gives
        // EAGAIN instead of blocking the acceptor; the client socket is non-blocking so
        // ReadRequest and Send wait only in poll.
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0)
            return client;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            INKORA_TRACE("accept() failed: %s", std::strerror(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return -1;
}

void CControlServer::JoinEnded() {
    std::erase_if(m_connections, [](Connection& connection) {
        if (!connection.done.load())
            return false;
        connection.thread.join(); // it has only its return left
        return true;
    });
}

// Credentials are checked before anything is read, so another user's request is never decoded.
void CControlServer::Serve(int client) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // A failed getsockopt is refused too; the trace then shows uid 0 from the zeroed struct.
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        INKORA_TRACE("control connection of uid %u refused", unsigned(peer.uid));
        Send(client, CControlProtocol::EncodeStatus(
                         Status::Denied,
                         Text("OtherUser", "only the user the instance runs as may use its control socket")));
        return;
    }
    std::string line;
    std::string problem;
    // false with no problem text means Stop, a poll failure or a vanished client: nothing is sent.
    if (!ReadRequest(client, line, problem)) {
        if (!problem.empty())
            Send(client, CControlProtocol::EncodeStatus(Status::Bad, problem));
        return;
    }
    const auto request = CControlProtocol::DecodeRequest(line);
    if (!request) {
        Send(client, CControlProtocol::EncodeStatus(Status::Bad, Text("NotARequest", "not a request")));
        return;
    }
    if (request->list) {
        ServeJobs(client, request->all);
        return;
    }
    // A cancel is answered with the job's outcome, so "cancelled" is never said of a job that printed.
    const bool cancel = request->action == IJobControl::Action::Cancel;
    // A cancel waits at most the outcome limit and ends early on Stop; every other action is
    // answered at once.
    const IJobControl::Result result =
        cancel ? m_control.CancelAndWait(request->id, m_limits.outcome, m_stop.get_token())
               : m_control.Act(request->id, request->action);
    if (result.ok)
        Send(client,
             CControlProtocol::EncodeStatus(Status::Ok, CControlProtocol::OkText(request->action, result)));
    else
        Send(client, CControlProtocol::EncodeStatus(result.unknownId ? Status::Unknown : Status::Refused,
                                                    result.reason));
}

// The status line carries StationState's text, then the live jobs, then with all the history in
// pages, then "end".
void CControlServer::ServeJobs(int client, bool all) {
    std::string bytes = CControlProtocol::EncodeStatus(Status::Ok, m_control.StationState());
    std::unordered_set<std::uint64_t> sent;
    const auto add = [&](const JobRecord& record) {
        // A job that ends between the live list and the history's first page would be in both: each job is
        // listed once.
        if (record.id != 0 && !sent.insert(record.id).second)
            return true;
        bytes += CControlProtocol::EncodeRecord(record);
        if (bytes.size() < kSendChunk)
            return true;
        const bool ok = Send(client, bytes);
        bytes.clear();
        return ok;
    };
    // Counted before any read, so a history read failing during this list shows as a changed count
    // below.
    const std::uint64_t readFailures = m_control.EndedReadFailures().count;
    for (const JobRecord& record : m_control.LiveJobs())
        if (!add(record))
            return;
    // after starts empty, meaning the newest; a full page may have more behind it. Example: 2500
    // ended jobs give pages of 1000, 1000 and 500; exactly 2000 give a third, empty page and then
    // stop.
    for (std::optional<EndedKey> after; all;) {
        const std::vector<JobRecord> page = m_control.EndedJobs(after, kPage);
        for (const JobRecord& record : page)
            if (!add(record))
                return;
        if (page.size() < kPage)
            break;
        // The next page resumes after the last record of this one.
        after = EndedKey::Of(page.back());
    }
    // A history that could not be read gives short pages: the list would look complete and is not.
    if (const HistoryReadFailures failures = m_control.EndedReadFailures();
        all && failures.count != readFailures) {
        bytes += CControlProtocol::EncodeStatus(
            Status::Failed, Text("HistoryUnread", "the job history cannot be read: %1", {failures.reason}));
        Send(client, bytes);
        return;
    }
    bytes += CControlProtocol::kEnd;
    bytes += '\n';
    Send(client, bytes);
}

// The whole request must fit the kMaxRequest-byte buffer, and the deadline is fixed once for the
// whole request, unlike Send's per-wait stall limit. Bytes after the first "\n" are ignored.
bool CControlServer::ReadRequest(int client, std::string& line, std::string& problem) {
    const auto deadline = Clock::now() + m_limits.request;
    char buffer[CControlProtocol::kMaxRequest];
    std::size_t have = 0;
    for (;;) {
        // Searched before each wait, so a line that arrives whole in one recv ends the loop at
        // once; "cancel 42\n" yields "cancel 42".
        if (const void* end = std::memchr(buffer, '\n', have)) {
            line.assign(buffer, std::size_t(static_cast<const char*>(end) - buffer));
            return true;
        }
        // Reached when 64 bytes arrived without a "\n": the next round reports TooLong instead of
        // reading more.
        if (have == CControlProtocol::kMaxRequest) {
            problem = Text("TooLong", "the request is longer than %1 bytes",
                           {std::to_string(CControlProtocol::kMaxRequest)});
            return false;
        }
        pollfd fds[2] = {{client, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, Remaining(deadline));
        // Checked before ready, so Stop during the wait ends the read with no reply.
        if (m_stop.stop_requested())
            return false;
        if (ready == 0) {
            problem = Text("TooSlow", "no complete request arrived in time");
            return false;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            INKORA_TRACE("poll() failed: %s", std::strerror(errno));
            return false;
        }
        // recv takes only the room left, so have never passes kMaxRequest.
        const ssize_t n = ::recv(client, buffer + have, CControlProtocol::kMaxRequest - have, 0);
        if (n == 0) {
            problem = Text("CutShort", "the request ended without its line end");
            return false;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return false; // the client went away
        }
        have += std::size_t(n);
    }
}

// MSG_NOSIGNAL makes a closed peer an EPIPE error rather than a SIGPIPE to the process; a partial
// send just advances the view.
bool CControlServer::Send(int client, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false; // the client went away
        // The clock starts again with every byte taken: a slow reader of a long list is served, a client
        // that reads nothing is dropped.
        pollfd fds[2] = {{client, POLLOUT, 0}, {m_wake, POLLIN, 0}};
        // Each wait gets the full stall limit anew; an interrupted poll (negative ready) simply
        // tries the send again.
        const int ready = ::poll(fds, 2, int(m_limits.stall.count()));
        if (m_stop.stop_requested())
            return false;
        if (ready == 0) {
            INKORA_TRACE("control client took no reply within the stall limit; dropped");
            return false;
        }
    }
    return true;
}

} // namespace inkora
