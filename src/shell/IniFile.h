#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace inkora {

class CIniDocument;

// Reads and writes settings files with the classic private-profile semantics: a missing file, section or key
// gives the default; a write creates what is missing and keeps every other line. Every call sees the file
// as it is on disk now (a change by another program shows at the next read), yet repeated reads of an
// unchanged file do not parse it again: parsed files are kept only while their size, times and inode are
// unchanged. A write replaces the file atomically (temporary file, then rename) and is skipped when the
// value is already stored. Safe to call from any thread; writes within this process are serialised.
class CIniFile {
public:
    // Values are delivered as at most this many UTF-16 code units, like a 255-character wide buffer.
    static constexpr std::size_t kMaxValueUnits = 254;

    // The decimal number at the start of the value, with an optional sign; default when the file, the
    // section or the key is missing or the value is empty; 0 when the value does not start with a number.
    static int ReadInt(const std::string& path, std::string_view section, std::string_view key, int def);
    static std::string ReadString(const std::string& path, std::string_view section, std::string_view key,
                                  std::string_view def = {});

    // The file as it is now, parsed; null when it is missing or unreadable. While the file stays unchanged
    // every call returns the same object for the price of a stat, so a caller that reads several keys per
    // look, or repeats work only when the file changed, compares pointers. The overloads below read a look
    // exactly as the path-taking ones read the file at that moment (null: every key missing).
    static std::shared_ptr<const CIniDocument> Current(const std::string& path);
    static int ReadInt(const CIniDocument* doc, std::string_view section, std::string_view key, int def);
    static std::string ReadString(const CIniDocument* doc, std::string_view section, std::string_view key,
                                  std::string_view def = {});

    // False when the file cannot be written; the old file is then left as it was.
    static bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                            std::string_view value);
    static bool WriteInt(const std::string& path, std::string_view section, std::string_view key, int value);
    // Sets several keys of one section, and removes the keys named in removing, in one replacement of the
    // file: a reader, or a crash, sees all of them changed or none.
    using KeyValue = std::pair<std::string_view, std::string_view>;
    static bool WriteStrings(const std::string& path, std::string_view section,
                             std::initializer_list<KeyValue> values,
                             std::initializer_list<std::string_view> removing = {});

    // The leading decimal number of text as a profile reader takes it (wrapping at 32 bits like the
    // platform's unsigned result, so "%d"-written negatives read back unchanged).
    static int ParseLeadingInt(std::string_view text);
};

} // namespace inkora
