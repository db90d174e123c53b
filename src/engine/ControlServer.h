#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

namespace inkora {

class IJobControl;

// The running instance's control socket: serves an IJobControl to the command line's job verbs over a
// Unix-domain stream socket at CControlAddress, in CControlProtocol's requests and replies.
//
// Only the user the instance runs as may use it: the socket file is 0600, and each connection's peer
// credentials (SO_PEERCRED) must carry our effective uid, whatever the file's mode became. One request per
// connection, served one connection after another on the server's own thread: a request longer than
// CControlProtocol::kMaxRequest, malformed, or not complete within the request limit gets a "bad" reply
// and the connection is closed; a client that takes no reply bytes within the stall limit is dropped.
// Neither affects the next client. Long lists go out in pages of kPage records, so memory stays bounded
// whatever the history holds.
//
// A socket file left by a killed instance (nobody accepts on it) is replaced; a live one is not. The
// instance lock already keeps a second instance off the folder. Open, Start and Stop on the front end's
// thread; Stop (also from the destructor) wakes and joins the thread and removes the socket file.
class CControlServer {
public:
    struct Limits {
        std::chrono::milliseconds request;
        std::chrono::milliseconds stall;
    };
    static constexpr Limits kDefaultLimits{std::chrono::seconds(2), std::chrono::seconds(10)};
    static constexpr std::size_t kPage = 1000;

    CControlServer(IJobControl& control, std::string programFolder, Limits limits = kDefaultLimits);
    ~CControlServer();
    CControlServer(const CControlServer&) = delete;
    CControlServer& operator=(const CControlServer&) = delete;

    // Makes the socket and listens; false with a reason for the operator when it cannot.
    bool Open(std::string& error);
    // The socket file's path, once Open has resolved it.
    const std::string& Path() const { return m_path; }
    void Start();
    void Stop();

private:
    void ServerThread();
    void Serve(int client);
    void ServeJobs(int client, bool all);
    bool ReadRequest(int client, std::string& line, std::string& problem);
    bool Send(int client, std::string_view bytes);
    bool ReplaceStaleSocket(std::string& error);

    IJobControl& m_control;
    std::string m_programFolder;
    Limits m_limits;
    std::string m_path;
    ino_t m_inode = 0; // of the socket file this server made, so Stop removes only its own
    int m_listen = -1;
    int m_wake = -1; // eventfd: readable once Stop was called
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace inkora
