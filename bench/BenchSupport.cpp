/*
 * Support for the benchmarks. Series gathers one Measure per run and reduces them to a median, the
 * fastest and slowest times and the peak memory. RunProgram times a program in a child process,
 * WritePrintFile writes a print file whose bits are the same on every run, and FreePort and
 * MakeTempFolder supply a port and a folder. RunProgram, WritePrintFile and MakeTempFolder end the
 * process with exit code 1 on failure.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace inkora::bench {

namespace {

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An odd count takes the middle value and an even count averages the two middle values, so {1,
    // 3, 5, 9} gives (3 + 5) / 2 = 4. An empty list gives 0.
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

double Series::Median() const {
    std::vector<double> v;
    for (const Measure& m : m_runs)
        v.push_back(m.seconds);
    return MedianOf(std::move(v));
}

double Series::MedianCpu() const {
    std::vector<double> v;
    for (const Measure& m : m_runs)
        v.push_back(m.cpuSeconds);
    return MedianOf(std::move(v));
}

double Series::Fastest() const {
    // Starting from the first run lets an empty series give 0 instead of a sentinel.
    double best = m_runs.empty() ? 0 : m_runs.front().seconds;
    for (const Measure& m : m_runs)
        best = std::min(best, m.seconds);
    return best;
}

double Series::Slowest() const {
    // Durations are never negative, so starting at 0 is enough, and an empty series gives 0.
    double worst = 0;
    for (const Measure& m : m_runs)
        worst = std::max(worst, m.seconds);
    return worst;
}

long Series::PeakKiB() const {
    long peak = 0;
    for (const Measure& m : m_runs)
        peak = std::max(peak, m.peakKiB);
    return peak;
}

std::string Series::Seconds() const {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s (%.3f-%.3f)", Median(), Fastest(), Slowest());
    return text;
}

Measure RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The clock starts before the fork, so the wall time includes the fork and the exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, standard output goes to /dev/null and standard error stays visible. execvp
        // searches PATH, and if the exec fails the child exits with 127, which the check below
        // treats as a failure.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failed fork leaves status at 0, which reads as a clean exit, so pid is checked as well.
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    // On Linux, ru_maxrss is reported in kibibytes.
    return {seconds, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

const char* InkName(Ink ink) {
    return ink == Ink::Banded ? "banded" : "random";
}

RipHeader WritePrintFile(const std::string& path, RipHeader h, std::uint64_t minBytes, Ink ink) {
    const std::uint64_t lineRecord = std::uint64_t(h.color) * h.byteperline;
    // The height is rounded up. For example, 8 planes of 1800 bytes give a line record of 14400
    // bytes, and 1 MiB (1048576 bytes) then needs 73 lines.
    h.height = static_cast<std::uint32_t>((minBytes + lineRecord - 1) / lineRecord);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    unsigned char head[RipHeader::kSize];
    h.ToBytes(head);
    std::fwrite(head, 1, sizeof head, f);
    // 64 lines at a time of xorshift words; bands change every 4096 lines.
    std::vector<std::uint64_t> block((lineRecord * 64 + 7) / 8);
    // A fixed seed makes every run write the same bits.
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t line = 0; line < h.height; line += 64) {
        // line advances in steps of 64, which divides 4096, so each block lies in one band. Band 0
        // is raw random words, band 1 ANDs three shifted copies for sparse ink, and band 2 is
        // blank. Random ink always uses band 0.
        const int band = ink == Ink::Random ? 0 : (line / 4096) % 3;
        for (std::uint64_t& word : block) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            word = band == 0 ? s : band == 1 ? (s & (s >> 3) & (s >> 9)) : 0;
        }
        // The last block may cover fewer than 64 lines, so only those lines' bytes are written.
        // block is rounded up to whole words, so the write never runs past it.
        const std::uint64_t lines = std::min<std::uint64_t>(64, h.height - line);
        std::fwrite(block.data(), 1, lines * lineRecord, f);
    }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return h;
}

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string MakeTempFolder(const char* folder, const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // FOLDER takes precedence over $TMPDIR, which takes precedence over /tmp. mkdtemp replaces the
    // XXXXXX in the string in place.
    std::string path = std::string(folder ? folder : tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(path.data())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return path;
}

} // namespace inkora::bench
