/*
 * Builds a header from the chart's shape and streams the chart into a CReplacementFile: first the
 * header bytes, then for each line every plane packed from the least significant bit into a zeroed
 * buffer. Only a complete write followed by Commit returns true; otherwise the file's error text
 * is reported.
 */
#include "PrintFileWriter.h"

#include "TestChart.h"
#include "shell/ReplacementFile.h"

#include <algorithm>
#include <vector>

namespace inkora::samplegen {

RipHeader CPrintFileWriter::HeaderFor(const CTestChart& chart, std::int32_t xdpi, std::int32_t ydpi) {
    const auto& shape = chart.Shape();
    // Any chart with maxLevel above 1 is written at 2 bits. byteperline rounds up, so width 17 at
    // 2 bits takes 5 bytes.
    const std::uint32_t bits = shape.maxLevel > 1 ? 2 : 1;
    RipHeader h;
    h.signature = bits == 2 ? RipHeader::kTwoBitSignature : 0;
    h.xdpi = xdpi;
    h.ydpi = ydpi;
    h.byteperline = std::uint32_t((std::uint64_t(shape.width) * bits + 7) / 8);
    h.height = shape.height;
    h.width = shape.width;
    h.color = std::int32_t(shape.planes);
    h.bit = std::int32_t(bits);
    return h;
}

bool CPrintFileWriter::Write(const CTestChart& chart, const RipHeader& header, const std::string& path,
                             std::string& error, const Progress& progress) {
    CReplacementFile file;
    unsigned char headerBytes[RipHeader::kSize];
    header.ToBytes(headerBytes);
    // If Open or the header write fails, ok stays false, the line loop is skipped, and the error
    // path follows.
    bool ok = file.Open(path) && file.Write(headerBytes, sizeof headerBytes);

    const std::uint32_t bits = std::uint32_t(header.bit);
    const unsigned mask = (1u << bits) - 1;
    const unsigned planes = unsigned(header.color);
    std::vector<unsigned char> line(std::size_t(header.byteperline) * planes);
    for (std::uint32_t y = 0; ok && y < header.height; ++y) {
        // The buffer must be cleared for each line because pixels are ORed into it.
        std::fill(line.begin(), line.end(), 0);
        for (unsigned p = 0; p < planes; ++p) {
            unsigned char* plane = line.data() + std::size_t(p) * header.byteperline;
            for (std::uint32_t x = 0; x < header.width; ++x) {
                const std::uint64_t at = std::uint64_t(x) * bits;
                // Masking keeps a level too large for the bit depth from spilling into the next
                // pixel's bits.
                plane[at / 8] |= static_cast<unsigned char>((chart.Ink(p, x, y) & mask) << (at % 8));
            }
        }
        ok = file.Write(line.data(), line.size());
        // Progress is still reported for a line whose write failed; the loop stops after it.
        if (progress)
            progress(y + 1, header.height);
    }
    if (ok && file.Commit())
        return true;
    error = file.Error();
    return false;
}

} // namespace inkora::samplegen
