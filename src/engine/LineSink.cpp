#include "engine/LineSink.h"

#include "engine/DriverLibrary.h"

#include <algorithm>
#include <cstring>

namespace inkora {

bool CLineSink::IsBlank(const unsigned char* data, std::size_t size) {
    // A zero first byte and every byte equal to its successor: all zero, at memcmp speed.
    return size == 0 || (data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0);
}

bool CLineSink::CountIfBlank(const unsigned char* line, std::size_t size) {
    if (!IsBlank(line, size))
        return false;
    ++m_pending;
    return true;
}

int CLineSink::Send(const unsigned char* line, std::size_t size) {
    while (m_pending > 0) {
        const std::uint64_t skip = std::min<std::uint64_t>(m_pending, kMaxSkip);
        m_driver.SkipLines(static_cast<int>(skip));
        m_pending -= skip;
    }
    return m_driver.WriteRipData(line, int(size));
}

} // namespace inkora
