#pragma once

#include "engine/RipHeader.h"

#include <string>
#include <vector>

namespace inkora::test {

// Bytes of a print file: a header with the given geometry, then the line records as given (each record is
// color x byteperline bytes; the stored color is deliberately wrong, readers recompute it).
inline std::string PrintFileBytes(std::uint32_t byteperline, std::uint32_t width,
                                  const std::vector<std::string>& lines, std::int32_t signature = 0) {
    RipHeader h;
    h.signature = signature;
    h.xdpi = 720;
    h.ydpi = 600;
    h.byteperline = byteperline;
    h.height = static_cast<std::uint32_t>(lines.size());
    h.width = width;
    h.fpaperwidth = 1234;
    h.color = 99;
    h.reserved[0] = 7;
    std::string bytes(RipHeader::kSize, '\0');
    h.ToBytes(reinterpret_cast<unsigned char*>(bytes.data()));
    for (const auto& line : lines)
        bytes += line;
    return bytes;
}

} // namespace inkora::test
