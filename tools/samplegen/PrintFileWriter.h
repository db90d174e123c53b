#pragma once

#include "engine/RipHeader.h"

#include <cstdint>
#include <functional>
#include <string>

namespace inkora::samplegen {

class CTestChart;

// Writes a test chart as a print file: the 48-byte header, then each line's planes in plane order, every
// pixel packed at the chart's bit depth from the least significant bit of its byte. One line is held in
// memory. The file replaces the target in one step (CReplacementFile): a reader never sees half a file and a
// failure leaves the target as it was.
class CPrintFileWriter {
public:
    // Called after each line with the lines written so far.
    using Progress = std::function<void(std::uint32_t linesDone, std::uint32_t height)>;

    // The header of the chart's file: 2-bit charts carry the 2-bit signature; color and bit as written.
    static RipHeader HeaderFor(const CTestChart& chart, std::int32_t xdpi, std::int32_t ydpi);

    // False with the reason in error when the file cannot be written.
    static bool Write(const CTestChart& chart, const RipHeader& header, const std::string& path,
                      std::string& error, const Progress& progress = {});
};

} // namespace inkora::samplegen
