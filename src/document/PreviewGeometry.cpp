/*
 * Derives a preview's size, and the raster bytes behind each preview row, from a print header, and
 * picks a scale that fits a view.
 */
#include "document/PreviewGeometry.h"

#include <algorithm>
#include <limits>

namespace inkora {

std::optional<CPreviewGeometry> CPreviewGeometry::Compute(const RipHeader& header,
                                                          std::uint32_t requestedScale) {
    // Resolutions are taken as unsigned 32-bit values, as the header stores them.
    const auto xdpi = static_cast<std::uint32_t>(header.xdpi);
    const auto ydpi = static_cast<std::uint32_t>(header.ydpi);
    if (xdpi == 0)
        return std::nullopt;

    CPreviewGeometry g;
    g.scale = std::max<std::uint32_t>(requestedScale, 1);
    // A cell spans scale columns and as many lines as cover the same distance at ydpi: scale 4,
    // xdpi 720 and ydpi 1440 give 8 lines. A ydpi of 0 gives 1 line.
    g.rowsPerCell = std::max<std::uint64_t>(std::uint64_t(g.scale) * ydpi / xdpi, 1);
    g.width = header.width / g.scale;
    // Lines below the last whole cell are dropped: 2003 lines at 8 per cell give 250 rows.
    g.height = static_cast<std::uint32_t>(header.height / g.rowsPerCell);
    if (g.width == 0 || g.height == 0)
        return std::nullopt;
    g.cellSize = std::uint64_t(g.scale) * g.rowsPerCell;
    g.lineRecord = header.LineRecordSize();
    g.chunk = g.lineRecord * g.rowsPerCell;
    return g;
}

std::optional<std::uint32_t> CPreviewGeometry::ComputePreviewScale(const RipHeader& header,
                                                                   std::uint32_t viewWidth,
                                                                   std::uint32_t viewHeight) {
    const auto xdpi = static_cast<std::uint32_t>(header.xdpi);
    const auto ydpi = static_cast<std::uint32_t>(header.ydpi);
    if (viewWidth == 0 || viewHeight == 0 || ydpi == 0)
        return std::nullopt;
    // This is the scale at which height / rowsPerCell fits viewHeight: 20000 lines, xdpi 720, ydpi
    // 1440 and a view height of 500 give 20. A width of 8000 in 800 columns gives 10, and the
    // larger value is used. Both divisions round down.
    const std::uint64_t byHeight = std::uint64_t(header.height) * xdpi / (std::uint64_t(viewHeight) * ydpi);
    const std::uint64_t byWidth = header.width / viewWidth;
    const std::uint64_t scale = std::max(byHeight, byWidth);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(scale, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace inkora
