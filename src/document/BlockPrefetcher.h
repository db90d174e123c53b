#pragma once

#include "shell/Handoff.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace inkora {

// Reads a fixed sequence of blocks of a file ahead of its consumer on a thread of its own, into two
// buffers, so that copying the next block out of the page cache overlaps with work on the current one.
// The sequence: `rows` rows of `rowBytes` bytes, `rowStride` apart from `firstOffset`, each in blocks of
// at most `blockBytes`. Each read starts at the page boundary below its offset (page-aligned copies are
// the fastest); bytes past the end of the file (a file cut short while it is read) read as zero.
// One consumer thread calls Next; the destructor stops and joins the reader.
class CBlockPrefetcher {
public:
    struct Plan {
        std::uint64_t firstOffset = 0;
        std::uint64_t rowStride = 0;
        std::uint64_t rowBytes = 0;
        std::uint64_t blockBytes = 0;
        std::uint32_t rows = 0;
    };

    CBlockPrefetcher(int fd, const Plan& plan);
    ~CBlockPrefetcher();
    CBlockPrefetcher(const CBlockPrefetcher&) = delete;
    CBlockPrefetcher& operator=(const CBlockPrefetcher&) = delete;

    // The next block of the sequence, valid until the next call; null after a read error (Error() holds
    // its errno) or past the end.
    const unsigned char* Next(std::uint64_t& size);
    int Error() const { return m_error; }

private:
    static constexpr std::uint64_t kPage = 4096;
    struct Slot {
        std::unique_ptr<unsigned char, void (*)(void*)> buffer{nullptr, &std::free};
        const unsigned char* data = nullptr;
        std::uint64_t size = 0;
        int error = 0;
        std::atomic<bool> full{
            false}; // the reader fills the slot only while false, the consumer reads it only while true
    };

    void ReadAhead();
    void Locate(std::uint64_t index, std::uint64_t& offset, std::uint64_t& size) const;
    int ReadInto(Slot& slot, std::uint64_t offset, std::uint64_t size) const;

    const int m_fd;
    const Plan m_plan;
    const std::uint64_t m_blocksPerRow;
    const std::uint64_t m_blocks;
    Slot m_slots[2];
    std::uint64_t m_consumed = 0; // consumer thread only
    int m_error = 0;              // consumer thread only

    CHandoff m_handoff;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

} // namespace inkora
