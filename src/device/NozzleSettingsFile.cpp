/*
 * Reads and writes the dialog's two Align files as whitespace-separated numbers. ParseLeading,
 * built on std::from_chars, is the one number reader: LeadingNumber takes whatever number a text
 * starts with, and Number requires the whole text to be one. LoadTempVol and LoadCurve fill their
 * tables token by token and stop at the first token that does not parse, recording how many they
 * read. SaveTempVol formats the field texts and colours and hands the content to a
 * CReplacementFile.
 */
#include "device/NozzleSettingsFile.h"

#include "shell/ReplacementFile.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace inkora {

namespace {

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The number at the start of text (after blanks): its value and where it ends; none without one.
std::optional<std::pair<double, const char*>> ParseLeading(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && IsBlank(*p))
        ++p;
    bool negative = false;
    // from_chars takes no '+', so the sign is consumed here and applied at the end.
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // A second sign, as in "+-1", is refused rather than passed on to from_chars.
    if (p == end || *p == '+' || *p == '-')
        return std::nullopt;
    double value = 0;
    // The general format takes fixed and exponent notation and stops at the first other character:
    // "12.5V" gives 12.5 with ptr at 'V'.
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return std::nullopt;
    // Out of range: from_chars leaves value alone; strtod would give infinity or zero, neither useful here.
    // "inf" and "nan" are no values a print head can take.
    if (result.ec == std::errc::result_out_of_range || !std::isfinite(value))
        return std::nullopt;
    return std::make_pair(negative ? -value : value, result.ptr);
}

// The whitespace-separated tokens of a file; empty when it cannot be opened.
std::optional<std::vector<std::string>> Tokens(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::string> tokens;
    // operator>> splits on any whitespace, so line breaks and spaces count the same.
    for (std::string token; in >> token;)
        tokens.push_back(token);
    return tokens;
}

std::optional<int> Integer(const std::string& token) {
    int value = 0;
    const char* begin = token.data() + (token.starts_with('+') ? 1 : 0);
    const auto result = std::from_chars(begin, token.data() + token.size(), value);
    // The whole token must be the integer: "3x" and values outside the int range are refused.
    if (result.ec != std::errc() || result.ptr != token.data() + token.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string CNozzleSettingsFile::TempVolPath(const std::string& workDir) {
    return (std::filesystem::path(workDir) / "Align" / "TempVol.txt").string();
}

std::string CNozzleSettingsFile::CurvePath(const std::string& workDir) {
    return (std::filesystem::path(workDir) / "Align" / "default.txt").string();
}

CNozzleSettingsFile::TempVol CNozzleSettingsFile::LoadTempVol(const std::string& path) {
    TempVol state;
    const auto tokens = Tokens(path);
    if (!tokens)
        return state;
    // A file that opens but is empty counts as found, with numbersRead 0.
    state.found = true;
    for (const std::string& token : *tokens) {
        const int k = state.numbersRead;
        if (k >= kTempVolNumbers)
            break;
        if (k < kHeadGroups * kGroupFields) {
            const std::optional<float> value = Number(token);
            if (!value)
                break;
            // Tokens 0 to 55 fill the fields in order: token 9 goes to group index 1, field 2.
            state.values[k / kGroupFields][k % kGroupFields] = *value;
        } else {
            const std::optional<int> colour = Integer(token);
            if (!colour)
                break;
            // An index outside the four colours leaves the group without one.
            state.colours[k - kHeadGroups * kGroupFields] = *colour >= 0 && *colour <= 3 ? *colour : -1;
        }
        ++state.numbersRead;
    }
    return state;
}

bool CNozzleSettingsFile::SaveTempVol(const std::string& path, const FieldTexts& texts,
                                      const GroupColours& colours, std::string& error) {
    std::string content;
    for (const auto& group : texts)
        for (const std::string& text : group)
            content += Format(LeadingNumber(text)) + ' ';
    for (const int colour : colours)
        content += std::to_string(colour) + ' ';
    std::error_code ec;
    // A failure here is left to file.Open, whose error is then reported.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    CReplacementFile file;
    if (file.Open(path) && file.Write(content.data(), content.size()) && file.Commit())
        return true;
    error = file.Error();
    return false;
}

CNozzleSettingsFile::Curve CNozzleSettingsFile::LoadCurve(const std::string& path) {
    Curve curve;
    const auto tokens = Tokens(path);
    if (!tokens)
        return curve;
    curve.found = true;
    for (const std::string& token : *tokens) {
        // Tokens after the 84th are ignored; Complete tells whether all 84 were there.
        if (curve.numbersRead == kCurveValues)
            break;
        const std::optional<float> value = Number(token);
        if (!value)
            break;
        curve.values[curve.numbersRead++] = *value;
    }
    return curve;
}

std::string CNozzleSettingsFile::Show(float value) {
    char buf[64];
    const auto result =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 1);
    return std::string(buf, result.ptr);
}

double CNozzleSettingsFile::LeadingNumber(std::string_view text) {
    const auto parsed = ParseLeading(text);
    return parsed ? parsed->first : 0.0;
}

std::optional<float> CNozzleSettingsFile::Number(std::string_view text) {
    const auto parsed = ParseLeading(text);
    if (!parsed)
        return std::nullopt;
    // Only blanks may follow the number: "12 " passes and "12a" does not.
    for (const char* p = parsed->second; p != text.data() + text.size(); ++p)
        if (!IsBlank(*p))
            return std::nullopt;
    return static_cast<float>(parsed->first);
}

std::string CNozzleSettingsFile::Format(double value) {
    char buf[64];
    // Uses six significant digits as %g does: 12.5 gives "12.5" and 1234567 gives "1.23457e+06".
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, result.ptr);
}

} // namespace inkora
