#include "NozzleCheck.h"

#include <algorithm>

namespace inkora::samplegen {

CNozzleCheck::CNozzleCheck(const Geometry& geometry)
    : CTestChart(geometry),
      m_band(std::max<std::uint32_t>(1, geometry.height / std::max(1u, geometry.planes))),
      // The staircase and its rule fill the top seven eighths of the band.
      m_dash(std::max<std::uint32_t>(1, (m_band - m_band / 8) / (kSteps + 1))) {}

unsigned CNozzleCheck::Ink(unsigned plane, std::uint32_t x, std::uint32_t y) const {
    if (y / m_band != plane)
        return 0;
    const std::uint32_t row = y % m_band;
    const std::uint32_t step = row / m_dash;
    if (step < kSteps)
        return x % kSteps == step ? m_geometry.maxLevel : 0;
    return step == kSteps ? m_geometry.maxLevel : 0; // the rule, one dash length thick
}

} // namespace inkora::samplegen
