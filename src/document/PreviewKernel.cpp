#include "document/PreviewKernel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Functions cloned per instruction set are picked by a resolver that runs while the program is being
// loaded. ThreadSanitizer instruments that resolver, which then runs before its runtime is up and crashes
// the program at start, so its builds keep the portable version only.
#if defined(__SANITIZE_THREAD__)
#define INKORA_TARGET_CLONES(...)
#else
#define INKORA_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif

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
INKORA_TARGET_CLONES("popcnt", "default")
void CountCells(const unsigned char* plane, std::uint64_t bytes, std::uint64_t cellBits, std::uint32_t cells,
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

std::atomic<CPreviewKernel::VectorUnits> g_vectorUnits{CPreviewKernel::VectorUnits::All};

constexpr unsigned kCodingOneBit = 0, kCodingOneBitPairs = 1, kCodingEvenBits = 2;

// Ink bits of one byte, as InkBits does for words.
inline std::uint8_t InkByte(unsigned coding, std::uint8_t v) {
    switch (coding) {
    case kCodingOneBit:
        return v;
    case kCodingOneBitPairs:
        return static_cast<std::uint8_t>(v | (v >> 1));
    case kCodingEvenBits:
        return v & 0x55;
    default:
        return (v | (v >> 1)) & 0x55;
    }
}

// Byte counters over `lines` lines `stride` bytes apart: low[j] += ink bits of byte j under cellMask[j],
// all[j] += ink bits under useMask[j].
void AccumulateScalar(const unsigned char* plane, std::size_t stride, std::size_t lines,
                      std::size_t usedBytes, unsigned coding, const std::uint8_t* cellMask,
                      const std::uint8_t* useMask, std::uint8_t* low, std::uint8_t* all) {
    // Bit counts from a table: without a hardware bit count, std::popcount is a library call.
    static constexpr auto kBits = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i)
            t[i] = static_cast<std::uint8_t>(std::popcount(i));
        return t;
    }();
    for (std::size_t r = 0; r < lines; ++r, plane += stride)
        for (std::size_t j = 0; j < usedBytes; ++j) {
            const std::uint8_t v = InkByte(coding, plane[j]) & useMask[j];
            low[j] = static_cast<std::uint8_t>(low[j] + kBits[v & cellMask[j]]);
            all[j] = static_cast<std::uint8_t>(all[j] + kBits[v]);
        }
}

// words[j] += bytes[j], bytes[j] = 0: plain loops the compiler turns into vector code.
INKORA_TARGET_CLONES("avx2", "default")
__attribute__((optimize("tree-vectorize"))) void WidenInto(std::uint8_t* bytes, std::uint16_t* words,
                                                           std::size_t n) {
    for (std::size_t j = 0; j < n; ++j)
        words[j] = static_cast<std::uint16_t>(words[j] + bytes[j]);
    std::fill(bytes, bytes + n, 0);
}

#if defined(__x86_64__)
// Bit counts of 32 bytes from a nibble table.
__attribute__((target("avx2"))) inline __m256i ByteBitCounts(__m256i x) {
    const __m256i nibbleCounts = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2,
                                                  1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
    const __m256i lo = _mm256_shuffle_epi8(nibbleCounts, _mm256_and_si256(x, lowNibbles));
    const __m256i hi =
        _mm256_shuffle_epi8(nibbleCounts, _mm256_and_si256(_mm256_srli_epi16(x, 4), lowNibbles));
    return _mm256_add_epi8(lo, hi);
}

// The ink bits of the 32 bytes at plane + j within the used bytes, all and those in the byte's cell. The
// last, partial step reads a zero-padded copy, so nothing past the plane's used bytes is read.
struct InkVectors {
    __m256i all;
    __m256i inCell;
};

__attribute__((target("avx2"), always_inline)) inline InkVectors
LoadInk(const unsigned char* plane, std::size_t j, std::size_t usedBytes, unsigned coding,
        const std::uint8_t* cellMask, const std::uint8_t* useMask) {
    __m256i v;
    if (j + 32 <= usedBytes) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + j));
    } else {
        alignas(32) unsigned char tail[32] = {};
        std::memcpy(tail, plane + j, usedBytes - j);
        v = _mm256_load_si256(reinterpret_cast<const __m256i*>(tail));
    }
    const __m256i even = _mm256_set1_epi8(0x55);
    if (coding == kCodingOneBitPairs)
        v = _mm256_or_si256(v, _mm256_and_si256(_mm256_srli_epi16(v, 1), _mm256_set1_epi8(0x7F)));
    else if (coding == kCodingEvenBits)
        v = _mm256_and_si256(v, even);
    else if (coding != kCodingOneBit)
        v = _mm256_and_si256(_mm256_or_si256(v, _mm256_srli_epi16(v, 1)), even);
    v = _mm256_and_si256(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(useMask + j)));
    return {v, _mm256_and_si256(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cellMask + j)))};
}

__attribute__((target("avx2"), always_inline)) inline void AddTo(std::uint8_t* at, __m256i counts) {
    auto* p = reinterpret_cast<__m256i*>(at);
    _mm256_storeu_si256(p, _mm256_add_epi8(_mm256_loadu_si256(p), counts));
}

// The byte counters over `lines` lines `stride` bytes apart, 32 bytes at a time, bit counts from a nibble
// table. A position's counts stay in registers across the lines and reach memory once.
__attribute__((target("avx2"))) void AccumulateAvx2(const unsigned char* plane, std::size_t stride,
                                                    std::size_t lines, std::size_t usedBytes, unsigned coding,
                                                    const std::uint8_t* cellMask, const std::uint8_t* useMask,
                                                    std::uint8_t* low, std::uint8_t* all) {
    for (std::size_t j = 0; j < usedBytes; j += 32) {
        __m256i lowSum = _mm256_setzero_si256(), allSum = _mm256_setzero_si256();
        for (std::size_t r = 0; r < lines; ++r) {
            const InkVectors ink = LoadInk(plane + r * stride, j, usedBytes, coding, cellMask, useMask);
            lowSum = _mm256_add_epi8(lowSum, ByteBitCounts(ink.inCell));
            allSum = _mm256_add_epi8(allSum, ByteBitCounts(ink.all));
        }
        AddTo(low + j, lowSum);
        AddTo(all + j, allSum);
    }
}

// The same 64 bytes at a time with the processor's own byte bit count, where it has one. A masked load
// reads nothing past the used bytes.
template <unsigned kCoding>
__attribute__((target("avx512f,avx512bw,avx512bitalg"))) void
AccumulateBitalg(const unsigned char* plane, std::size_t stride, std::size_t lines, std::size_t usedBytes,
                 const std::uint8_t* cellMask, const std::uint8_t* useMask, std::uint8_t* low,
                 std::uint8_t* all) {
    const __m512i even = _mm512_set1_epi8(0x55);
    for (std::size_t j = 0; j < usedBytes; j += 64) {
        const __mmask64 take = usedBytes - j >= 64 ? ~__mmask64(0) : (__mmask64(1) << (usedBytes - j)) - 1;
        const __m512i use = _mm512_loadu_si512(useMask + j);
        const __m512i cell = _mm512_and_si512(use, _mm512_loadu_si512(cellMask + j));
        __m512i lowSum = _mm512_setzero_si512(), allSum = _mm512_setzero_si512();
        for (std::size_t r = 0; r < lines; ++r) {
            __m512i v = _mm512_maskz_loadu_epi8(take, plane + r * stride + j);
            if constexpr (kCoding == kCodingOneBitPairs)
                v = _mm512_or_si512(v, _mm512_and_si512(_mm512_srli_epi16(v, 1), _mm512_set1_epi8(0x7F)));
            else if constexpr (kCoding == kCodingEvenBits)
                v = _mm512_and_si512(v, even);
            else if constexpr (kCoding != kCodingOneBit)
                v = _mm512_and_si512(_mm512_or_si512(v, _mm512_srli_epi16(v, 1)), even);
            lowSum = _mm512_add_epi8(lowSum, _mm512_popcnt_epi8(_mm512_and_si512(v, cell)));
            allSum = _mm512_add_epi8(allSum, _mm512_popcnt_epi8(_mm512_and_si512(v, use)));
        }
        _mm512_storeu_si512(low + j, _mm512_add_epi8(_mm512_loadu_si512(low + j), lowSum));
        _mm512_storeu_si512(all + j, _mm512_add_epi8(_mm512_loadu_si512(all + j), allSum));
    }
}

using BitalgAccumulator = void (*)(const unsigned char*, std::size_t, std::size_t, std::size_t,
                                   const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::uint8_t*);
constexpr BitalgAccumulator kBitalgFor[] = {&AccumulateBitalg<0>, &AccumulateBitalg<1>, &AccumulateBitalg<2>,
                                            &AccumulateBitalg<3>};
#endif

} // namespace

void CPreviewKernel::LimitVectorUnits(VectorUnits units) {
    g_vectorUnits.store(units);
}

CPreviewKernel::CPreviewKernel(const RipHeader& header, const CPreviewGeometry& geometry)
    : m_geometry(geometry), m_bytesPerPlane(header.byteperline),
      m_bitsPerPixel(static_cast<std::uint32_t>(header.bit)), m_twoBit(header.IsTwoBit()),
      m_planes(std::min<std::uint32_t>(static_cast<std::uint32_t>(header.color), 4)),
      m_stride(std::size_t(geometry.width) + 1), m_counts(4 * m_stride, 0) {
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
    // Cells of 8 bits or more put at most two cells into a byte, which two masks separate.
    if (m_coding != Coding::Generic && std::uint64_t(m_geometry.scale) * m_bitsPerPixel >= 8)
        SetUpByteCounters();
}

void CPreviewKernel::SetUpByteCounters() {
    const std::uint64_t cellBits = std::uint64_t(m_geometry.scale) * m_bitsPerPixel;
    const std::uint64_t usedBits = std::uint64_t(m_geometry.width) * cellBits;
    m_byteCounters = true;
#if defined(__x86_64__)
    const VectorUnits units = g_vectorUnits.load();
    m_vector = units != VectorUnits::None && __builtin_cpu_supports("avx2");
    m_bitalg = m_vector && units == VectorUnits::All && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512bitalg");
#endif
    m_usedBytes = static_cast<std::size_t>((usedBits + 7) / 8);
    m_paddedBytes = (m_usedBytes + 63) / 64 * 64;
    m_byteCell.assign(m_paddedBytes, 0);
    m_cellMask.assign(m_paddedBytes, 0);
    m_useMask.assign(m_paddedBytes, 0);
    for (std::size_t j = 0; j < m_usedBytes; ++j) {
        const std::uint64_t firstBit = 8 * std::uint64_t(j);
        const std::uint64_t cell = firstBit / cellBits;
        const std::uint64_t boundary = (cell + 1) * cellBits;
        m_byteCell[j] = static_cast<std::uint32_t>(cell);
        m_cellMask[j] = boundary >= firstBit + 8
                            ? 0xFF
                            : static_cast<std::uint8_t>(LowMask(unsigned(boundary - firstBit)));
        m_useMask[j] = usedBits >= firstBit + 8
                           ? 0xFF
                           : static_cast<std::uint8_t>(LowMask(unsigned(usedBits - firstBit)));
    }
    m_low.assign(std::size_t(4) * m_paddedBytes, 0);
    m_all.assign(std::size_t(4) * m_paddedBytes, 0);
    m_low16.assign(std::size_t(4) * m_paddedBytes, 0);
    m_all16.assign(std::size_t(4) * m_paddedBytes, 0);
}

void CPreviewKernel::BeginRow() {
    std::fill(m_counts.begin(), m_counts.end(), 0);
    m_pendingLines = 0;
    m_widenedFlushes = 0;
    std::fill(m_low.begin(), m_low.end(), 0);
    std::fill(m_all.begin(), m_all.end(), 0);
    std::fill(m_low16.begin(), m_low16.end(), 0);
    std::fill(m_all16.begin(), m_all16.end(), 0);
}

void CPreviewKernel::AddLines(const unsigned char* lines, std::size_t lineCount) {
    if (!m_byteCounters) {
        for (std::size_t r = 0; r < lineCount; ++r, lines += m_geometry.lineRecord)
            for (unsigned p = 0; p < m_planes; ++p)
                AddPlane(lines + p * m_bytesPerPlane, m_counts.data() + p * m_stride);
        return;
    }
    while (lineCount > 0) {
        // A byte counter gains at most 8 a line: flush before 32 lines could overflow it.
        const std::size_t group = std::min<std::size_t>(lineCount, 31 - m_pendingLines);
        for (unsigned p = 0; p < m_planes; ++p)
            AccumulateBytes(lines + p * m_bytesPerPlane, group, p);
        lines += group * m_geometry.lineRecord;
        lineCount -= group;
        m_pendingLines += static_cast<unsigned>(group);
        if (m_pendingLines == 31)
            FlushByteCounters();
    }
}

void CPreviewKernel::AccumulateBytes(const unsigned char* plane, std::size_t lines, unsigned p) {
    const auto coding = static_cast<unsigned>(m_coding);
    const std::size_t stride = m_geometry.lineRecord;
    std::uint8_t* low = m_low.data() + std::size_t(p) * m_paddedBytes;
    std::uint8_t* all = m_all.data() + std::size_t(p) * m_paddedBytes;
#if defined(__x86_64__)
    if (m_bitalg)
        return kBitalgFor[coding](plane, stride, lines, m_usedBytes, m_cellMask.data(), m_useMask.data(), low,
                                  all);
    if (m_vector)
        return AccumulateAvx2(plane, stride, lines, m_usedBytes, coding, m_cellMask.data(), m_useMask.data(),
                              low, all);
#endif
    AccumulateScalar(plane, stride, lines, m_usedBytes, coding, m_cellMask.data(), m_useMask.data(), low,
                     all);
}

void CPreviewKernel::FlushByteCounters() {
    if (m_pendingLines == 0)
        return;
    const std::size_t n = std::size_t(4) * m_paddedBytes;
    WidenInto(m_low.data(), m_low16.data(), n);
    WidenInto(m_all.data(), m_all16.data(), n);
    m_pendingLines = 0;
    // 264 flushes of at most 248 stay below 65536.
    if (++m_widenedFlushes == 264)
        DistributeByteCounters();
}

void CPreviewKernel::DistributeByteCounters() {
    for (unsigned p = 0; p < m_planes; ++p) {
        std::uint16_t* low = m_low16.data() + std::size_t(p) * m_paddedBytes;
        std::uint16_t* all = m_all16.data() + std::size_t(p) * m_paddedBytes;
        std::uint64_t* counts = m_counts.data() + p * m_stride;
        // Cells advance by at most one a byte, and a byte's bits past its cell's end belong to the next
        // byte's cell; sums stay in registers until the cell changes.
        std::uint32_t cell = m_byteCell[0];
        std::uint64_t here = 0, spill = 0;
        for (std::size_t j = 0; j < m_usedBytes; ++j) {
            if (m_byteCell[j] != cell) {
                counts[cell] += here;
                here = spill;
                spill = 0;
                cell = m_byteCell[j];
            }
            here += low[j];
            spill += static_cast<std::uint64_t>(all[j] - low[j]);
        }
        counts[cell] += here;
        counts[cell + 1] += spill;
        std::fill(low, low + m_usedBytes, 0);
        std::fill(all, all + m_usedBytes, 0);
    }
    m_widenedFlushes = 0;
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

bool CPreviewKernel::RenderRow(int ripColor, unsigned char* rgb) {
    if (m_byteCounters) {
        FlushByteCounters();
        DistributeByteCounters();
    }
    const auto planes = InkPlanes::ForRipColor(ripColor);
    if (!planes)
        return false;
    const std::uint64_t t = m_geometry.cellSize;
    const std::size_t s = m_stride;
    for (std::size_t x = 0; x < m_geometry.width; ++x) {
        const std::uint64_t c = m_counts[planes->cyan * s + x];
        const std::uint64_t m = m_counts[planes->magenta * s + x];
        const std::uint64_t y = m_counts[planes->yellow * s + x];
        const std::uint64_t k = m_counts[planes->black * s + x];
        rgb[3 * x] = Channel(t, c, k);
        rgb[3 * x + 1] = Channel(t, m, k);
        rgb[3 * x + 2] = Channel(t, y, k);
    }
    return true;
}

} // namespace inkora
