#pragma once

#include "TextEncoding.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

// One settings file held as its lines, so that a change rewrites a single line and keeps everything else
// (comments, order, unknown keys, line endings, encoding) as it was. Section and key names match without
// regard to ASCII case and to blanks around them; the first matching section and key win.
// Pure value type: no file access, no locking (CIniFile does both).
class CIniDocument {
public:
    CIniDocument() = default;
    static CIniDocument Parse(std::string_view fileBytes);

    // The value of section/key with blanks around it removed, and one pair of matching surrounding quotes
    // removed; nullopt when the section or the key is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // Sets section/key to value, adding the section or the key as needed. Returns false when the
    // stored value already reads back as value, so an unchanged file need not be rewritten.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    // Removes section/key (the first entry of that name). Returns false when there was none.
    bool Remove(std::string_view section, std::string_view key);

    // True when Set(section, key, value) would change nothing.
    bool Stores(std::string_view section, std::string_view key, std::string_view value) const;

    std::string Serialize() const;

private:
    struct Line {
        std::string text;
        enum class Kind { Other, Section, Entry } kind = Kind::Other;
        std::string name;  // section or key name, trimmed
        std::string value; // entry value, trimmed
    };
    static Line Classify(std::string text);
    // Index of the first entry named key within the first section named section.
    std::optional<std::size_t> FindEntry(std::string_view section, std::string_view key) const;
    // Index range of the first section named section: [header, end); nullopt when missing.
    std::optional<std::pair<std::size_t, std::size_t>> FindSection(std::string_view section) const;

    std::vector<Line> m_lines;
    std::string m_eol = "\n";
    bool m_finalEol = true;
    TextEncoding m_encoding = TextEncoding::Utf8;
};

} // namespace inkora
