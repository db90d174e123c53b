#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace inkora {

// Looks up the operator's texts in the current language file. The language is named by LAN/Language in
// <program folder>/Language/Language.ini; its file is Language/<name>.ini. Nothing is cached: every lookup
// reads both files, so an edited file shows at the next lookup. Stateless apart from the program folder;
// callable from any thread.
class CLanguageText {
public:
    explicit CLanguageText(std::string programFolder);

    // The text of section/key, or def when the choice file, the language file, the section or the key is
    // missing (a missing choice names "Language.ini", whose file normally does not exist). At most 254
    // UTF-16 units.
    std::string Get(std::string_view section, std::string_view key, std::string_view def) const;
    // The question of Rstart/key asked before restart, cancel or exit; "" when missing (a missing language
    // choice names the empty language here).
    std::string ConfirmationText(std::string_view key) const;

    std::string LanguageIniPath() const;
    const std::string& ProgramFolder() const { return m_programFolder; }

    // The process-wide instance behind GetLanguageText; set once at start (before any thread reads it) and
    // by tests. Defaults to the executable's folder.
    static void SetProcessProgramFolder(const std::string& programFolder);
    static std::shared_ptr<const CLanguageText> Process();

private:
    std::string LanguageFile(std::string_view defaultName) const;
    std::string m_programFolder;
};

// The texts of the process's program folder.
std::string GetLanguageText(std::string_view section, std::string_view key, std::string_view def);

// text with each "%1" to "%9" replaced by the argument of that number, in one pass (an argument's own "%1"
// stays as it is); a placeholder without an argument is kept. Language files word their messages around
// these placeholders, so each language puts the file names where its grammar wants them.
std::string FormatText(std::string_view text, std::initializer_list<std::string_view> args);

} // namespace inkora
