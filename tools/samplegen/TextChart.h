#pragma once

#include "TestChart.h"

#include <string>
#include <vector>

namespace inkora::samplegen {

// Lines of text in the built-in bitmap font, each in the ink of one plane, magnified by the largest whole
// factor that fits them all into the image (at least 1; what does not fit is cut off at the edges).
class CTextChart : public CTestChart {
public:
    struct Line {
        std::string text;
        unsigned plane = 0;
    };

    CTextChart(const Geometry& geometry, std::vector<Line> lines);

    // The sample's own description: title, format and size in black, then the name of each ink in its ink
    // and a label for every further plane in that plane.
    static std::vector<Line> DescribeSample(const CSampleOptions& options, const InkPlanes& inks);

    unsigned Ink(unsigned plane, std::uint32_t x, std::uint32_t y) const override;

    std::uint32_t Magnification() const { return m_scale; }
    std::uint32_t Left() const { return m_left; }
    std::uint32_t Top() const { return m_top; }

private:
    std::vector<Line> m_lines;
    std::uint32_t m_scale = 1;
    std::uint32_t m_left = 0; // where the first character starts
    std::uint32_t m_top = 0;
};

} // namespace inkora::samplegen
