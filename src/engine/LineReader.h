#pragma once

#include "shell/Handoff.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace inkora {

// Reads a print file's raster lines ahead of the printing thread and lays them out as the driver receives
// them: every plane's line `repeats` times, each repetition `stride` bytes apart, the bytes between them
// zero. A thread of its own reads whole lines in chunks of about kChunkBytes into two buffers, so a chunk
// costs one read call and copying the next chunk out of the page cache overlaps with the printing of the
// current one. Lines are handed out as the file holds them, so a blank one is recognised before any copying;
// laying out happens on the consumer's thread in one buffer that stays in its cache. Memory: two chunks (or
// two lines where a line is larger) and one laid-out line. One consumer thread calls Next; the destructor
// stops and joins the reader, so a cancelled job ends at once.
class CLineReader {
public:
    static constexpr std::uint64_t kChunkBytes = 1024 * 1024;

    struct Geometry {
        std::uint64_t planes = 0;
        std::uint64_t bytesPerLine = 0; // one plane's line in the file
        std::uint64_t stride = 0;       // one repetition: the line and the zero gap after it
        std::uint64_t repeats = 1;
        std::uint64_t PlaneSize() const { return repeats * stride; }
        std::uint64_t LineSize() const { return planes * PlaneSize(); }
        std::uint64_t FileLineSize() const { return planes * bytesPerLine; }
    };

    // lines lines of the file fd laid out as geometry says, the first at byte firstOffset.
    CLineReader(int fd, std::uint64_t firstOffset, const Geometry& geometry, std::uint64_t lines);
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    // The next line as the file holds it (FileLineSize() bytes), which the caller may change, valid until
    // the next call; null after the last line and when the file ends or fails before it.
    unsigned char* Next();
    // The line Next returned, laid out for the driver (LineSize() bytes): the line itself where the layouts
    // agree, else a buffer valid until the next call of LayOut.
    const unsigned char* LayOut(const unsigned char* line);

private:
    struct Slot {
        std::vector<unsigned char> bytes;
        std::uint64_t lines = 0;       // whole lines read; fewer than asked for: the file ended or failed
        std::atomic<bool> full{false}; // set and cleared under the mutex, read without it while spinning
    };

    void ReadAhead();
    // Reads chunk into slot; the number of whole lines read.
    std::uint64_t ReadChunk(Slot& slot, std::uint64_t chunk) const;

    const int m_fd;
    const std::uint64_t m_firstOffset;
    const Geometry m_geometry;
    const std::uint64_t m_lines;
    const std::uint64_t m_chunkLines;
    Slot m_slots[2];
    unsigned char m_empty[1] = {0}; // what a line of 0 bytes points to

    // Consumer thread only.
    std::uint64_t m_delivered = 0;
    std::uint64_t m_chunk = 0;   // chunk whose lines are being handed out
    std::uint64_t m_inChunk = 0; // lines of it handed out
    bool m_holding = false;      // the current chunk's slot is in the consumer's hands
    Slot* m_release = nullptr;   // a slot to hand back to the reader at the next call
    bool m_ended = false;
    std::vector<unsigned char> m_laidOut; // the line handed out, where it differs from the file's

    CHandoff m_handoff;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

} // namespace inkora
