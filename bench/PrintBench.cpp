// Printing a print file through a driver whose entry points do nothing, against `cat FILE` of the same file,
// side by side.
//
//   print_bench [FOLDER] [MiB] [BYTES]   (default: $TMPDIR or /tmp, 1024 MiB, lines of 16000, 9000 and 1800)
//
// For 8-plane 1-bit print files of at least MiB mebibytes with BYTES per plane line (or three widths), with
// banded ink (full, sparse and none in turn, a third of the lines blank, so skipped) and with random ink on
// every line (every line laid out and sent), written in turn beside a tyconfig.ini holding nWhiteMode=0, so
// the white-ink keys are looked at while printing: one `cat` warms the page cache, then `cat`, printing with
// X count 1 and printing with X count 3 take turns, ten rounds, each in a process of its own. One Markdown
// table row a file gives the median and the spread of each, the ratios of the medians and the largest
// peak memory of the printing processes. The files are deleted at the end. Not a test: it prints figures
// and never fails on a time.
#include "BenchSupport.h"
#include "engine/JobProcessor.h"
#include "engine/PrintJob.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "shell/IniFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace inkora;

namespace {

constexpr int kPlanes = 8;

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

// One file: writes it, times the contestants, prints the row, deletes the file.
void Compare(const std::string& folder, std::uint32_t bytesPerLine, bench::Ink ink, std::uint64_t bytes) {
    const std::string file = folder + "/bench.prn";
    const std::string parameterFile = folder + "/tyconfig.ini";
    RipHeader h;
    h.xdpi = h.ydpi = 720;
    h.byteperline = bytesPerLine;
    h.width = bytesPerLine * 8;
    h.color = kPlanes;
    h.bit = 1;
    h = bench::WritePrintFile(file, h, bytes, ink);
    if (!CIniFile::WriteInt(parameterFile, "UV", "nWhiteMode", 0)) {
        std::perror(parameterFile.c_str());
        std::exit(1);
    }
    const std::vector<std::string> cat = {"cat", file};
    auto print = [&](int xCount) {
        return std::vector<std::string>{"/proc/self/exe", "--print-once",        INKORA_NULL_DRIVER, file,
                                        parameterFile,    std::to_string(xCount)};
    };
    bench::RunProgram(cat); // warms the page cache for every contestant alike
    bench::Series cats, x1, x3;
    for (int round = 0; round < bench::kRounds; ++round) {
        cats.Add(bench::RunProgram(cat));
        x1.Add(bench::RunProgram(print(1)));
        x3.Add(bench::RunProgram(print(3)));
    }
    const double size = double(RipHeader::kSize + h.RasterDataSize());
    std::printf("| %s, %u B/plane line, %.0f MiB, %u lines | %s | %s | %.2f | %s | %.2f | %.1f MiB |\n",
                bench::InkName(ink), bytesPerLine, size / (1 << 20), h.height, cats.Seconds().c_str(),
                x1.Seconds().c_str(), x1.Median() / cats.Median(), x3.Seconds().c_str(),
                x3.Median() / cats.Median(), std::max(x1.PeakKiB(), x3.PeakKiB()) / 1024.0);
    std::fflush(stdout);
    std::remove(file.c_str());
    std::remove(parameterFile.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--print-once") == 0)
        return PrintOnce(argv[2], argv[3], argv[4], std::atoi(argv[5]));

    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    const auto bytesPerLine = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0);
    if (mib == 0 || std::uint64_t(bytesPerLine) * kPlanes * 1024 > (1ull << 32) || argc > 4) {
        std::fprintf(stderr, "usage: print_bench [FOLDER] [MiB] [BYTES PER PLANE LINE, 0: three widths]\n");
        return 1;
    }
    const std::string folder = bench::MakeTempFolder(argc > 1 ? argv[1] : nullptr, "inkora-print-bench");
    std::printf("warm page cache; cat, X count 1 and X count 3 in turn, %d rounds; median (fastest-slowest); "
                "nWhiteMode=0\n\n",
                bench::kRounds);
    std::printf(
        "| file | cat | X count 1 | X count 1 / cat (medians) | X count 3 | X count 3 / cat (medians) | "
        "peak memory |\n|---|---|---|---|---|---|---|\n");
    const std::vector<std::uint32_t> widths = bytesPerLine != 0
                                                  ? std::vector<std::uint32_t>{bytesPerLine}
                                                  : std::vector<std::uint32_t>{16000, 9000, 1800};
    for (const bench::Ink ink : {bench::Ink::Banded, bench::Ink::Random})
        for (const std::uint32_t width : widths)
            Compare(folder, width, ink, mib << 20);
    ::rmdir(folder.c_str());
    return 0;
}
