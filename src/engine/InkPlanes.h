#pragma once

#include <optional>

namespace inkora {

// What raster planes 0 to 3 of a job mean: which one carries cyan, magenta, yellow and black, in the plane
// order that RIPCOLOR in section "setting" of the work folder's Inkora.ini names (0: Y M C K, 1: K C M Y,
// 2: C M Y K). The preview, the virtual printer's proof images and the sample charts all read planes
// through this one table, so a job shows the same colours everywhere. Planes 4 and up carry no CMYK ink.
struct InkPlanes {
    static constexpr int kDefaultRipColor = 1;

    unsigned cyan = 0;
    unsigned magenta = 0;
    unsigned yellow = 0;
    unsigned black = 0;

    // nullopt for a RIPCOLOR value that names no plane order.
    static constexpr std::optional<InkPlanes> ForRipColor(int ripColor) {
        switch (ripColor) {
        case 0:
            return InkPlanes{2, 1, 0, 3};
        case 1:
            return InkPlanes{1, 2, 3, 0};
        case 2:
            return InkPlanes{0, 1, 2, 3};
        default:
            return std::nullopt;
        }
    }
};

} // namespace inkora
