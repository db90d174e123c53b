// Network intake: 1 GiB sent over loopback into the print server with a driver that does nothing, and the
// same stream into a minimal receiver that only reads into a large buffer. Prints both throughputs and
// their ratio (the server should reach at least 0.7 of the receiver). Usage: network_intake_bench [MiB]
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "engine/PrinterLock.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "engine/Server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace inkora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kBytesPerLine = 16384;
constexpr std::int32_t kPlanes = 4; // 64 KiB line records

class EndWatcher : public IPrintObserver {
public:
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int) override {
        if (job->Status() == CPrintJob::kFinished)
            finished.store(true);
    }
    std::atomic<bool> finished{false};
};

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

// Sends a header for `lines` line records, then the records, then closes.
void Send(int port, std::uint32_t lines) {
    RipHeader h;
    h.byteperline = kBytesPerLine;
    h.height = lines;
    h.width = kBytesPerLine * 8;
    h.color = kPlanes;
    const std::vector<unsigned char> record(kBytesPerLine * kPlanes, 0x55); // ink everywhere: no skips
    const int fd = Connect(port);
    unsigned char header[RipHeader::kSize];
    h.ToBytes(header);
    ::send(fd, header, sizeof header, 0);
    for (std::uint32_t i = 0; i < lines; ++i)
        for (std::size_t sent = 0; sent < record.size();) {
            const ssize_t n = ::send(fd, record.data() + sent, record.size() - sent, 0);
            if (n <= 0) {
                std::perror("send");
                std::exit(1);
            }
            sent += std::size_t(n);
        }
    ::close(fd);
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ServerRun(const std::string& driver, std::uint32_t lines) {
    EndWatcher watcher;
    CPrinterState state;
    CPrinterLock lock;
    CServer server(driver, "", "", &watcher, state, nullptr, lock);
    std::string error;
    if (!server.OpenServer(0, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    server.Start();
    const auto start = Clock::now();
    std::thread sender(Send, server.Port(), lines);
    while (!watcher.finished.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto elapsed = Clock::now() - start;
    sender.join();
    return Seconds(elapsed);
}

double MinimalReceiverRun(std::uint32_t lines) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const auto start = Clock::now();
    std::thread sender(Send, ntohs(address.sin_port), lines);
    const int client = ::accept(listener, nullptr, nullptr);
    std::vector<unsigned char> buffer(8 << 20);
    while (::recv(client, buffer.data(), buffer.size(), 0) > 0) {
    }
    const auto elapsed = Clock::now() - start;
    sender.join();
    ::close(client);
    ::close(listener);
    return Seconds(elapsed);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const auto lines = std::uint32_t(mebibytes * (1 << 20) / (kBytesPerLine * kPlanes));
    const double megabytes = double(lines) * kBytesPerLine * kPlanes / (1 << 20);
    // Best of two rounds each, alternating, so neither side profits from a warm machine alone.
    double receiver = 1e300, server = 1e300;
    for (int round = 0; round < 2; ++round) {
        receiver = std::min(receiver, MinimalReceiverRun(lines));
        server = std::min(server, ServerRun(INKORA_NULL_DRIVER, lines));
    }
    std::printf("sent %.0f MiB over loopback\n", megabytes);
    std::printf("minimal receiver: %8.1f MiB/s\n", megabytes / receiver);
    std::printf("print server:     %8.1f MiB/s\n", megabytes / server);
    std::printf("ratio server / receiver: %.2f\n", receiver / server);
    return 0;
}
