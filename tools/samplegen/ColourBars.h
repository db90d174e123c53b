#pragma once

#include "TestChart.h"

#include <vector>

namespace inkora::samplegen {

// Vertical colour bars side by side: cyan, magenta, yellow, black, then red (magenta + yellow), green
// (cyan + yellow) and blue (cyan + magenta), then one bar for each plane beyond the four CMYK planes. A
// narrow white gap follows each bar. In 2-bit files the top, middle and bottom thirds of every bar use
// the large, medium and small drop (levels 3, 2 and 1).
class CColourBars : public CTestChart {
public:
    explicit CColourBars(const Geometry& geometry);

    unsigned Ink(unsigned plane, std::uint32_t x, std::uint32_t y) const override;

    // Which planes bar i inks, in bar order; and the columns [first, end) of its ink.
    const std::vector<std::vector<unsigned>>& Bars() const { return m_bars; }
    std::uint32_t BarStart(std::size_t bar) const;
    std::uint32_t BarInkEnd(std::size_t bar) const;

private:
    std::vector<std::vector<unsigned>> m_bars;
};

} // namespace inkora::samplegen
