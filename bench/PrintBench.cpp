// Printing a print file through a driver whose entry points do nothing, against `cat FILE > /dev/null` of
// the same file, side by side.
//
//   print_bench [FOLDER] [MiB] [BYTES] [full]   (default: $TMPDIR or /tmp, 1024 MiB, two line widths)
//
// Writes an 8-plane 1-bit print file of at least MiB mebibytes (bands of full, sparse and no ink, or with
// "full" ink on every line, so every line is laid out and sent) with BYTES per plane line (0: both widths),
// or one with wide and one with narrow lines, and a work folder whose tyconfig.ini holds nWhiteMode=0, so the
// white-ink keys are read and written before every line. After one `cat` to warm the page cache, `cat`,
// printing with X count 1 and printing with X count 3 take turns, five rounds; each runs in a process of its
// own (fork and exec) and the best time of each, its ratio to `cat` and the largest peak memory (ru_maxrss of
// that process, so writing the file does not count) are printed. The files are deleted at the end. Not a
// test: it prints figures and never fails on a time.
#include "BenchSupport.h"
#include "engine/JobProcessor.h"
#include "engine/PrintJob.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "shell/IniFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace inkora;

namespace {

constexpr int kPlanes = 8;
constexpr int kRounds = 5;

// Runs a program in a fresh process (standard output to /dev/null), so its peak memory is its own and
// nothing of this process's set-up counts.
bench::Measure Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return bench::InChild(args[0], [&] {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        return 127;
    });
}

// Full ink, sparse ink, none (skipped).
std::uint64_t Bands(int band, std::uint64_t random) {
    return band == 0 ? random : band == 1 ? (random & (random >> 3) & (random >> 9)) : 0;
}

std::uint64_t FullInk(int, std::uint64_t random) {
    return random | 1;
}

using Fill = std::uint64_t (*)(int band, std::uint64_t random);

std::uint64_t WriteFile(const std::string& path, std::uint32_t bytesPerLine, std::uint64_t minBytes,
                        Fill fill) {
    RipHeader h;
    h.xdpi = h.ydpi = 720;
    h.byteperline = bytesPerLine;
    h.width = bytesPerLine * 8;
    h.color = kPlanes;
    h.bit = 1;
    h.height = bench::LinesFor(minBytes, std::uint64_t(kPlanes) * bytesPerLine);
    bench::WritePrintFile(path, h, fill);
    return h.height;
}

// The helper mode: prints FILE once through the driver library with the given X count.
int PrintOnce(const std::string& driver, const std::string& file, const std::string& parameterFile,
              int xCount) {
    CPrinterState state;
    CJobProcessor processor(driver, parameterFile, nullptr, state, nullptr, nullptr, nullptr);
    const auto job = std::make_shared<CPrintJob>(file, 1);
    if (processor.Process(job, xCount, 0, 1, 0) != CJobProcessor::Outcome::Finished)
        return 1;
    // The per-line white-ink action must have run: mode 0 leaves Count at 0.
    return CIniFile::ReadString(parameterFile, "UV", "Count") == "0" ? 0 : 1;
}

void Line(const char* what, const bench::Measure& m, double bytes, const bench::Measure* cat) {
    std::printf("  %-22s %7.3f s  %5.2f GiB/s", what, m.seconds, bytes / m.seconds / (1 << 30));
    if (cat)
        std::printf("  ratio %.2f", m.seconds / cat->seconds);
    std::printf("  peak memory %.1f MiB\n", m.peakKiB / 1024.0);
}

// One geometry: writes the file, times the contestants, prints the figures, deletes the file.
void Compare(const std::string& folder, std::uint32_t bytesPerLine, std::uint64_t mib, Fill fill,
             const char* what) {
    const std::string file = folder + "/bench.prn";
    const std::string parameterFile = folder + "/tyconfig.ini";
    const std::uint64_t lines = WriteFile(file, bytesPerLine, mib << 20, fill);
    if (!CIniFile::WriteInt(parameterFile, "UV", "nWhiteMode", 0)) {
        std::perror(parameterFile.c_str());
        std::exit(1);
    }
    const std::vector<std::string> cat = {"cat", file};
    auto print = [&](int xCount) {
        return std::vector<std::string>{"/proc/self/exe", "--print-once",        INKORA_NULL_DRIVER, file,
                                        parameterFile,    std::to_string(xCount)};
    };
    Run(cat); // warms the page cache for every contestant alike
    bench::Measure bestCat, bestX1, bestX3;
    for (int round = 0; round < kRounds; ++round) {
        bestCat.Keep(Run(cat));
        bestX1.Keep(Run(print(1)));
        bestX3.Keep(Run(print(3)));
    }

    const double bytes = double(RipHeader::kSize + lines * kPlanes * bytesPerLine);
    std::printf("%s: %.0f MiB, %d planes x %u bytes per line (%u pixels), %llu lines, nWhiteMode=0\n", what,
                bytes / (1 << 20), kPlanes, bytesPerLine, bytesPerLine * 8,
                static_cast<unsigned long long>(lines));
    Line("cat FILE > /dev/null", bestCat, bytes, nullptr);
    Line("print, X count 1", bestX1, bytes, &bestCat);
    Line("print, X count 3", bestX3, bytes, &bestCat);
    std::remove(file.c_str());
    std::remove(parameterFile.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--print-once") == 0)
        return PrintOnce(argv[2], argv[3], argv[4], std::atoi(argv[5]));

    const char* tmp = std::getenv("TMPDIR");
    const std::string base = argc > 1 ? argv[1] : (tmp ? tmp : "/tmp");
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    const auto bytesPerLine = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0);
    const bool full = argc > 4 && std::strcmp(argv[4], "full") == 0;
    if (mib == 0 || std::uint64_t(bytesPerLine) * kPlanes * 1024 > (1ull << 32) || (argc > 4 && !full)) {
        std::fprintf(stderr,
                     "usage: print_bench [FOLDER] [MiB] [BYTES PER PLANE LINE, 0: two widths] [full]\n");
        return 1;
    }
    std::string folder = base + "/inkora-print-bench-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror(folder.c_str());
        return 1;
    }
    std::printf("page cache warmed by one cat, then cat, X count 1 and X count 3 in turn; best of %d each\n",
                kRounds);
    const Fill fill = full ? &FullInk : &Bands;
    std::printf("ink: %s\n", full ? "on every line" : "bands of full, sparse and no ink");
    if (bytesPerLine != 0) {
        Compare(folder, bytesPerLine, mib, fill, "print file");
    } else {
        Compare(folder, 8192, mib, fill, "wide lines (2.3 m at 720 dpi)");
        Compare(folder, 1800, mib, fill, "narrow lines (0.5 m at 720 dpi)");
    }
    ::rmdir(folder.c_str());
    return 0;
}
