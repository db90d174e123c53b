/*
 * Splits the width into equal bars, one for each plane list built in the constructor. A pixel is
 * inked when its column lies before the bar's gap and the plane is in the bar's list, and 2-bit
 * charts step the level down by thirds of the height.
 */
#include "ColourBars.h"

#include <algorithm>

namespace inkora::samplegen {

CColourBars::CColourBars(const Geometry& geometry) : CTestChart(geometry) {
    const InkPlanes& k = geometry.inks;
    m_bars = {{k.cyan},           {k.magenta},        {k.yellow}, {k.black}, {k.magenta, k.yellow},
              {k.cyan, k.yellow}, {k.cyan, k.magenta}};
    for (unsigned p = 4; p < geometry.planes; ++p)
        m_bars.push_back({p});
}

std::uint32_t CColourBars::BarStart(std::size_t bar) const {
    // Boundaries are width * bar / count, computed in 64 bits. For width 330 and 7 bars, bar 1
    // starts at 47.
    return std::uint32_t(std::uint64_t(m_geometry.width) * bar / m_bars.size());
}

std::uint32_t CColourBars::BarInkEnd(std::size_t bar) const {
    const std::uint32_t start = BarStart(bar);
    const std::uint32_t end = BarStart(bar + 1);
    // The gap is an eighth of the bar, at least 1 column and never wider than the bar. A 47-column
    // bar gets a gap of 5 and inks 42 columns.
    const std::uint32_t gap = std::max<std::uint32_t>(1, (end - start) / 8);
    return end - std::min(gap, end - start);
}

unsigned CColourBars::Ink(unsigned plane, std::uint32_t x, std::uint32_t y) const {
    const std::size_t bar = std::size_t(std::uint64_t(x) * m_bars.size() / m_geometry.width);
    if (bar >= m_bars.size() || x >= BarInkEnd(bar))
        return 0;
    const auto& planes = m_bars[bar];
    if (std::find(planes.begin(), planes.end(), plane) == planes.end())
        return 0;
    if (m_geometry.maxLevel == 1)
        return 1;
    // At height 120, y=40 gives third 1 and level 2.
    const std::uint64_t third = std::uint64_t(y) * 3 / m_geometry.height; // 0 top, 2 bottom
    return unsigned(3 - third);
}

} // namespace inkora::samplegen
