#pragma once

#include "document/PreviewGeometry.h"
#include "engine/RipHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inkora {

// Reduces raster lines to preview pixels. For each preview row the caller starts a row, feeds the row's
// raster lines (whole line records, in order, in as many pieces as it likes) and renders the row: each
// preview pixel counts the inked raster pixels of planes 0 to 3 in its cell and turns the coverage into a
// subtractive CMYK colour. Planes the file does not have count as no ink; nothing outside a plane's bytes
// is read. Common codings (1 or 2 bits per pixel) are counted a machine word at a time; the result equals
// a pixel-by-pixel visit exactly. One instance per preview; not thread-safe.
class CPreviewKernel {
public:
    CPreviewKernel(const RipHeader& header, const CPreviewGeometry& geometry);

    void BeginRow();
    // lineCount line records of geometry.lineRecord bytes each.
    void AddLines(const unsigned char* lines, std::size_t lineCount);
    // Writes width x (R, G, B) bytes for the plane order of the colour mode (0: Y M C K, 1: K C M Y,
    // 2: C M Y K). Returns false and writes nothing for any other mode.
    bool RenderRow(int ripColor, unsigned char* rgb) const;

    static bool IsColorMode(int ripColor) { return ripColor >= 0 && ripColor <= 2; }

private:
    enum class Coding { OneBit, OneBitPairs, EvenBits, TwoBitPairs, Generic };

    void AddPlane(const unsigned char* plane, std::uint64_t* counts) const;
    void AddPlaneGeneric(const unsigned char* plane, std::uint64_t* counts) const;

    CPreviewGeometry m_geometry;
    std::uint64_t m_bytesPerPlane;
    std::uint64_t m_bitsPerPixel;
    bool m_twoBit;
    unsigned m_planes; // planes 0..3 that the file has
    Coding m_coding;
    std::vector<std::uint64_t> m_counts; // 4 planes x width
};

} // namespace inkora
