#include "shell/ConsoleField.h"

namespace inkora {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Lowercase digits, high nibble first: 0x1B gives "\x1b".
void AppendEscape(std::string& out, const char* prefix, unsigned char value) {
    out += prefix;
    out += kHex[value >> 4];
    out += kHex[value & 0x0F];
}

// The length of the valid UTF-8 sequence of two or more bytes at text[i], and its code point; 0 when the
// bytes there are not one (a stray continuation byte, a truncated or overlong sequence, a surrogate or a
// code point beyond U+10FFFF).
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 could only start an overlong two-byte form, and leads from 0xF5 up would go
    // beyond U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // Checks that the whole sequence is present before any continuation byte is read.
    if (text.size() - i < length)
        return 0;
    // The lead's payload bits: for C3 A9, 0xC3 & 0x1F = 0x03 and 0xA9 & 0x3F = 0x29, so cp = 0x03
    // << 6 | 0x29 = 0xE9.
    cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    // min catches overlong three- and four-byte forms; for example, E0 80 80 decodes to 0, which
    // is below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

std::string Escape(std::string_view text, bool keepLineFeeds) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            char32_t cp = 0;
            const std::size_t length = Utf8Sequence(text, i, cp);
            if (length == 0) {
                // Only the bad byte is escaped, and scanning resumes at the next byte, so valid
                // characters after it survive.
                AppendEscape(out, "\\x", c);
                ++i;
            } else {
                if (cp <= 0x9F)
                    AppendEscape(out, "\\u00", static_cast<unsigned char>(cp));
                else
                    out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += keepLineFeeds ? "\n" : "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                AppendEscape(out, "\\x", c);
            else
                out += char(c);
        }
        ++i;
    }
    return out;
}

// The value of two hexadecimal digits at field[i]; -1 when they are not there.
int HexPair(std::string_view field, std::size_t i) {
    const auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    // The test avoids unsigned underflow of size - 2; in a three-character field, i may only be 0
    // or 1.
    if (field.size() < 2 || i > field.size() - 2)
        return -1;
    const int high = digit(field[i]);
    const int low = digit(field[i + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

} // namespace

std::string ConsoleField(std::string_view text) {
    return Escape(text, false);
}

std::string ConsoleText(std::string_view text) {
    return Escape(text, true);
}

std::optional<std::string> ReadConsoleField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // ConsoleField never writes a raw tab, LF or CR, so text from ConsoleText, which keeps
        // line feeds, is rejected here.
        if (c == '\t' || c == '\n' || c == '\r')
            return std::nullopt;
        if (c != '\\') {
            text += c;
            continue;
        }
        // A lone backslash at the end is an incomplete escape.
        if (++i == field.size())
            return std::nullopt;
        switch (field[i]) {
        case '\\':
            text += '\\';
            break;
        case 't':
            text += '\t';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 'x': {
            const int value = HexPair(field, i + 1);
            if (value < 0)
                return std::nullopt;
            // Any byte can come back this way, including the invalid UTF-8 bytes that Escape wrote
            // as \xhh.
            text += char(value);
            i += 2;
            break;
        }
        case 'u': {
            // Only the C1 controls are written this way: \u0080 to \u009f, two bytes of UTF-8.
            const int value = field.substr(i + 1, 2) == "00" ? HexPair(field, i + 3) : -1;
            if (value < 0x80 || value > 0x9F)
                return std::nullopt;
            text += char(0xC2);
            text += char(value);
            // Skips "00hh"; the loop's ++i then moves past the last digit.
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return text;
}

} // namespace inkora
