// Network intake: a stream of about 1 GiB sent over loopback into the print server with a driver that does
// nothing, and the same stream into a minimal receiver that only reads into a large buffer, in turn, ten
// rounds, for banded and random ink on wide (16000 bytes a plane) and narrow (1800) 4-plane lines. One
// Markdown table row a stream: the median and the spread of each side's time, and the ratio of the median
// throughputs (the server should reach at least 0.7 of the receiver). Usage: network_intake_bench [MiB]
#include "BenchSupport.h"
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

constexpr std::int32_t kPlanes = 4;

// The stream of one row: its ink and its plane line.
struct Stream {
    bench::Ink ink;
    std::uint32_t bytesPerLine;
    std::uint32_t lines;
    std::uint64_t RecordBytes() const { return std::uint64_t(bytesPerLine) * kPlanes; }
};

// The line records the sender cycles through: for banded ink one record of each band (full, sparse, none),
// each sent for 4096 lines as the print benchmarks' files have them; for random ink 64 different records.
std::vector<std::vector<unsigned char>> Records(const Stream& stream) {
    std::vector<std::vector<unsigned char>> records;
    if (stream.ink == bench::Ink::Banded) {
        records.assign(3, std::vector<unsigned char>(stream.RecordBytes(), 0));
        std::fill(records[0].begin(), records[0].end(), 0xFF);
        for (std::size_t i = 0; i < records[1].size(); i += 64)
            records[1][i] = 0x81;
        return records;
    }
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    records.assign(64, std::vector<unsigned char>(stream.RecordBytes()));
    for (auto& record : records)
        for (unsigned char& byte : record) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            byte = static_cast<unsigned char>(state);
        }
    return records;
}

const std::vector<unsigned char>& RecordOf(const std::vector<std::vector<unsigned char>>& records,
                                           const Stream& stream, std::uint32_t line) {
    return stream.ink == bench::Ink::Banded ? records[(line / 4096) % 3] : records[line % records.size()];
}

class EndWatcher : public IPrintObserver {
public:
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int) override {
        if (job->HasEnded())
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

// Sends a header for the stream's line records, then the records, then closes.
void Send(int port, const Stream& stream, const std::vector<std::vector<unsigned char>>& records) {
    RipHeader h;
    h.byteperline = stream.bytesPerLine;
    h.height = stream.lines;
    h.width = stream.bytesPerLine * 8;
    h.color = kPlanes;
    const int fd = Connect(port);
    unsigned char header[RipHeader::kSize];
    h.ToBytes(header);
    ::send(fd, header, sizeof header, 0);
    for (std::uint32_t i = 0; i < stream.lines; ++i) {
        const std::vector<unsigned char>& record = RecordOf(records, stream, i);
        for (std::size_t sent = 0; sent < record.size();) {
            const ssize_t n = ::send(fd, record.data() + sent, record.size() - sent, 0);
            if (n <= 0) {
                std::perror("send");
                std::exit(1);
            }
            sent += std::size_t(n);
        }
    }
    ::close(fd);
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ServerRun(const std::string& driver, const Stream& stream,
                 const std::vector<std::vector<unsigned char>>& records) {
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
    std::thread sender(Send, server.Port(), std::cref(stream), std::cref(records));
    while (!watcher.finished.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto elapsed = Clock::now() - start;
    sender.join();
    return Seconds(elapsed);
}

double MinimalReceiverRun(const Stream& stream, const std::vector<std::vector<unsigned char>>& records) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const auto start = Clock::now();
    std::thread sender(Send, ntohs(address.sin_port), std::cref(stream), std::cref(records));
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

void Compare(const Stream& stream) {
    const auto records = Records(stream);
    bench::Series receiver, server;
    for (int round = 0; round < bench::kRounds; ++round) {
        receiver.Add({MinimalReceiverRun(stream, records), 0, 0});
        server.Add({ServerRun(INKORA_NULL_DRIVER, stream, records), 0, 0});
    }
    const double mebibytes = double(stream.lines) * double(stream.RecordBytes()) / (1 << 20);
    std::printf("| %s, %u B/plane line, %.0f MiB, %u lines | %s | %.0f MiB/s | %s | %.0f MiB/s | %.2f |\n",
                bench::InkName(stream.ink), stream.bytesPerLine, mebibytes, stream.lines,
                receiver.Seconds().c_str(), mebibytes / receiver.Median(), server.Seconds().c_str(),
                mebibytes / server.Median(), receiver.Median() / server.Median());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    if (mebibytes == 0) {
        std::fprintf(stderr, "usage: network_intake_bench [MiB]\n");
        return 1;
    }
    std::printf("loopback; the minimal receiver and the print server in turn, %d rounds; median "
                "(fastest-slowest)\n\n",
                bench::kRounds);
    std::printf(
        "| stream | minimal receiver | its throughput (median) | print server | its throughput (median) "
        "| server / receiver (medians) |\n|---|---|---|---|---|---|\n");
    for (const bench::Ink ink : {bench::Ink::Banded, bench::Ink::Random})
        for (const std::uint32_t bytesPerLine : {16000u, 1800u}) {
            Stream stream{ink, bytesPerLine, 0};
            stream.lines = static_cast<std::uint32_t>((mebibytes << 20) / stream.RecordBytes());
            Compare(stream);
        }
    return 0;
}
