/*
 * Parses the sample generator's arguments in one pass. Each option is first checked against a
 * fixed list and for a following value before that value is consumed, and numbers go through
 * from_chars with range limits. The single bare argument becomes the output. The first problem
 * ends parsing with its message, and the presence of the chart and the output is checked only
 * after every argument is read.
 */
#include "SampleOptions.h"

#include <charconv>

namespace inkora::samplegen {

namespace {

// Accepts only a complete decimal integer within [minimum, maximum]. "0x10", an empty string and
// values overflowing long long all fail, and out is left untouched on failure.
template <typename T>
bool ParseNumber(const std::string& text, long long minimum, long long maximum, T& out) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
        return false;
    out = static_cast<T>(value);
    return true;
}

} // namespace

std::string CSampleOptions::Usage() {
    return "usage: inkora-samplegen --chart bars|nozzle|text --bits 1|2 --planes 4|8 [--width W] [--height "
           "H]\n"
           "                        [--dpi X Y] [--ripcolor 0|1|2] OUT\n"
           "Writes a print file of a test chart: colour bars, a nozzle check pattern or text.\n"
           "Defaults: 1440 x 480 pixels at 360 x 360 dpi, plane order 1 (K C M Y).\n";
}

std::optional<CSampleOptions> CSampleOptions::Parse(const std::vector<std::string>& args,
                                                    std::string& error) {
    CSampleOptions o;
    bool chartGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and anything not starting with '-' fall through and are taken as the output
        // name.
        if (a.size() > 1 && a[0] == '-') {
            const bool known = a == "--chart" || a == "--bits" || a == "--planes" || a == "--width" ||
                               a == "--height" || a == "--ripcolor" || a == "--dpi";
            if (!known) {
                error = "unknown option " + a;
                return std::nullopt;
            }
            // This check keeps args[++i] below in range for every option that takes one value.
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
        }
        // The lambda advances i itself, consuming the value, and its error names the option and
        // the allowed range.
        const auto number = [&](auto& target, long long minimum, long long maximum) {
            if (ParseNumber(args[++i], minimum, maximum, target))
                return true;
            error = a + " takes a whole number from " + std::to_string(minimum) + " to " +
                    std::to_string(maximum);
            return false;
        };
        if (a == "--chart") {
            const std::string& v = args[++i];
            if (v == "bars")
                o.chart = Chart::Bars;
            else if (v == "nozzle")
                o.chart = Chart::Nozzle;
            else if (v == "text")
                o.chart = Chart::Text;
            else {
                error = "unknown chart '" + v + "' (bars, nozzle or text)";
                return std::nullopt;
            }
            chartGiven = true;
        } else if (a == "--bits" || a == "--planes") {
            const std::string& v = args[++i];
            const bool bits = a == "--bits";
            // Only the exact strings are accepted, so "01" or "2.0" are refused; the digit then
            // becomes a number through v[0] - '0'.
            if (bits ? (v != "1" && v != "2") : (v != "4" && v != "8")) {
                error = a + (bits ? " takes 1 or 2" : " takes 4 or 8") + ", not '" + v + "'";
                return std::nullopt;
            }
            (bits ? o.bits : o.planes) = v[0] - '0';
        } else if (a == "--dpi") {
            // --dpi needs a second value beyond the one checked above, so the bound is checked
            // again here.
            if (i + 2 >= args.size() || !ParseNumber(args[i + 1], 1, 100'000, o.xdpi) ||
                !ParseNumber(args[i + 2], 1, 100'000, o.ydpi)) {
                error = "--dpi takes two resolutions from 1 to 100000";
                return std::nullopt;
            }
            i += 2;
        } else if (a == "--width") {
            // Narrower lines would let readers, which derive bits per pixel from bytes per line and
            // width, see another pixel size than the one written.
            if (!number(o.width, 16, 1'000'000))
                return std::nullopt;
        } else if (a == "--height") {
            if (!number(o.height, 1, 1'000'000))
                return std::nullopt;
        } else if (a == "--ripcolor") {
            if (!number(o.ripColor, 0, 2))
                return std::nullopt;
        } else if (!o.output.empty()) {
            error = "only one output file may be given";
            return std::nullopt;
        } else {
            o.output = a;
        }
    }
    // A missing chart is reported before a missing output.
    if (!chartGiven) {
        error = "--chart is required";
        return std::nullopt;
    }
    if (o.output.empty()) {
        error = "no output file given";
        return std::nullopt;
    }
    return o;
}

} // namespace inkora::samplegen
