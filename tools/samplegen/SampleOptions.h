#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inkora::samplegen {

// The sample generator's command line:
//   inkora-samplegen --chart bars|nozzle|text --bits 1|2 --planes 4|8 [--width W] [--height H]
//                    [--dpi X Y] [--ripcolor N] OUT
// Parse never exits: it returns the error text for main to print, so the tests share the parser.
class CSampleOptions {
public:
    enum class Chart { Bars, Nozzle, Text };

    static std::optional<CSampleOptions> Parse(const std::vector<std::string>& args, std::string& error);
    static std::string Usage();

    Chart chart = Chart::Bars;
    int bits = 1;   // bits per pixel: 1, or 2 (written with the 2-bit signature)
    int planes = 4; // 4 (CMYK) or 8 (CMYK, two further colours, two white planes)
    std::uint32_t width = 1440;
    std::uint32_t height = 480;
    std::int32_t xdpi = 360;
    std::int32_t ydpi = 360;
    int ripColor = 1; // the plane order of the work folder the file is meant for (RIPCOLOR)
    std::string output;
};

} // namespace inkora::samplegen
