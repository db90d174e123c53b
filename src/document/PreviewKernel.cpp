#include "document/PreviewKernel.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace inkora {

namespace {

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;
constexpr std::uint64_t kLowSevenOfEachByte = 0x7F7F7F7F7F7F7F7Full;

// The ink bits of one little-endian word: after the transform, bit i is set when the pixel whose coding
// starts at bit i has ink. Two-bit codings test their pixel's bit pair, never across a byte.
template <int kCoding> inline std::uint64_t InkBits(std::uint64_t w) {
    if constexpr (kCoding == 0) // one bit per pixel
        return w;
    else if constexpr (kCoding == 1) // two-bit values starting at every bit (bit = 1, 2-bit coding)
        return w | ((w >> 1) & kLowSevenOfEachByte);
    else if constexpr (kCoding == 2) // one-bit values starting at even bits (bit = 2, 1-bit coding)
        return w & kEvenBits;
    else // two-bit values at even bits
        return (w | (w >> 1)) & kEvenBits;
}

// Word i of a plane of `bytes` bytes, zero-extended where the plane ends.
inline std::uint64_t LoadWord(const unsigned char* plane, std::uint64_t bytes, std::uint64_t i) {
    std::uint64_t w = 0;
    const std::uint64_t offset = i * 8;
    if (offset + 8 <= bytes)
        std::memcpy(&w, plane + offset, 8);
    else if (offset < bytes)
        std::memcpy(&w, plane + offset, bytes - offset);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

inline std::uint64_t LowMask(unsigned bits) {
    return bits >= 64 ? ~0ull : ((1ull << bits) - 1);
}

// Adds to counts[x] the ink bits of [x * cellBits, (x + 1) * cellBits) for x < cells. usedBits =
// cells * cellBits lies within the plane's bytes. The interior words of a cell run in a tight loop.
template <int kCoding>
__attribute__((target_clones("popcnt", "default"))) void
CountCells(const unsigned char* plane, std::uint64_t bytes, std::uint64_t cellBits, std::uint32_t cells,
           std::uint64_t* counts) {
    for (std::uint32_t x = 0; x < cells; ++x) {
        const std::uint64_t start = x * cellBits;
        const std::uint64_t end = start + cellBits;
        const std::uint64_t first = start / 64;
        const std::uint64_t last = (end - 1) / 64;
        const auto headShift = static_cast<unsigned>(start % 64);
        const auto tailBits = static_cast<unsigned>(end - last * 64);
        std::uint64_t n;
        if (first == last) {
            const std::uint64_t w = InkBits<kCoding>(LoadWord(plane, bytes, first));
            n = std::popcount((w >> headShift) & LowMask(tailBits - headShift));
        } else {
            n = std::popcount(InkBits<kCoding>(LoadWord(plane, bytes, first)) >> headShift);
            std::uint64_t i = first + 1;
            for (; i + 1 < last; i += 2) { // both words lie inside the cell, hence inside the plane
                std::uint64_t a, b;
                std::memcpy(&a, plane + i * 8, 8);
                std::memcpy(&b, plane + i * 8 + 8, 8);
                if constexpr (std::endian::native == std::endian::big) {
                    a = __builtin_bswap64(a);
                    b = __builtin_bswap64(b);
                }
                n += std::popcount(InkBits<kCoding>(a)) + std::popcount(InkBits<kCoding>(b));
            }
            if (i < last)
                n += std::popcount(InkBits<kCoding>(LoadWord(plane, bytes, i)));
            n += std::popcount(InkBits<kCoding>(LoadWord(plane, bytes, last)) & LowMask(tailBits));
        }
        counts[x] += n;
    }
}

// (t - n) x 255 x (t - k) / (t x t) in double precision, truncated toward zero.
inline unsigned char Channel(std::uint64_t t, std::uint64_t n, std::uint64_t k) {
    const double td = static_cast<double>(t);
    return static_cast<unsigned char>(static_cast<double>(t - n) * 255.0 * static_cast<double>(t - k) /
                                      (td * td));
}

} // namespace

CPreviewKernel::CPreviewKernel(const RipHeader& header, const CPreviewGeometry& geometry)
    : m_geometry(geometry), m_bytesPerPlane(header.byteperline),
      m_bitsPerPixel(static_cast<std::uint32_t>(header.bit)), m_twoBit(header.IsTwoBit()),
      m_planes(std::min<std::uint32_t>(static_cast<std::uint32_t>(header.color), 4)),
      m_counts(std::size_t(4) * geometry.width, 0) {
    if (m_bitsPerPixel == 1)
        m_coding = m_twoBit ? Coding::OneBitPairs : Coding::OneBit;
    else if (m_bitsPerPixel == 2)
        m_coding = m_twoBit ? Coding::TwoBitPairs : Coding::EvenBits;
    else
        m_coding = Coding::Generic;
    // A header whose bit count overstates its line (it cannot, when completed from the file) would make
    // the word counter look past the plane; the pixel-by-pixel path checks every byte instead.
    const std::uint64_t usedBits = std::uint64_t(m_geometry.width) * m_geometry.scale * m_bitsPerPixel;
    if (usedBits > m_bytesPerPlane * 8)
        m_coding = Coding::Generic;
}

void CPreviewKernel::BeginRow() {
    std::fill(m_counts.begin(), m_counts.end(), 0);
}

void CPreviewKernel::AddLines(const unsigned char* lines, std::size_t lineCount) {
    for (std::size_t r = 0; r < lineCount; ++r) {
        const unsigned char* line = lines + r * m_geometry.lineRecord;
        for (unsigned p = 0; p < m_planes; ++p)
            AddPlane(line + p * m_bytesPerPlane, m_counts.data() + std::size_t(p) * m_geometry.width);
    }
}

void CPreviewKernel::AddPlane(const unsigned char* plane, std::uint64_t* counts) const {
    const std::uint64_t cellBits = std::uint64_t(m_geometry.scale) * m_bitsPerPixel;
    const std::uint32_t cells = m_geometry.width;
    switch (m_coding) {
    case Coding::OneBit:
        return CountCells<0>(plane, m_bytesPerPlane, cellBits, cells, counts);
    case Coding::OneBitPairs:
        return CountCells<1>(plane, m_bytesPerPlane, cellBits, cells, counts);
    case Coding::EvenBits:
        return CountCells<2>(plane, m_bytesPerPlane, cellBits, cells, counts);
    case Coding::TwoBitPairs:
        return CountCells<3>(plane, m_bytesPerPlane, cellBits, cells, counts);
    case Coding::Generic:
        return AddPlaneGeneric(plane, counts);
    }
}

// Pixel c is the value (bit 0, or bits 0 and 1 in the 2-bit coding) at bit offset c x bit of the plane,
// within one byte; pixels whose byte lies beyond the plane have no ink.
void CPreviewKernel::AddPlaneGeneric(const unsigned char* plane, std::uint64_t* counts) const {
    const unsigned valueMask = m_twoBit ? 3u : 1u;
    for (std::uint32_t x = 0; x < m_geometry.width; ++x) {
        std::uint64_t n = 0;
        const std::uint64_t first = std::uint64_t(x) * m_geometry.scale;
        for (std::uint64_t c = first; c < first + m_geometry.scale; ++c) {
            const std::uint64_t v = c * m_bitsPerPixel;
            if (v / 8 < m_bytesPerPlane && ((plane[v / 8] >> (v % 8)) & valueMask) != 0)
                ++n;
        }
        counts[x] += n;
    }
}

bool CPreviewKernel::RenderRow(int ripColor, unsigned char* rgb) const {
    // Which plane holds cyan, magenta, yellow and black in each mode.
    static constexpr unsigned kPlaneOf[3][4] = {{2, 1, 0, 3}, {1, 2, 3, 0}, {0, 1, 2, 3}};
    if (!IsColorMode(ripColor))
        return false;
    const unsigned* planeOf = kPlaneOf[ripColor];
    const std::uint64_t t = m_geometry.cellSize;
    const std::size_t w = m_geometry.width;
    for (std::size_t x = 0; x < w; ++x) {
        const std::uint64_t c = m_counts[planeOf[0] * w + x];
        const std::uint64_t m = m_counts[planeOf[1] * w + x];
        const std::uint64_t y = m_counts[planeOf[2] * w + x];
        const std::uint64_t k = m_counts[planeOf[3] * w + x];
        rgb[3 * x] = Channel(t, c, k);
        rgb[3 * x + 1] = Channel(t, m, k);
        rgb[3 * x + 2] = Channel(t, y, k);
    }
    return true;
}

} // namespace inkora
