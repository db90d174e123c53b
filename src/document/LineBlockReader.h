#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace inkora {

// Reads blocks of whole raster lines of a print file into a buffer of its own, on the caller's thread, so
// the lines are still in that processor's cache when the caller counts them: handing a block to another
// processor costs more than reading it from the page cache, and a hand-over makes the caller wait on a
// thread that may not be running. Each read starts at the page boundary below the block's first byte
// (page-aligned copies are the fastest); lines past the end of the file (one cut short while it is read)
// read as zero. Memory: one block of at most maxLines lines. One thread uses an instance; several
// instances may read one descriptor at once.
class CLineBlockReader {
public:
    CLineBlockReader(int fd, std::uint64_t firstOffset, std::uint64_t lineBytes, std::uint64_t maxLines);

    // Lines [first, first + count) of the file, count at most maxLines, valid until the next call; null
    // after a read error, whose errno Error() holds.
    const unsigned char* Read(std::uint64_t first, std::uint64_t count);
    int Error() const { return m_error; }

private:
    static constexpr std::uint64_t kPage = 4096;

    const int m_fd;
    const std::uint64_t m_firstOffset;
    const std::uint64_t m_lineBytes;
    std::unique_ptr<unsigned char, void (*)(void*)> m_buffer{nullptr, &std::free};
    int m_error = 0;
};

} // namespace inkora
