#include "engine/LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace inkora {

CLineReader::CLineReader(int fd, std::uint64_t firstOffset, const Geometry& geometry, std::uint64_t lines)
    : m_fd(fd), m_firstOffset(firstOffset), m_geometry(geometry), m_lines(lines),
      m_chunkLines(geometry.FileLineSize() == 0
                       ? 1
                       : std::min(lines, std::max<std::uint64_t>(1, kChunkBytes / geometry.FileLineSize()))) {
    if (m_geometry.FileLineSize() == 0 || m_lines == 0)
        return; // nothing to read: every line is the empty one
    for (Slot& slot : m_slots)
        slot.bytes.resize(m_chunkLines * m_geometry.FileLineSize());
    if (m_geometry.LineSize() != m_geometry.FileLineSize())
        m_laidOut.resize(m_geometry.LineSize()); // zero: the gaps stay so
    m_reader = std::thread(&CLineReader::ReadAhead, this);
}

CLineReader::~CLineReader() {
    m_handoff.Set(m_stop, true);
    if (m_reader.joinable())
        m_reader.join();
}

unsigned char* CLineReader::Next() {
    if (m_release) {
        m_handoff.Set(m_release->full, false);
        m_release = nullptr;
    }
    if (m_ended || m_delivered == m_lines)
        return nullptr;
    if (!m_reader.joinable()) {
        ++m_delivered;
        return m_empty;
    }
    Slot& slot = m_slots[m_chunk % 2];
    if (!m_holding) {
        m_handoff.Await([&] { return slot.full.load(); });
        m_holding = true;
    }
    if (m_inChunk == slot.lines) { // the file ended or failed inside this chunk
        m_ended = true;
        return nullptr;
    }
    unsigned char* line = slot.bytes.data() + m_inChunk * m_geometry.FileLineSize();
    ++m_delivered;
    if (++m_inChunk == m_chunkLines) {
        m_holding = false;
        m_inChunk = 0;
        ++m_chunk;
        m_release = &slot; // the line stays valid until the next call
    }
    return line;
}

void CLineReader::ReadAhead() {
    const std::uint64_t chunks = (m_lines + m_chunkLines - 1) / m_chunkLines;
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
        Slot& slot = m_slots[chunk % 2];
        m_handoff.Await([&] { return m_stop.load() || !slot.full.load(); });
        if (m_stop.load())
            return;
        const std::uint64_t wanted = std::min(m_chunkLines, m_lines - chunk * m_chunkLines);
        const std::uint64_t got = ReadChunk(slot, chunk);
        slot.lines = got;
        m_handoff.Set(slot.full, true);
        if (got < wanted)
            return;
    }
}

// Into a buffer of the consumer's own, which stays in its cache from line to line.
const unsigned char* CLineReader::LayOut(const unsigned char* line) {
    if (m_laidOut.empty())
        return line;
    const Geometry& g = m_geometry;
    for (std::uint64_t p = 0; p < g.planes; ++p) {
        unsigned char* plane = m_laidOut.data() + p * g.PlaneSize();
        for (std::uint64_t k = 0; k < g.repeats; ++k)
            std::memcpy(plane + k * g.stride, line + p * g.bytesPerLine, g.bytesPerLine);
    }
    return m_laidOut.data();
}

std::uint64_t CLineReader::ReadChunk(Slot& slot, std::uint64_t chunk) const {
    const std::uint64_t lineSize = m_geometry.FileLineSize();
    const std::uint64_t wanted = std::min(m_chunkLines, m_lines - chunk * m_chunkLines) * lineSize;
    const std::uint64_t offset = m_firstOffset + chunk * m_chunkLines * lineSize;
    std::uint64_t done = 0;
    while (done < wanted) {
        const ssize_t n = ::pread(m_fd, slot.bytes.data() + done, wanted - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::uint64_t(n);
    }
    return done / lineSize;
}

} // namespace inkora
