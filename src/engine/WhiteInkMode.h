#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace inkora {

class CIniDocument;

// The white-ink mode's action before each raster line, from "nWhiteMode" and "Count" in section "UV" of the
// parameter file: modes 0 and 2 store Count 0, mode 3 stores Count 1, mode 1 prints the colour planes
// (0 to 5) while Count is 0 and the white planes (6 and 7) while it is 1, storing Count back.
//
// A change by another program takes effect at the first line that begins kLookInterval or more after it.
// So where lines take at least kLookInterval each (up to 10,000 lines a second, more than printers feed),
// every line looks at the file and follows a change at the next line. A look costs a stat while the file
// is unchanged; an answer that needed no write is repeated without a look for lines that begin within
// kLookInterval of its look, because a stat costs more than handing a narrow line to the driver.
// One instance per job, on its printing thread.
class CWhiteInkMode {
public:
    static constexpr const char* kSection = "UV";
    static constexpr int kDefaultMode = 4; // what an absent "nWhiteMode" reads as
    static constexpr std::chrono::microseconds kLookInterval{100};

    // Planes [first, end) of the next line are to be left blank; first == end for none.
    struct Planes {
        std::uint64_t first = 0;
        std::uint64_t end = 0;
    };

    explicit CWhiteInkMode(std::string parameterFile);
    ~CWhiteInkMode();

    Planes BeforeLine();

private:
    // Applies the mode of doc; true when the file already stored what the mode writes (or nothing is
    // written), so the answer holds for as long as the file stays unchanged.
    bool Apply(const CIniDocument* doc, Planes& planes);
    bool Store(const CIniDocument* doc, const char* count);

    std::string m_parameterFile;
    std::shared_ptr<const CIniDocument> m_settled;    // the look whose answer m_planes is
    std::chrono::steady_clock::time_point m_lookedAt; // when that look began
    Planes m_planes;
};

} // namespace inkora
