#pragma once

#include <cstdint>
#include <vector>

namespace inkora {

// Reads a print file's raster lines and lays them out as the driver receives them: every plane's line
// `repeats` times, each repetition `stride` bytes apart, the bytes between them zero. Whole lines are read in
// chunks of about kChunkBytes, one read call each, on the caller's own thread: the chunk and the laid-out
// line stay in that processor's cache, where the layout and the driver find them, whereas a line read ahead
// on another processor would have to cross between processors' caches, which costs more than reading it
// from the page cache. Lines are handed out as the file holds them, so a blank one is recognised before any
// copying. Memory: one chunk (or one line where a line is larger) and one laid-out line. One thread uses it.
class CLineReader {
public:
    static constexpr std::uint64_t kChunkBytes = 256 * 1024;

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

    // The next line as the file holds it (FileLineSize() bytes), which the caller may change, valid until
    // the next call; null after the last line and when the file ends or fails before it.
    unsigned char* Next();
    // The line Next returned, laid out for the driver (LineSize() bytes): the line itself where the layouts
    // agree, else a buffer valid until the next call of LayOut.
    const unsigned char* LayOut(const unsigned char* line);

private:
    // Reads the next chunk; false when not one whole line could be read.
    bool ReadChunk();

    const int m_fd;
    const Geometry m_geometry;
    const std::uint64_t m_lines;
    std::uint64_t m_offset;     // of the next chunk in the file
    std::uint64_t m_chunkLines; // lines a chunk holds
    std::vector<unsigned char> m_chunk;
    std::uint64_t m_inChunk = 0; // whole lines in the chunk
    std::uint64_t m_handed = 0;  // lines of the chunk handed out
    std::uint64_t m_delivered = 0;
    bool m_ended = false;
    unsigned char m_empty[1] = {0};       // what a line of 0 bytes points to
    std::vector<unsigned char> m_laidOut; // the line handed out, where it differs from the file's
};

} // namespace inkora
