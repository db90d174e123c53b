#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace inkora::bench {

void Measure::Keep(const Measure& m) {
    seconds = std::min(seconds, m.seconds);
    peakKiB = std::max(peakKiB, m.peakKiB);
}

Measure InChild(const std::string& what, const std::function<int()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work());
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", what.c_str());
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

std::uint32_t LinesFor(std::uint64_t minBytes, std::uint64_t lineRecord) {
    return static_cast<std::uint32_t>((minBytes + lineRecord - 1) / lineRecord);
}

void WritePrintFile(const std::string& path, const RipHeader& h,
                    std::uint64_t (*fill)(int band, std::uint64_t random)) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    unsigned char head[RipHeader::kSize];
    h.ToBytes(head);
    std::fwrite(head, 1, sizeof head, f);
    // 64 lines at a time of xorshift words, shaped by the band's fill.
    const std::uint64_t lineRecord = std::uint64_t(h.color) * h.byteperline;
    std::vector<std::uint64_t> block((lineRecord * 64 + 7) / 8);
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t line = 0; line < h.height; line += 64) {
        const int band = (line / 4096) % 3;
        for (std::uint64_t& word : block) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            word = fill(band, s);
        }
        const std::uint64_t lines = std::min<std::uint64_t>(64, h.height - line);
        std::fwrite(block.data(), 1, lines * lineRecord, f);
    }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

} // namespace inkora::bench
