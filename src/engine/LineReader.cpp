/*
 * Reads raster lines with positioned reads into a chunk and hands out pointers into it; a line is
 * copied into the driver's layout only when that layout differs from the file's. Next counts
 * delivered lines against m_lines and refills the chunk through ReadChunk once every line in it
 * has been handed out.
 */
#include "engine/LineReader.h"

#include "shell/FileDescriptor.h"

#include <algorithm>
#include <cstring>

namespace inkora {

CLineReader::CLineReader(int fd, std::uint64_t firstOffset, const Geometry& geometry, std::uint64_t lines)
    : m_fd(fd), m_geometry(geometry), m_lines(lines), m_offset(firstOffset),
      m_chunkLines(geometry.FileLineSize() == 0
                       ? 0
                       : std::min(lines, std::max<std::uint64_t>(1, kChunkBytes / geometry.FileLineSize()))) {
    m_chunk.resize(m_chunkLines * m_geometry.FileLineSize());
    if (m_geometry.LineSize() != m_geometry.FileLineSize())
        m_laidOut.resize(m_geometry.LineSize()); // zero: the gaps stay so
}

unsigned char* CLineReader::Next() {
    if (m_ended || m_delivered == m_lines)
        return nullptr;
    if (m_chunkLines == 0) { // nothing to read: every line is the empty one
        ++m_delivered;
        return m_empty;
    }
    if (m_handed == m_inChunk && !ReadChunk()) {
        m_ended = true;
        return nullptr;
    }
    ++m_delivered;
    return m_chunk.data() + m_handed++ * m_geometry.FileLineSize();
}

bool CLineReader::ReadChunk() {
    const std::uint64_t lineSize = m_geometry.FileLineSize();
    // Asks for no more than the lines still owed. Only whole lines count, so a read that returns
    // less than one line ends the reader.
    const std::uint64_t wanted = std::min(m_chunkLines, m_lines - m_delivered) * lineSize;
    const std::uint64_t done = CFileDescriptor::ReadAt(m_fd, m_chunk.data(), wanted, m_offset);
    m_offset += done;
    m_inChunk = done / lineSize;
    m_handed = 0;
    return m_inChunk > 0;
}

// Into a buffer of the caller's own, which stays in its cache from line to line.
const unsigned char* CLineReader::LayOut(const unsigned char* line) {
    if (m_laidOut.empty())
        return line;
    const Geometry& g = m_geometry;
    // Each plane's bytesPerLine bytes go to the start of each of its repeats slots, stride bytes
    // apart; the gap bytes were zeroed at construction and are never written.
    for (std::uint64_t p = 0; p < g.planes; ++p) {
        unsigned char* plane = m_laidOut.data() + p * g.PlaneSize();
        for (std::uint64_t k = 0; k < g.repeats; ++k)
            std::memcpy(plane + k * g.stride, line + p * g.bytesPerLine, g.bytesPerLine);
    }
    return m_laidOut.data();
}

} // namespace inkora
