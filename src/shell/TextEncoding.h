#pragma once

#include <string>
#include <string_view>

namespace inkora {

// The encodings a settings or language file may arrive in. Files written on Windows are often UTF-16LE
// with a byte-order mark; files made here are UTF-8. Inside the program every text is UTF-8.
enum class TextEncoding { Utf8, Utf8Bom, Utf16LeBom };

// Converts between file bytes and UTF-8 text. Malformed input never throws: an invalid UTF-8 byte or an
// unpaired surrogate becomes U+FFFD, so a damaged file still yields every readable line.
class CTextEncoding {
public:
    static TextEncoding Detect(std::string_view bytes);
    static std::string Decode(std::string_view bytes, TextEncoding encoding);
    static std::string Encode(std::string_view utf8, TextEncoding encoding);

    // The longest prefix of utf8 that holds at most maxUnits UTF-16 code units, never splitting a character.
    // Windows profile buffers count wide characters, so this is how a 254-character limit is applied.
    static std::string TruncateUtf16Units(std::string_view utf8, std::size_t maxUnits);

    // Appends cp (at most U+10FFFF) as one to four UTF-8 bytes.
    static void AppendUtf8(std::string& out, char32_t cp);
};

} // namespace inkora
