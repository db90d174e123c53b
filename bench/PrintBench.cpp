// Printing a print file through a driver whose entry points do nothing, against `cat FILE` of the same file,
// side by side.
//
//   print_bench [FOLDER] [MiB] [BYTES]   (default: $TMPDIR or /tmp, 1024 MiB, lines of 16000, 9000 and 1800)
//
// For 8-plane 1-bit print files of at least MiB mebibytes with BYTES per plane line (or three widths), with
// banded ink (full, sparse and none in turn, a third of the lines blank, so skipped) and with random ink on
// every line (every line laid out and sent), written in turn beside a tyconfig.ini holding nWhiteMode=0, so
// the white-ink keys are looked at while printing: one `cat` warms the page cache, then `cat`, printing with
// X count 1 and printing with X count 3 take turns, ten rounds, each in a process of its own, with two more
// contestants for the job history: X count 1 with a job history (SQLite, in the folder) open but told
// nothing, and X count 1 while a job registry records every event of the job into it, so the two differ
// only in the recording (opening the file and its last write at exit are the same in both, and a station
// pays them once, not once a job). One Markdown table row a file gives the median and the spread of each,
// the ratios of the medians and the largest peak memory of the printing processes. The files are deleted at
// the end. Not a test: it prints figures and never fails on a time.
#include "BenchSupport.h"
#include "engine/JobProcessor.h"
#include "engine/JobRegistry.h"
#include "engine/PrintJob.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "history/JobHistory.h"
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

// The helper mode: prints FILE once through the driver library with the given X count. With a history file
// the history is opened; when record is set the job is also registered and every report of it recorded
// there, as the printing instances do.
int PrintOnce(const std::string& driver, const std::string& file, const std::string& parameterFile,
              int xCount, const std::string& historyFile, bool record) {
    CPrinterState state;
    std::unique_ptr<CJobHistory> history;
    CJobRegistry registry;
    if (!historyFile.empty())
        history = std::make_unique<CJobHistory>(
            historyFile, [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
    if (record)
        registry.SetHistory(history.get());
    CJobProcessor processor(driver, parameterFile, record ? &registry : nullptr, state, nullptr, nullptr,
                            nullptr);
    const auto job = std::make_shared<CPrintJob>(file, 1);
    if (record)
        registry.Register(job);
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
    const std::string historyFile = folder + "/" + CJobHistory::kFileName;
    // history: "none", "open" (opened, told nothing) or "record".
    auto print = [&](int xCount, const std::string& history) {
        return std::vector<std::string>{
            "/proc/self/exe", "--print-once", INKORA_NULL_DRIVER,    file, parameterFile,
            historyFile,      history,        std::to_string(xCount)};
    };
    bench::RunProgram(cat); // warms the page cache for every contestant alike
    bench::Series cats, x1, x3, opened, recorded;
    for (int round = 0; round < bench::kRounds; ++round) {
        cats.Add(bench::RunProgram(cat));
        x1.Add(bench::RunProgram(print(1, "none")));
        x3.Add(bench::RunProgram(print(3, "none")));
        opened.Add(bench::RunProgram(print(1, "open")));
        recorded.Add(bench::RunProgram(print(1, "record")));
    }
    const double size = double(RipHeader::kSize + h.RasterDataSize());
    std::printf(
        "| %s, %u B/plane line, %.0f MiB, %u lines | %s | %s | %.2f | %s | %.2f | %s | %s | %.2f | %.1f "
        "MiB |\n",
        bench::InkName(ink), bytesPerLine, size / (1 << 20), h.height, cats.Seconds().c_str(),
        x1.Seconds().c_str(), x1.Median() / cats.Median(), x3.Seconds().c_str(), x3.Median() / cats.Median(),
        opened.Seconds().c_str(), recorded.Seconds().c_str(), recorded.Median() / opened.Median(),
        std::max({x1.PeakKiB(), x3.PeakKiB(), opened.PeakKiB(), recorded.PeakKiB()}) / 1024.0);
    std::fflush(stdout);
    for (const std::string& made :
         {file, parameterFile, historyFile, historyFile + "-wal", historyFile + "-shm"})
        std::remove(made.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::strcmp(argv[1], "--print-once") == 0) {
        const std::string history = argv[6];
        return PrintOnce(argv[2], argv[3], argv[4], std::atoi(argv[7]), history == "none" ? "" : argv[5],
                         history == "record");
    }

    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    const auto bytesPerLine = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0);
    if (mib == 0 || std::uint64_t(bytesPerLine) * kPlanes * 1024 > (1ull << 32) || argc > 4) {
        std::fprintf(stderr, "usage: print_bench [FOLDER] [MiB] [BYTES PER PLANE LINE, 0: three widths]\n");
        return 1;
    }
    const std::string folder = bench::MakeTempFolder(argc > 1 ? argv[1] : nullptr, "inkora-print-bench");
    std::printf("warm page cache; cat, X count 1, X count 3, X count 1 with a history open and X count 1 "
                "recorded in it in turn, %d rounds; median (fastest-slowest); nWhiteMode=0\n\n",
                bench::kRounds);
    std::printf(
        "| file | cat | X count 1 | X count 1 / cat (medians) | X count 3 | X count 3 / cat (medians) | "
        "X count 1, history open | X count 1, recorded | recorded / open (medians) | peak memory |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n");
    const std::vector<std::uint32_t> widths = bytesPerLine != 0
                                                  ? std::vector<std::uint32_t>{bytesPerLine}
                                                  : std::vector<std::uint32_t>{16000, 9000, 1800};
    for (const bench::Ink ink : {bench::Ink::Banded, bench::Ink::Random})
        for (const std::uint32_t width : widths)
            Compare(folder, width, ink, mib << 20);
    ::rmdir(folder.c_str());
    return 0;
}
