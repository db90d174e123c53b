/*
 * Draws lines of text as a chart. The constructor picks the largest whole magnification of the
 * bitmap font that fits every line plus margins. Ink maps each image pixel back to one font pixel
 * of one character, lit only on its line's plane. DescribeSample builds the lines that describe
 * the sample's own options.
 */
#include "TextChart.h"

#include "BitmapFont.h"

#include <algorithm>

namespace inkora::samplegen {

CTextChart::CTextChart(const Geometry& geometry, std::vector<Line> lines)
    : CTestChart(geometry), m_lines(std::move(lines)) {
    std::size_t columns = 0;
    for (const Line& line : m_lines)
        columns = std::max(columns, line.text.size());
    // One character cell of margin on the left and right, half a line above and below.
    const std::uint64_t across = std::uint64_t(columns + 2) * CBitmapFont::kAdvance;
    const std::uint64_t down = std::uint64_t(m_lines.size() + 1) * CBitmapFont::kLineAdvance;
    // At least 1, so Ink never divides by zero and oversized text is clipped. Example: width 1000
    // over across 100 gives 10, height 300 over down 60 gives 5, so the scale is 5.
    m_scale =
        std::uint32_t(std::max<std::uint64_t>(1, std::min(geometry.width / across, geometry.height / down)));
    m_left = m_scale * CBitmapFont::kAdvance;
    m_top = m_scale * CBitmapFont::kLineAdvance / 2;
}

std::vector<CTextChart::Line> CTextChart::DescribeSample(const CSampleOptions& o, const InkPlanes& inks) {
    const char* chart = o.chart == CSampleOptions::Chart::Bars     ? "COLOUR BARS"
                        : o.chart == CSampleOptions::Chart::Nozzle ? "NOZZLE CHECK"
                                                                   : "TEXT";
    std::vector<Line> lines = {
        {"INKORA TEST PRINT", inks.black},
        {std::string(chart) + " " + std::to_string(o.bits) + "-BIT " + std::to_string(o.planes) + " PLANES",
         inks.black},
        {std::to_string(o.width) + " X " + std::to_string(o.height) + " PIXELS " + std::to_string(o.xdpi) +
             " X " + std::to_string(o.ydpi) + " DPI",
         inks.black},
        {"CYAN", inks.cyan},
        {"MAGENTA", inks.magenta},
        {"YELLOW", inks.yellow},
        {"BLACK", inks.black},
    };
    // Planes past the four named inks get a numbered label, and from plane 6 on it is marked
    // white.
    for (unsigned p = 4; p < unsigned(o.planes); ++p)
        lines.push_back({"PLANE " + std::to_string(p) + (p >= 6 ? " (WHITE)" : ""), p});
    return lines;
}

unsigned CTextChart::Ink(unsigned plane, std::uint32_t x, std::uint32_t y) const {
    // Pixels in the left or top margin are blank.
    if (x < m_left || y < m_top)
        return 0;
    const std::uint32_t gx = (x - m_left) / m_scale; // in font pixels
    const std::uint32_t gy = (y - m_top) / m_scale;
    const std::size_t index = gy / CBitmapFont::kLineAdvance;
    // A line lights only its own plane, so each line prints in exactly one ink.
    if (index >= m_lines.size() || m_lines[index].plane != plane)
        return 0;
    const std::string& text = m_lines[index].text;
    const std::size_t column = gx / CBitmapFont::kAdvance;
    if (column >= text.size())
        return 0;
    // The remainders locate the pixel inside its character cell.
    return CBitmapFont::Pixel(text[column], int(gx % CBitmapFont::kAdvance),
                              int(gy % CBitmapFont::kLineAdvance))
               ? m_geometry.maxLevel
               : 0;
}

} // namespace inkora::samplegen
