/*
 * Reads raster lines by line number into one page-aligned buffer allocated at construction. An
 * allocation failure is recorded as ENOMEM, so every Read then returns null.
 */
#include "document/LineBlockReader.h"

#include "shell/FileDescriptor.h"

#include <cerrno>
#include <cstring>

namespace inkora {

CLineBlockReader::CLineBlockReader(int fd, std::uint64_t firstOffset, std::uint64_t lineBytes,
                                   std::uint64_t maxLines)
    : m_fd(fd), m_firstOffset(firstOffset), m_lineBytes(lineBytes) {
    // Room for the lead below the first byte and whole pages; aligned_alloc wants a multiple of the page.
    const std::uint64_t capacity = (lineBytes * maxLines + 2 * kPage - 1) / kPage * kPage;
    m_buffer.reset(static_cast<unsigned char*>(std::aligned_alloc(kPage, capacity)));
    if (!m_buffer)
        m_error = ENOMEM;
}

const unsigned char* CLineBlockReader::Read(std::uint64_t first, std::uint64_t count) {
    if (m_error != 0)
        return nullptr;
    const std::uint64_t offset = m_firstOffset + first * m_lineBytes;
    const std::uint64_t lead = offset % kPage;
    const std::uint64_t want = lead + count * m_lineBytes;
    unsigned char* buffer = m_buffer.get();
    const std::uint64_t done = CFileDescriptor::ReadAt(m_fd, buffer, want, offset - lead, &m_error);
    if (m_error != 0)
        return nullptr;
    // The bytes a short read did not fill are zeroed, so the caller always gets count whole lines.
    std::memset(buffer + done, 0, want - done);
    return buffer + lead;
}

} // namespace inkora
