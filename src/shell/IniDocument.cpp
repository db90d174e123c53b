/*
 * Holds a settings file as a vector of classified lines, so that an edit touches one line and
 * Serialize reproduces the rest. Parse detects and decodes the encoding, takes the line ending
 * from the first line break and notes whether the text ends with one. Classify tags each line as a
 * section header, an entry or other text, and stores its trimmed name and value. FindSection and
 * FindEntry locate the first matching section and key by trimmed, case-insensitive names. Find,
 * Stores, Set and Remove build on them, and Serialize rejoins the lines and encodes them again.
 */
#include "IniDocument.h"

#include <algorithm>

namespace inkora {

namespace {

std::string_view Trim(std::string_view s) {
    // Carriage return counts as a blank, so a stray \r inside a line is trimmed like a space.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool NamesEqual(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only ASCII letters are folded to lower case; every other byte, UTF-8 included,
               // must match exactly.
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string Unquote(std::string_view v) {
    // Quotes are removed only when the same quote character stands at both ends. A value with a
    // single quote at the start and a double quote at the end stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// A value is one line: line breaks inside it would split the file's structure.
std::string OneLine(std::string_view value) {
    std::string out(value);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

} // namespace

CIniDocument::Line CIniDocument::Classify(std::string text) {
    Line line;
    const std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        line.kind = Line::Kind::Section;
        const auto close = t.find(']');
        // A header without a closing bracket takes the rest of the line as its name. Text after
        // the bracket is not part of the name: "[ Print ] x" names Print.
        line.name = std::string(Trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
    } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
        line.kind = Line::Kind::Entry;
        const auto eq = t.find('=');
        line.name = std::string(Trim(t.substr(0, eq)));
        // A line without = is still an entry, with an empty value.
        line.value = eq == std::string_view::npos ? std::string() : std::string(Trim(t.substr(eq + 1)));
    }
    line.text = std::move(text);
    return line;
}

CIniDocument CIniDocument::Parse(std::string_view fileBytes) {
    CIniDocument doc;
    doc.m_encoding = CTextEncoding::Detect(fileBytes);
    const std::string text = CTextEncoding::Decode(fileBytes, doc.m_encoding);
    const auto firstBreak = text.find('\n');
    // Only the first line break decides the ending: if the first line ends in \r\n, the whole file
    // is written back with \r\n.
    doc.m_eol =
        (firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') ? "\r\n" : "\n";
    // An empty file counts as ending in a line break.
    doc.m_finalEol = text.empty() || text.back() == '\n';
    std::size_t start = 0;
    // A text ending in \n yields no empty last line here; m_finalEol puts that break back on
    // output.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string lineText = text.substr(start, end - start);
        // The \r of a \r\n ending is dropped here and comes back through m_eol in Serialize.
        if (!lineText.empty() && lineText.back() == '\r')
            lineText.pop_back();
        doc.m_lines.push_back(Classify(std::move(lineText)));
        start = end + 1;
    }
    return doc;
}

std::optional<std::pair<std::size_t, std::size_t>> CIniDocument::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Line::Kind::Section || !NamesEqual(m_lines[i].name, section))
            continue;
        std::size_t end = i + 1;
        // A section runs until the next header of any name. A later header with the same name
        // starts a separate section that lookups never reach.
        while (end < m_lines.size() && m_lines[end].kind != Line::Kind::Section)
            ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

std::optional<std::size_t> CIniDocument::FindEntry(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    if (!range)
        return std::nullopt;
    for (std::size_t i = range->first + 1; i < range->second; ++i) {
        if (m_lines[i].kind == Line::Kind::Entry && NamesEqual(m_lines[i].name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> CIniDocument::Find(std::string_view section, std::string_view key) const {
    const auto entry = FindEntry(section, key);
    return entry ? std::optional<std::string>(Unquote(m_lines[*entry].value)) : std::nullopt;
}

bool CIniDocument::Stores(std::string_view section, std::string_view key, std::string_view value) const {
    const auto entry = FindEntry(section, key);
    // Compares the value as Set would store it, with line breaks made spaces and blanks trimmed.
    // Quotes are not removed, so a stored "x" in quotes does not count as storing x.
    return entry && m_lines[*entry].value == Trim(OneLine(value));
}

bool CIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string cleanValue = OneLine(value);
    if (const auto entry = FindEntry(section, key)) {
        Line& line = m_lines[*entry];
        if (line.value == Trim(cleanValue))
            return false;
        // Keeps the old line's indent and key spelling. Trailing blanks of the new value stay in
        // the text but not in line.value.
        const std::string indent = line.text.substr(0, line.text.find_first_not_of(" \t"));
        line = Classify(indent + line.name + "=" + cleanValue);
        return true;
    }
    const std::string newEntry = std::string(Trim(OneLine(key))) + "=" + cleanValue;
    const auto range = FindSection(section);
    if (!range) {
        // A new section at the end of the file is set off by one blank line unless the last line
        // is already blank.
        if (!m_lines.empty() && !Trim(m_lines.back().text).empty())
            m_lines.push_back(Classify(""));
        m_lines.push_back(Classify("[" + std::string(Trim(OneLine(section))) + "]"));
        m_lines.push_back(Classify(newEntry));
        // The new last line gets a line break even when the old file ended without one.
        m_finalEol = true;
        return true;
    }
    // After the section's last entry, so blank lines and comments that close the section stay below it.
    std::size_t insertAt = range->first + 1;
    // With no entries in the section, the key goes right below the header.
    for (std::size_t i = range->first + 1; i < range->second; ++i) {
        if (m_lines[i].kind == Line::Kind::Entry)
            insertAt = i + 1;
    }
    // An entry appended as the file's last line is given a trailing break, as a new section's
    // entry is.
    if (insertAt == m_lines.size())
        m_finalEol = true;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), Classify(newEntry));
    return true;
}

bool CIniDocument::Remove(std::string_view section, std::string_view key) {
    const auto entry = FindEntry(section, key);
    if (!entry)
        return false;
    // Only the entry's line is erased; a section left empty keeps its header.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*entry));
    return true;
}

std::string CIniDocument::Serialize() const {
    std::string text;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        text += m_lines[i].text;
        // Lines are joined with m_eol; the last line gets one only when m_finalEol holds.
        if (i + 1 < m_lines.size() || m_finalEol)
            text += m_eol;
    }
    return CTextEncoding::Encode(text, m_encoding);
}

} // namespace inkora
