#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace inkora {

class CDriverLibrary;

// Hands raster lines to the printer driver the way every printing path does: a blank line (all bytes zero,
// or empty) is only counted; before the next line with ink the count goes out as SkipLines. The driver
// takes the count as an int, so a run longer than kMaxSkip goes out as several skips of at most kMaxSkip
// each; the count itself never wraps. Lines still pending at the end of a job are never sent. One instance
// per job, on its printing thread.
class CLineSink {
public:
    static constexpr int kMaxSkip = INT_MAX;

    explicit CLineSink(const CDriverLibrary& driver) : m_driver(driver) {}

    // WriteRipData's result for a line with ink (negative: the driver failed); 0 for a blank line.
    int Write(const unsigned char* line, std::size_t size) {
        return CountIfBlank(line, size) ? 0 : Send(line, size);
    }
    // The two halves of Write, for a caller that tests a line before it lays it out: counts a blank line
    // (true), or leaves the count alone (false); then Send hands a line with ink to the driver after the
    // pending skip.
    bool CountIfBlank(const unsigned char* line, std::size_t size);
    int Send(const unsigned char* line, std::size_t size);
    // A run of blank lines counted at once (the tests' way to reach counts beyond an int).
    void AddBlankLines(std::uint64_t lines) { m_pending += lines; }
    std::uint64_t PendingBlankLines() const { return m_pending; }

    static bool IsBlank(const unsigned char* data, std::size_t size);

private:
    const CDriverLibrary& m_driver;
    std::uint64_t m_pending = 0;
};

} // namespace inkora
