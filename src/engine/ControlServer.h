#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <semaphore>
#include <stop_token>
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
// connection; up to kMaxClients connections are served at once, each on a thread of its own with its own
// limits, and a further client waits in the listen backlog until one of them ends. A request longer than
// CControlProtocol::kMaxRequest, malformed, or not complete within the request limit gets a "bad" reply
// and the connection is closed; a client that takes no reply bytes within the stall limit is dropped; a
// cancel waits for the job's outcome at most the outcome limit. None of this costs the other clients
// anything. Long lists go out in pages of kPage records, so memory stays bounded whatever the history
// holds.
//
// A socket file left by a killed instance (nobody accepts on it) is replaced; a live one is not. The
// instance lock already keeps a second instance off the folder. Open, Start and Stop on the front end's
// thread; Stop (also from the destructor) wakes and joins every thread and removes the socket file.
class CControlServer {
public:
    struct Limits {
        std::chrono::milliseconds request;
        std::chrono::milliseconds stall;
        std::chrono::milliseconds outcome; // a cancel's wait for the job to end
    };
    // The outcome limit stays well inside the client's reply limit: a job that has not ended by then is
    // reported as not ended yet.
    static constexpr Limits kDefaultLimits{std::chrono::seconds(2), std::chrono::seconds(10),
                                           std::chrono::seconds(5)};
    static constexpr std::size_t kPage = 1000;
    static constexpr std::ptrdiff_t kMaxClients = 32;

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
    // One client's connection, served on its own thread; done once the thread has nothing left to do.
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void ServerThread(); // takes a slot, then a client, and hands it to a thread of its own
    int Accept();        // the next client's socket; -1 once Stop was asked
    void JoinEnded();    // joins the threads of the connections that are done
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
    std::stop_source m_stop;
    std::counting_semaphore<> m_slots{kMaxClients}; // connections that may start
    std::thread m_thread;                           // accepts
    std::list<Connection> m_connections;            // the accepting thread's; Stop's once it has ended
};

} // namespace inkora
