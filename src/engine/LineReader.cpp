#include "engine/LineReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

namespace inkora {

CLineReader::CLineReader(int fd, std::uint64_t firstOffset, const Geometry& geometry, std::uint64_t lines)
    : m_fd(fd), m_firstOffset(firstOffset), m_geometry(geometry), m_lines(lines),
      m_chunkLines(geometry.LineSize() == 0
                       ? 1
                       : std::min(lines, std::max<std::uint64_t>(1, kChunkBytes / geometry.LineSize()))) {
    if (m_geometry.FileLineSize() == 0 || m_lines == 0)
        return; // nothing to read: every line is the empty one
    for (Slot& slot : m_slots)
        slot.bytes.resize(m_chunkLines * m_geometry.LineSize()); // zero: the gaps stay so
    m_reader = std::thread(&CLineReader::ReadAhead, this);
}

CLineReader::~CLineReader() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_reader.joinable())
        m_reader.join();
}

unsigned char* CLineReader::Next() {
    if (m_release) {
        {
            std::lock_guard lock(m_mutex);
            m_release->full = false;
        }
        m_changed.notify_all();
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
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return slot.full; });
        m_holding = true;
    }
    if (m_inChunk == slot.lines) { // the file ended or failed inside this chunk
        m_ended = true;
        return nullptr;
    }
    unsigned char* line = slot.bytes.data() + m_inChunk * m_geometry.LineSize();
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
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || !slot.full; });
            if (m_stop)
                return;
        }
        const std::uint64_t wanted = std::min(m_chunkLines, m_lines - chunk * m_chunkLines);
        const std::uint64_t got = ReadChunk(slot, chunk);
        {
            std::lock_guard lock(m_mutex);
            slot.lines = got;
            slot.full = true;
        }
        m_changed.notify_all();
        if (got < wanted)
            return;
    }
}

std::uint64_t CLineReader::ReadChunk(Slot& slot, std::uint64_t chunk) {
    const Geometry& g = m_geometry;
    const std::uint64_t lines = std::min(m_chunkLines, m_lines - chunk * m_chunkLines);
    const std::uint64_t offset = m_firstOffset + chunk * m_chunkLines * g.FileLineSize();
    if (g.LineSize() == g.FileLineSize()) { // laid out as in the file: one contiguous read
        const std::uint64_t wanted = lines * g.FileLineSize();
        std::uint64_t done = 0;
        while (done < wanted) {
            const ssize_t n = ::pread(m_fd, slot.bytes.data() + done, wanted - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += std::uint64_t(n);
        }
        return done / g.FileLineSize();
    }
    const std::uint64_t got = ReadScattered(slot, lines, offset);
    for (std::uint64_t l = 0; l < got; ++l) {
        unsigned char* line = slot.bytes.data() + l * g.LineSize();
        for (std::uint64_t p = 0; p < g.planes; ++p) {
            unsigned char* plane = line + p * g.PlaneSize();
            for (std::uint64_t k = 1; k < g.repeats; ++k)
                std::memcpy(plane + k * g.stride, plane, g.bytesPerLine);
        }
    }
    return got;
}

// Each plane's line goes to its first place in the slot, many lines per call.
std::uint64_t CLineReader::ReadScattered(Slot& slot, std::uint64_t lines, std::uint64_t offset) {
    const Geometry& g = m_geometry;
    m_pieces.clear();
    for (std::uint64_t l = 0; l < lines; ++l)
        for (std::uint64_t p = 0; p < g.planes; ++p)
            m_pieces.push_back({slot.bytes.data() + l * g.LineSize() + p * g.PlaneSize(), g.bytesPerLine});
    std::uint64_t done = 0;
    for (std::size_t first = 0; first < m_pieces.size();) {
        const int count = int(std::min<std::size_t>(m_pieces.size() - first, IOV_MAX));
        const ssize_t n = ::preadv(m_fd, &m_pieces[first], count, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::uint64_t(n);
        // Step past what arrived; a piece that arrived in part continues where it stopped.
        for (std::uint64_t left = std::uint64_t(n); left > 0;) {
            iovec& piece = m_pieces[first];
            const std::uint64_t used = std::min<std::uint64_t>(left, piece.iov_len);
            piece.iov_base = static_cast<unsigned char*>(piece.iov_base) + used;
            piece.iov_len -= used;
            left -= used;
            if (piece.iov_len == 0)
                ++first;
        }
    }
    return done / g.FileLineSize();
}

} // namespace inkora
