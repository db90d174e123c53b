/*
 * Create turns the parsed options into a chart geometry and builds the chosen chart. An unknown
 * RIPCOLOR falls back to the default plane order, and the colour bars are built when the chart is
 * Bars.
 */
#include "TestChart.h"

#include "ColourBars.h"
#include "NozzleCheck.h"
#include "TextChart.h"

namespace inkora::samplegen {

std::unique_ptr<CTestChart> CTestChart::Create(const CSampleOptions& options) {
    Geometry g;
    g.width = options.width;
    g.height = options.height;
    g.planes = unsigned(options.planes);
    // 2 bits allow levels 0 to 3, and 1 bit allows 0 or 1.
    g.maxLevel = options.bits == 2 ? 3u : 1u;
    g.inks = InkPlanes::ForRipColor(options.ripColor)
                 .value_or(*InkPlanes::ForRipColor(InkPlanes::kDefaultRipColor));
    switch (options.chart) {
    case CSampleOptions::Chart::Nozzle:
        return std::make_unique<CNozzleCheck>(g);
    case CSampleOptions::Chart::Text:
        return std::make_unique<CTextChart>(g, CTextChart::DescribeSample(options, g.inks));
    case CSampleOptions::Chart::Bars:
        break;
    }
    return std::make_unique<CColourBars>(g);
}

} // namespace inkora::samplegen
