#pragma once

#include "engine/RipHeader.h"

#include <cstdint>
#include <functional>
#include <string>

namespace inkora::bench {

// A contestant's time and its process's peak memory; Keep() folds rounds into the best time and the
// largest peak.
struct Measure {
    double seconds = 1e300;
    long peakKiB = 0;

    void Keep(const Measure& m);
};

// Runs work in a forked child (its return value is the exit code), so the peak memory measured is the
// child's own. The benchmark ends with a message naming what when the child fails.
Measure InChild(const std::string& what, const std::function<int()>& work);

// The lines a print file needs for at least minBytes of line records of lineRecord bytes.
std::uint32_t LinesFor(std::uint64_t minBytes, std::uint64_t lineRecord);

// Writes header h and h.height line records of h.color * h.byteperline bytes, in bands of 4096 lines whose
// words are fill(band, random word) with band 0, 1, 2, 0, ..., so coverage changes along the file. The
// benchmark ends with a message when the file cannot be written.
void WritePrintFile(const std::string& path, const RipHeader& h,
                    std::uint64_t (*fill)(int band, std::uint64_t random));

} // namespace inkora::bench
