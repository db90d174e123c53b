#pragma once

#include "TestChart.h"

namespace inkora::samplegen {

// The nozzle check pattern: one band per plane, top to bottom in plane order. In its band a plane prints
// a staircase of short dashes, column x in step x mod kSteps, so every column (every nozzle along the
// line) fires exactly once and a missing one leaves a visible hole; a solid rule under the staircase
// shows the plane's alignment. The bottom eighth of each band stays white. Levels are the largest drop.
class CNozzleCheck : public CTestChart {
public:
    static constexpr std::uint32_t kSteps = 8;

    explicit CNozzleCheck(const Geometry& geometry);

    unsigned Ink(unsigned plane, std::uint32_t x, std::uint32_t y) const override;

    std::uint32_t BandHeight() const { return m_band; }
    std::uint32_t DashLength() const { return m_dash; }

private:
    std::uint32_t m_band; // lines per plane
    std::uint32_t m_dash; // lines per staircase step
};

} // namespace inkora::samplegen
