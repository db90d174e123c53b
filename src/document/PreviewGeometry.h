#pragma once

#include "engine/RipHeader.h"

#include <cstdint>
#include <optional>

namespace inkora {

// The sizes behind one preview: a preview pixel (a cell) covers `scale` raster columns by `rowsPerCell`
// raster lines, so that it has the same width and height on paper. Partial cells at the right edge and the
// partial row at the bottom are dropped. Products are taken in 64 bits, so large files never wrap.
// A plain value; computed on whichever thread generates the preview.
class CPreviewGeometry {
public:
    std::uint32_t scale = 1;       // raster columns per preview pixel
    std::uint64_t rowsPerCell = 1; // raster lines per preview pixel (b)
    std::uint32_t width = 0;       // preview pixels per row
    std::uint32_t height = 0;      // preview rows
    std::uint64_t cellSize = 1;    // raster pixels per preview pixel (t)
    std::uint64_t lineRecord = 0;  // bytes of one raster line, all planes
    std::uint64_t chunk = 0;       // bytes of the raster lines behind one preview row

    // The geometry for a completed header and a requested scale. A scale of 0 (an image smaller than the
    // view) is taken as 1, and so is a row count below 1, so small files get a full-size preview.
    // nullopt when the header has no horizontal resolution or the preview would be empty.
    static std::optional<CPreviewGeometry> Compute(const RipHeader& header, std::uint32_t requestedScale);

    // The scale that fits the image into a view of viewWidth x viewHeight pixels: the larger of the
    // height (in line-resolution pixels) over the view height and the width over the view width. 0 when
    // the image is smaller than the view both ways; nullopt when the view is empty or ydpi is 0.
    static std::optional<std::uint32_t> ComputePreviewScale(const RipHeader& header, std::uint32_t viewWidth,
                                                            std::uint32_t viewHeight);

    // Bytes the preview reads from the print file.
    std::uint64_t RasterBytes() const { return chunk * height; }
};

} // namespace inkora
