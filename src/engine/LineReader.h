#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct iovec;

namespace inkora {

// Reads a print file's raster lines ahead of the printing thread, on a thread of its own, and lays each out
// as the driver receives it: every plane's line `repeats` times, each repetition `stride` bytes apart, the
// bytes between them zero. Lines go in chunks of about kChunkBytes into two buffers, so a chunk costs one
// read call, and reading and laying out the next chunk overlap with the printing of the current one. The
// kernel copies each plane's line straight to its first place in the buffer. Memory: two chunks, or two
// lines where a line is larger. One consumer thread calls Next; the destructor stops and joins the reader,
// so a cancelled job ends at once.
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

    // The next line (LineSize() bytes), which the caller may change, valid until the next call; null after
    // the last line and when the file ends or fails before it.
    unsigned char* Next();

private:
    struct Slot {
        std::vector<unsigned char> bytes;
        std::uint64_t lines = 0; // whole lines read; fewer than asked for: the file ended or failed
        bool full = false;
    };

    void ReadAhead();
    // Reads chunk into slot and lays its lines out; the number of whole lines read.
    std::uint64_t ReadChunk(Slot& slot, std::uint64_t chunk);
    std::uint64_t ReadScattered(Slot& slot, std::uint64_t lines, std::uint64_t offset);

    const int m_fd;
    const std::uint64_t m_firstOffset;
    const Geometry m_geometry;
    const std::uint64_t m_lines;
    const std::uint64_t m_chunkLines;
    Slot m_slots[2];
    std::vector<iovec> m_pieces;    // reader thread only: where each plane's line of a chunk goes
    unsigned char m_empty[1] = {0}; // what a line of 0 bytes points to

    // Consumer thread only.
    std::uint64_t m_delivered = 0;
    std::uint64_t m_chunk = 0;   // chunk whose lines are being handed out
    std::uint64_t m_inChunk = 0; // lines of it handed out
    bool m_holding = false;      // the current chunk's slot is in the consumer's hands
    Slot* m_release = nullptr;   // a slot to hand back to the reader at the next call
    bool m_ended = false;

    std::mutex m_mutex; // guards the slots' lines and full, and m_stop
    std::condition_variable m_changed;
    bool m_stop = false;
    std::thread m_reader;
};

} // namespace inkora
