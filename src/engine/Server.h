#pragma once

#include "engine/RipHeader.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace inkora {

class CDriverLibrary;
class CPrinterLock;
class CPrinterState;
class CPrintJob;
class CSharedLibrary;
class CStationGate;
class IPrintControlHooks;
class IPrintObserver;

// The network print server: listens on a TCP port (9100 by default) and prints one connection at a time.
// A connection carries a 48-byte RipHeader, height x color x byteperline bytes of raster lines, and
// optionally "IN" followed by cut data for the cutter library. Each connection is one job that the
// front end shows and the operator can pause (reading stops), resume and cancel.
//
// Hardened against the network: a header whose line size or total overflows, or whose line exceeds
// kMaxLineBytes, is refused without allocating. Two limits keep one client from holding the server (both
// in section "setting" of Inkora.ini, seconds, read per connection, 0 turns them off): the header must be
// complete within "NetHeaderTimeout" of the accept, and after it a client that completes no line record
// (or piece of cut data) within "NetIdleTimeout" is dropped, its job ending like a close. Bytes that
// trickle in do not restart either clock. A client that closes or goes idle inside a line record has what
// arrived of that line printed as one whole record, its missing bytes blank (the driver takes whole line
// records only), and its job fails with the client's reason. A failing accept is traced and retried. The job
// waits for the printer lock it shares with the printer controller, so one job prints at a time; while it
// waits, is paused or the driver takes a line, its idle clock does not run.
//
// Open and Start run on the front end's thread, the connections on the server's own thread; Stop (also
// from the destructor) cancels a job in progress cleanly, closes the listening socket and joins the thread
// before the libraries go.
class CServer {
public:
    static constexpr int kDefaultPort = 9100;
    static constexpr int kDefaultHeaderSeconds = 30; // a RIP may connect before it has rasterised
    static constexpr int kDefaultIdleSeconds = 300;
    static constexpr std::uint64_t kMaxLineBytes = RipHeader::kMaxLineRecordBytes;

    // observer and hooks may be null; iniFile is Inkora.ini (the idle limit).
    CServer(std::string printerDll, std::string cutterDll, std::string iniFile, IPrintObserver* observer,
            CPrinterState& printerState, IPrintControlHooks* hooks, CPrinterLock& printerLock);
    ~CServer();
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // Creates, binds (address reuse on, all local IPv4 addresses) and listens with the system's largest
    // backlog, so a burst of clients waits for its turn. False with
    // a reason for the operator ("bind() failed: Address already in use") when any step fails.
    bool OpenServer(int port, std::string& error);
    // The port actually bound (useful after OpenServer(0)).
    int Port() const { return m_port; }
    // The gate asked before each accept: while the station takes no jobs, clients wait in the backlog.
    // Before Start; may be null.
    void SetStationGate(CStationGate* gate) { m_gate = gate; }
    // Starts the server thread: loads the libraries, then serves connections until Stop.
    void Start();
    void Stop();
    // Serves one accepted connection on the calling thread as the server thread serves each client,
    // loading the libraries first when they are not; the caller keeps the socket. For the fuzzer, which
    // feeds the stream through a socket pair; never while Start's thread runs.
    void ServeConnection(int socket);

private:
    void ServerThread();
    void LoadDll();
    // peer: the client's "address:port", empty when unknown.
    void HandleTcpClient(int socket, const std::string& peer);
    void PrintConnection(class CClientStream& stream, const std::shared_ptr<CPrintJob>& job,
                         const RipHeader& header);
    void ReadCutData(CClientStream& stream);

    std::string m_printerDll;
    std::string m_cutterDll;
    std::string m_iniFile;
    IPrintObserver* m_observer;
    CPrinterState& m_printerState;
    IPrintControlHooks* m_hooks;
    CPrinterLock& m_printerLock;
    CStationGate* m_gate = nullptr;

    std::unique_ptr<CDriverLibrary> m_driver;
    std::unique_ptr<CSharedLibrary> m_cutter;
    int m_listen = -1;
    int m_port = kDefaultPort;
    int m_wake = -1; // eventfd: readable once Stop was called
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace inkora
