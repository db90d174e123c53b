#pragma once

#include "document/PreviewGeometry.h"
#include "engine/InkPlanes.h"
#include "engine/RipHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inkora {

// Reduces raster lines to preview pixels. For each preview row the caller starts a row, feeds the row's
// raster lines (whole line records, in order, in as many pieces as it likes) and renders the row: each
// preview pixel counts the inked raster pixels of planes 0 to 3 in its cell and turns the coverage into a
// subtractive CMYK colour. Planes the file does not have count as no ink; nothing outside a plane's bytes
// is read. Common codings (1 or 2 bits per pixel) in cells of 8 bits or more are counted per byte position
// across lines in byte-wide counters (64 bytes per step with the processor's byte bit count where it has
// one, 32 with AVX2), split at cell boundaries by masks; a position's counts stay in registers across up to
// 31 lines of a piece and reach memory once. Narrower cells are counted a word at a time. The result equals
// a pixel-by-pixel visit exactly. One instance per thread.
class CPreviewKernel {
public:
    CPreviewKernel(const RipHeader& header, const CPreviewGeometry& geometry);

    void BeginRow();
    // lineCount line records of geometry.lineRecord bytes each.
    void AddLines(const unsigned char* lines, std::size_t lineCount);
    // Writes width x (R, G, B) bytes for the plane order of the colour mode (0: Y M C K, 1: K C M Y,
    // 2: C M Y K). Returns false and writes nothing for any other mode.
    bool RenderRow(int ripColor, unsigned char* rgb);

    static bool IsColorMode(int ripColor) { return InkPlanes::ForRipColor(ripColor).has_value(); }
    // Lets tests run the AVX2 or the portable byte counter on machines with more; kernels made later
    // follow it.
    enum class VectorUnits { None, Avx2, All };
    static void LimitVectorUnits(VectorUnits units);

private:
    enum class Coding { OneBit, OneBitPairs, EvenBits, TwoBitPairs, Generic };

    void AddPlane(const unsigned char* plane, std::uint64_t* counts) const;
    void AddPlaneGeneric(const unsigned char* plane, std::uint64_t* counts) const;
    void SetUpByteCounters();
    void AccumulateBytes(const unsigned char* plane, std::size_t lines, unsigned p);
    void FlushByteCounters();
    void DistributeByteCounters();

    CPreviewGeometry m_geometry;
    std::uint64_t m_bytesPerPlane;
    std::uint64_t m_bitsPerPixel;
    bool m_twoBit;
    unsigned m_planes; // planes 0..3 that the file has
    Coding m_coding;
    std::size_t m_stride;                // counters per plane: width + 1 (the last takes masked-off bits)
    std::vector<std::uint64_t> m_counts; // 4 planes x m_stride

    // Byte counters, used when every byte holds at most two cells: per byte position j of a plane's used
    // bytes, the ink bits of cell m_byteCell[j] (those under m_cellMask[j]) and of all used bits.
    bool m_byteCounters = false;
    bool m_vector = false; // AVX2
    bool m_bitalg = false; // and a byte bit count instruction
    std::size_t m_usedBytes = 0;
    std::size_t m_paddedBytes = 0; // m_usedBytes rounded up to 64
    unsigned m_pendingLines = 0;   // lines in the byte counters; flushed before a byte can overflow
    unsigned m_widenedFlushes = 0; // flushes into the 16-bit counters; distributed before they overflow
    std::vector<std::uint32_t> m_byteCell;
    std::vector<std::uint8_t> m_cellMask, m_useMask;
    std::vector<std::uint8_t> m_low, m_all;      // planes x m_paddedBytes
    std::vector<std::uint16_t> m_low16, m_all16; // the same, widened every 31 lines
};

} // namespace inkora
