/*
 * Runs a reader thread that fills two slots in turn while the consumer drains them through Next.
 * Each slot's full flag, changed only through the handoff, passes the slot back and forth. A read
 * error ends the reader after its slot is marked full, so Next can report the error.
 */
#include "document/BlockPrefetcher.h"

#include "shell/FileDescriptor.h"

#include <cerrno>
#include <cstring>

namespace inkora {

CBlockPrefetcher::CBlockPrefetcher(int fd, const Plan& plan)
    : m_fd(fd), m_plan(plan),
      m_blocksPerRow(plan.blockBytes ? (plan.rowBytes + plan.blockBytes - 1) / plan.blockBytes : 0),
      m_blocks(m_blocksPerRow * plan.rows) {
    // Capacity holds the largest page offset plus a block, in whole pages: blockBytes 10000 gives
    // (10000 + 8191) / 4096 * 4096 = 16384, at least 4095 + 10000.
    const std::uint64_t capacity = (plan.blockBytes + 2 * kPage - 1) / kPage * kPage;
    for (Slot& slot : m_slots)
        slot.buffer.reset(static_cast<unsigned char*>(std::aligned_alloc(kPage, capacity)));
    // When blockBytes, rowBytes or rows is zero there are no blocks, no reader starts, and Next
    // returns null at once.
    if (m_blocks > 0)
        m_reader = std::thread(&CBlockPrefetcher::ReadAhead, this);
}

CBlockPrefetcher::~CBlockPrefetcher() {
    m_handoff.Set(m_stop, true);
    if (m_reader.joinable())
        m_reader.join();
}

void CBlockPrefetcher::Locate(std::uint64_t index, std::uint64_t& offset, std::uint64_t& size) const {
    const std::uint64_t row = index / m_blocksPerRow;
    // Example: rowBytes 10000 and blockBytes 4096 give 3 blocks per row; index 5 is row 1, start
    // 8192, size 1808.
    const std::uint64_t start = (index % m_blocksPerRow) * m_plan.blockBytes;
    offset = m_plan.firstOffset + row * m_plan.rowStride + start;
    size = std::min(m_plan.blockBytes, m_plan.rowBytes - start);
}

int CBlockPrefetcher::ReadInto(Slot& slot, std::uint64_t offset, std::uint64_t size) const {
    if (!slot.buffer)
        return ENOMEM;
    const std::uint64_t lead = offset % kPage;
    const std::uint64_t want = lead + size;
    unsigned char* buffer = slot.buffer.get();
    int error = 0;
    const std::uint64_t done = CFileDescriptor::ReadAt(m_fd, buffer, want, offset - lead, &error);
    if (error != 0)
        return error;
    // A short read past the end of the file leaves zeros instead of stale bytes.
    std::memset(buffer + done, 0, want - done);
    slot.data = buffer + lead;
    slot.size = size;
    return 0;
}

void CBlockPrefetcher::ReadAhead() {
    for (std::uint64_t i = 0; i < m_blocks; ++i) {
        Slot& slot = m_slots[i % 2];
        m_handoff.Await([&] { return m_stop.load() || !slot.full.load(); });
        if (m_stop.load())
            return;
        // The slot is empty: the consumer does not touch it until it is marked full.
        std::uint64_t offset = 0, size = 0;
        Locate(i, offset, size);
        const int error = ReadInto(slot, offset, size);
        slot.error = error;
        m_handoff.Set(slot.full, true);
        if (error != 0)
            return;
    }
}

const unsigned char* CBlockPrefetcher::Next(std::uint64_t& size) {
    if (m_error != 0 || m_consumed >= m_blocks)
        return nullptr;
    if (m_consumed > 0)
        m_handoff.Set(m_slots[(m_consumed - 1) % 2].full, false);
    Slot& slot = m_slots[m_consumed % 2];
    m_handoff.Await([&] { return slot.full.load(); });
    ++m_consumed;
    if (slot.error != 0) {
        m_error = slot.error;
        return nullptr;
    }
    size = slot.size;
    return slot.data;
}

} // namespace inkora
