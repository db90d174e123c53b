#pragma once

#include "engine/RipHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace inkora::bench {

// Every benchmark runs each contestant this many times, in turn with its reference, and reports the median
// and the spread: a best-of figure would hide a slow mode.
constexpr int kRounds = 10;

// One run of a contestant: its wall time, the processor time of its process (user + system) and that
// process's peak memory.
struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
};

// The runs of one contestant.
class Series {
public:
    void Add(const Measure& m) { m_runs.push_back(m); }
    double Median() const;
    double Fastest() const;
    double Slowest() const;
    double MedianCpu() const;
    long PeakKiB() const;
    // "0.123 s (0.120-0.131)": the median and the spread.
    std::string Seconds() const;

private:
    std::vector<Measure> m_runs;
};

// Runs the program args[0] with its arguments in a fresh process (fork and exec, standard output to
// /dev/null), so the figures are its own and nothing of the benchmark's set-up counts. The benchmark ends
// with a message naming the program when it fails.
Measure RunProgram(const std::vector<std::string>& args);

// The ink of a benchmark file: bands of 4096 lines of full, sparse and no ink in turn (a third of the
// lines blank), or random bits on every line.
enum class Ink { Banded, Random };
const char* InkName(Ink ink);

// Writes header h (whose height is set to the lines needed for at least minBytes of line records) and its
// line records with the given ink, the same bits on every run. The benchmark ends with a message when the
// file cannot be written. Returns the header as written.
RipHeader WritePrintFile(const std::string& path, RipHeader h, std::uint64_t minBytes, Ink ink);

// A TCP port of the loopback address that nothing listens on just now, for a service's --port.
int FreePort();

// A fresh temporary folder under FOLDER (or $TMPDIR, or /tmp); the benchmark ends when none can be made.
std::string MakeTempFolder(const char* folder, const char* prefix);

} // namespace inkora::bench
