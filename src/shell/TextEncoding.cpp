/*
 * Converts between file bytes and UTF-8 text. Detect chooses the encoding from a byte-order mark.
 * Decode skips that mark and rebuilds the text one code point at a time, and Encode adds the mark
 * and, for UTF-16LE, writes each code point as 16-bit units. NextCodePoint is the single UTF-8
 * reader behind Decode, the UTF-16 branch of Encode and TruncateUtf16Units, so invalid input
 * becomes U+FFFD on those paths.
 */
#include "TextEncoding.h"

#include <cstdint>

namespace inkora {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i], advancing i; invalid or overlong sequences yield U+FFFD and consume
// one byte, so decoding always makes progress.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // The lead byte gives the number of continuation bytes, its payload bits and the smallest code
    // point that length may carry: 0xC3 gives one extra byte, payload 0x03, minimum 0x80.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // The last byte needed, s[i + extra], must exist; a sequence cut short by the end of s yields
    // U+FFFD.
    if (i + extra >= s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values beyond Unicode
    // and surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

void AppendUtf16Le(std::string& out, char32_t cp) {
    auto unit = [&out](std::uint16_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    if (cp < 0x10000) {
        unit(static_cast<std::uint16_t>(cp));
    } else {
        // Example: U+1F600 minus 0x10000 is 0xF600, which gives the high unit 0xD83D and the low
        // unit 0xDE00.
        cp -= 0x10000;
        unit(static_cast<std::uint16_t>(0xD800 | (cp >> 10)));
        unit(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
    }
}

std::string DecodeUtf16Le(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // An odd trailing byte is dropped, because units counts only whole pairs.
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&bytes](std::size_t k) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                          (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint16_t u = unitAt(k);
        // A high surrogate is paired only with an immediately following low surrogate; otherwise
        // it becomes U+FFFD, like a lone low surrogate, and the next unit is read on its own.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const std::uint16_t low = unitAt(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                CTextEncoding::AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        CTextEncoding::AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

} // namespace

TextEncoding CTextEncoding::Detect(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return TextEncoding::Utf16LeBom;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return TextEncoding::Utf8Bom;
    return TextEncoding::Utf8;
}

std::string CTextEncoding::Decode(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf16LeBom:
        // bytes must begin with the two mark bytes, as Detect found them, since they are skipped
        // here unchecked.
        return DecodeUtf16Le(bytes.substr(2));
    case TextEncoding::Utf8Bom:
        bytes.remove_prefix(3);
        break;
    case TextEncoding::Utf8:
        break;
    }
    std::string out;
    out.reserve(bytes.size());
    // Plain UTF-8 still goes through NextCodePoint, so invalid sequences are replaced rather than
    // copied.
    for (std::size_t i = 0; i < bytes.size();)
        CTextEncoding::AppendUtf8(out, NextCodePoint(bytes, i));
    return out;
}

std::string CTextEncoding::Encode(std::string_view utf8, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        // UTF-8 output copies the text as given, without validation; only UTF-16 output reads it
        // code point by code point.
        return std::string(utf8);
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + std::string(utf8);
    case TextEncoding::Utf16LeBom:
        break;
    }
    std::string out = "\xFF\xFE";
    out.reserve(2 + utf8.size() * 2);
    for (std::size_t i = 0; i < utf8.size();)
        AppendUtf16Le(out, NextCodePoint(utf8, i));
    return out;
}

void CTextEncoding::AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string CTextEncoding::TruncateUtf16Units(std::string_view utf8, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t next = i;
        const char32_t cp = NextCodePoint(utf8, next);
        // A code point above U+FFFF needs two units, so with maxUnits 2, "a" followed by U+1F600
        // keeps only "a" rather than half of the pair.
        const std::size_t width = cp >= 0x10000 ? 2 : 1;
        if (units + width > maxUnits)
            break;
        units += width;
        i = next;
    }
    // An invalid byte counts as one unit (U+FFFD) but is kept as its original byte, because the
    // prefix is cut from the input.
    return std::string(utf8.substr(0, i));
}

} // namespace inkora
