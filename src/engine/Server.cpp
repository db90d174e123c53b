#include "engine/Server.h"

#include "engine/ClientStream.h"
#include "engine/DriverApi.h"
#include "engine/DriverLibrary.h"
#include "engine/PrintControlHooks.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "engine/PrintRun.h"
#include "engine/PrinterLock.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "engine/SharedLibrary.h"
#include "engine/StationGate.h"
#include "shell/IniFile.h"
#include "shell/Trace.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace inkora {

namespace {
constexpr std::size_t kCutChunk = 512;
constexpr auto kPausePoll = std::chrono::milliseconds(100);

// "address:port" of an IPv4 client, as the job list shows a network job's origin.
std::string PeerName(const sockaddr_in& peer) {
    char address[INET_ADDRSTRLEN] = {};
    if (peer.sin_family != AF_INET || !::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address))
        return {};
    return std::string(address) + ':' + std::to_string(ntohs(peer.sin_port));
}

std::string SystemError(const char* call) {
    return std::string(call) + " failed: " + std::strerror(errno);
}

// A limit in seconds from Inkora.ini; 0 (or less) turns it off.
std::chrono::milliseconds Limit(const std::string& iniFile, const char* key, int defaultSeconds) {
    return std::chrono::seconds(std::max(CIniFile::ReadInt(iniFile, "setting", key, defaultSeconds), 0));
}
} // namespace

CServer::CServer(std::string printerDll, std::string cutterDll, std::string iniFile, IPrintObserver* observer,
                 CPrinterState& printerState, IPrintControlHooks* hooks, CPrinterLock& printerLock)
    : m_printerDll(std::move(printerDll)), m_cutterDll(std::move(cutterDll)), m_iniFile(std::move(iniFile)),
      m_observer(observer), m_printerState(printerState), m_hooks(hooks), m_printerLock(printerLock),
      m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CServer::~CServer() {
    Stop();
    if (m_wake >= 0)
        ::close(m_wake);
}

bool CServer::OpenServer(int port, std::string& error) {
    const auto fail = [&](const char* call) {
        error = SystemError(call);
        INKORA_TRACE_ERROR_SYSTEM();
        INKORA_TRACE("%s", error.c_str());
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    };
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return fail("socket()");
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(std::uint16_t(port));
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail("bind()");
    // The kernel caps the backlog at its own maximum (net.core.somaxconn): a burst of clients waits there
    // for its turn instead of being refused.
    if (::listen(m_listen, std::numeric_limits<int>::max()) != 0)
        return fail("listen()");
    socklen_t length = sizeof address;
    if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    return true;
}

void CServer::Start() {
    if (m_thread.joinable() || m_listen < 0)
        return;
    m_thread = std::thread([this] { ServerThread(); });
}

void CServer::Stop() {
    m_stop.store(true);
    const std::uint64_t one = 1;
    if (m_wake >= 0 && ::write(m_wake, &one, sizeof one) < 0)
        INKORA_TRACE("wake failed (errno %d)", errno);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

void CServer::LoadDll() {
    m_driver = std::make_unique<CDriverLibrary>(m_printerDll);
    if (!m_driver->IsLoaded()) {
        INKORA_TRACE("打印机Dll路径为：%s\n请检查Dll是否存在 (%s)", m_printerDll.c_str(),
                     m_driver->Error().c_str());
        return;
    }
    if (m_cutterDll.empty())
        return;
    m_cutter = std::make_unique<CSharedLibrary>(m_cutterDll);
    if (!m_cutter->IsLoaded())
        INKORA_TRACE("切割Dll路径为：%s\n请检查Dll是否存在 (%s)", m_cutterDll.c_str(),
                     m_cutter->Error().c_str());
    else if (!m_cutter->Symbol("WritePrnData"))
        INKORA_TRACE("GetProcAddress() error");
}

void CServer::ServerThread() {
    LoadDll();
    while (!m_stop.load()) {
        // While the station takes no jobs the listening socket is not looked at: clients wait in the
        // backlog, and the gate is asked again after each short wait.
        const bool taking = !m_gate || m_gate->TakesJobs();
        if (taking)
            INKORA_TRACE("Wait for a client to connect");
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
        if (::poll(fds, taking ? 2 : 1, taking ? -1 : int(kPausePoll.count())) < 0 && errno != EINTR) {
            INKORA_TRACE("%s", SystemError("poll()").c_str());
            std::this_thread::sleep_for(kPausePoll);
            continue;
        }
        if (m_stop.load())
            break;
        // The station may have stopped taking jobs while this thread waited for a client.
        if (!taking || !(fds[1].revents & POLLIN) || (m_gate && !m_gate->TakesJobs()))
            continue;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int client = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (client < 0) {
            // Out of descriptors, a connection reset while queued...: none of it is the server's end.
            INKORA_TRACE("accept() failed: %s", std::strerror(errno));
            std::this_thread::sleep_for(kPausePoll);
            continue;
        }
        INKORA_TRACE("Accept a client");
        HandleTcpClient(client, PeerName(peer));
        ::close(client);
    }
}

void CServer::ServeConnection(int socket) {
    if (!m_driver)
        LoadDll();
    HandleTcpClient(socket, {});
}

void CServer::HandleTcpClient(int socket, const std::string& peer) {
    // The header must be complete within its own limit of the accept, however the bytes trickle in.
    CClientStream stream(socket, m_wake, Limit(m_iniFile, "NetHeaderTimeout", kDefaultHeaderSeconds),
                         [this] { return m_stop.load(); });
    unsigned char bytes[RipHeader::kSize];
    std::size_t got = 0;
    const CClientStream::Result headerResult = stream.Read(bytes, sizeof bytes, got);
    if (headerResult != CClientStream::Result::Complete) {
        if (headerResult == CClientStream::Result::Idle)
            INKORA_TRACE("no complete header within the header limit; connection closed");
        else
            INKORA_TRACE("recv() failed, connection closed prematurely");
        return;
    }
    stream.SetIdleLimit(Limit(m_iniFile, "NetIdleTimeout", kDefaultIdleSeconds));
    RipHeader header = RipHeader::FromBytes(bytes);
    const bool usable = header.CompleteFromNetwork();
    INKORA_TRACE(
        "signature = %d, head.fpaperwidth = %d, bit = %d, byteperline = %d\ncolor = %d, height = %d, "
        "width = %d, xdpi = %d, ydpi = %d",
        header.signature, header.fpaperwidth, header.bit, int(header.byteperline), header.color,
        int(header.height), int(header.width), header.xdpi, header.ydpi);
    // The line size is at most 2^32 x 255 and the cap keeps height x line size far below 2^64; nothing is
    // allocated for a header that fails here.
    if (!usable || header.LineRecordSize() > kMaxLineBytes) {
        INKORA_TRACE("header refused (width %u, line of %llu bytes); connection closed", header.width,
                     (unsigned long long)header.LineRecordSize());
        return;
    }

    auto job = std::make_shared<CPrintJob>(CPrintJob::kNetworkJobPath, 1);
    job->SetSource(JobSource::Network);
    job->SetPeer(peer);
    job->SetLinesTotal(header.height);
    if (m_observer) {
        m_observer->OnJobAdded(job);
        m_observer->OnHeaderReceived(header);
    }
    // The client waits in its socket while another job prints; the operator may cancel the job meanwhile
    // (which holds it), and a held network job can never print: it ends cancelled, as on a stop.
    const auto giveUp = [&] { return m_stop.load() || job->Status() == CPrintJob::kHeld; };
    CPrinterLock::Holder printer(m_printerLock, giveUp);
    // The station may have stopped taking jobs while this one waited for the printer (a white pass whose
    // settings could not be put back): it waits on until they are.
    bool ready = bool(printer);
    while (ready && m_gate && !m_gate->TakesJobs()) {
        if (giveUp())
            ready = false;
        else
            std::this_thread::sleep_for(kPausePoll);
    }
    if (!ready) {
        INKORA_TRACE("network job given up before it started");
        CPrintRun::EndBeforeStart(job, m_observer, JobOutcome::Cancelled);
        return;
    }
    stream.ResetIdle();
    m_printerState.printerIdle.store(false);
    const FailureReason refused = !m_driver || !m_driver->IsLoaded()     ? FailureReason::NoDriverLibrary
                                  : m_driver->InitPrinter(1) == 0        ? FailureReason::InitRefused
                                  : m_driver->StartPrint(header, 0) == 0 ? FailureReason::StartRefused
                                                                         : FailureReason::None;
    if (refused != FailureReason::None) {
        INKORA_TRACE("network job not started: the printer library is missing or refused it");
        CPrintRun::EndBeforeStart(job, m_observer, JobOutcome::Failed, refused);
        m_printerState.printerIdle.store(true);
        return;
    }
    if (m_hooks && m_printerState.usbOnline.load())
        m_hooks->OnJobStart(m_printerDll);
    INKORA_TRACE("Start to print");
    PrintConnection(stream, job, header);
    if (m_hooks)
        m_hooks->OnJobEnd(true);
    m_printerState.printerIdle.store(true);
}

void CServer::PrintConnection(CClientStream& stream, const std::shared_ptr<CPrintJob>& job,
                              const RipHeader& header) {
    const std::uint64_t lineSize = header.LineRecordSize();
    const std::uint64_t total = header.RasterDataSize();
    std::vector<unsigned char> line(lineSize);
    // A resumed network job takes the print control bar back, as at its start.
    CPrintRun run(*m_driver, job, m_observer, [this] {
        if (m_hooks && m_printerState.usbOnline.load())
            m_hooks->OnJobStart(m_printerDll);
    });
    run.BeginCopy(1);
    std::uint64_t received = 0;
    std::size_t filled = 0; // bytes of the current line that have arrived
    unsigned char pair[2];  // after the raster data: the pair that may be the cut marker
    std::size_t pairFilled = 0;
    // A wait for data ends as soon as the operator asks for something, so pause and cancel never wait for
    // the client.
    stream.SetInterrupt([&] {
        const int request = job->PollControl();
        return m_stop.load() || request == CPrintJob::kPauseRequest || request == CPrintJob::kCancelRequest;
    });
    for (;;) {
        const CPrintRun::Step step = m_stop.load() ? CPrintRun::Step::Cancel : run.Poll();
        if (step == CPrintRun::Step::Cancel) {
            run.End(JobOutcome::Cancelled);
            return;
        }
        if (step == CPrintRun::Step::Paused) {
            std::this_thread::sleep_for(kPausePoll);
            stream.ResetIdle(); // a paused job reads nothing on purpose
            continue;
        }
        if (received < total) {
            std::size_t got = 0;
            const CClientStream::Result result = stream.Read(line.data() + filled, line.size() - filled, got);
            filled += got;
            if (result == CClientStream::Result::Interrupted)
                continue;
            // What arrived of a line cut short is still printed, as one whole line record with the missing
            // bytes blank: the driver takes line records of the header's size only, and a short one would
            // turn the client's failure into the printer's. The job then fails for the client's reason.
            if (filled > 0 && filled < line.size())
                std::fill(line.begin() + std::ptrdiff_t(filled), line.end(), 0);
            if (filled > 0 && run.Sink().Write(line.data(), line.size()) < 0) {
                INKORA_TRACE("客户暂停打印后返回");
                run.End(JobOutcome::Failed, FailureReason::DriverRefusedLine);
                return;
            }
            received += filled;
            filled = 0;
            // Only the last line can be partial, and it went out whole.
            job->SetLinesPrinted(std::int64_t((received + lineSize - 1) / lineSize));
            stream.ResetIdle(); // a line is complete and the printer has taken it
            // 128 bits: a hostile total near 2^58 bytes must not wrap the percentage.
            run.SetProgress(int((unsigned __int128)received * 100 / total));
            if (result == CClientStream::Result::Idle) {
                INKORA_TRACE("no complete line within the idle limit; client dropped");
                run.End(JobOutcome::Failed, FailureReason::ClientIdle);
                return;
            }
            if (result == CClientStream::Result::Closed) {
                INKORA_TRACE("recv() failed, connection closed");
                run.End(JobOutcome::Failed, FailureReason::ClientClosed);
                return;
            }
            continue;
        }
        // Raster data complete: pairs of bytes until "IN" opens the cut data or the client ends.
        std::size_t got = 0;
        const CClientStream::Result result = stream.Read(pair + pairFilled, sizeof pair - pairFilled, got);
        pairFilled += got;
        if (result == CClientStream::Result::Interrupted)
            continue;
        if (result != CClientStream::Result::Complete)
            break;
        pairFilled = 0;
        if (pair[0] == 'I' && pair[1] == 'N') {
            ReadCutData(stream);
            break;
        }
    }
    if (total == 0)
        job->SetProgress(100); // nothing to receive is all of it
    run.End(JobOutcome::Printed);
}

void CServer::ReadCutData(CClientStream& stream) {
    const auto write =
        m_cutter ? reinterpret_cast<WritePrnDataFn>(m_cutter->Symbol("WritePrnData")) : WritePrnDataFn{};
    // Cut data is read to the end of the connection; only a shutdown cuts it short.
    stream.SetInterrupt([this] { return m_stop.load(); });
    // Whole pieces, so that the idle clock restarts per piece and a trickling client is dropped too.
    unsigned char chunk[kCutChunk];
    for (;;) {
        std::size_t got = 0;
        const CClientStream::Result result = stream.Read(chunk, sizeof chunk, got);
        if (write && got > 0)
            write(chunk, int(got));
        if (result != CClientStream::Result::Complete) {
            if (result == CClientStream::Result::Idle)
                INKORA_TRACE("no complete piece of cut data within the idle limit; client dropped");
            if (write)
                write(chunk, 0);
            return;
        }
        stream.ResetIdle();
    }
}

} // namespace inkora
