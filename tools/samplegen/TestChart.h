#pragma once

#include "SampleOptions.h"
#include "engine/InkPlanes.h"

#include <cstdint>
#include <memory>

namespace inkora::samplegen {

// A test chart: the ink level of every pixel of every plane, computed on demand so that a print file of
// any size is written one line at a time. Levels run from 0 (no ink) to MaxLevel() (1 for 1-bit files, 3
// for 2-bit files). Colours are placed through the plane order the file is meant for, so the chart shows
// the intended colours in the preview and in the printer's proof. Read-only after construction.
class CTestChart {
public:
    struct Geometry {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        unsigned planes = 4;
        unsigned maxLevel = 1;
        InkPlanes inks;
    };

    explicit CTestChart(const Geometry& geometry) : m_geometry(geometry) {}
    virtual ~CTestChart() = default;

    // The chart the options ask for.
    static std::unique_ptr<CTestChart> Create(const CSampleOptions& options);

    virtual unsigned Ink(unsigned plane, std::uint32_t x, std::uint32_t y) const = 0;

    const Geometry& Shape() const { return m_geometry; }

protected:
    Geometry m_geometry;
};

} // namespace inkora::samplegen
