/*
 * Keeps one language lookup per program folder plus a process-wide instance that
 * SetProcessProgramFolder replaces under a mutex. Process returns a shared pointer to the current
 * instance, so a caller's copy stays alive even after a swap. Every lookup resolves the chosen
 * language file through LanguageFile, then reads it with CIniFile.
 */
#include "LanguageText.h"

#include "IniFile.h"
#include "ProgramFolder.h"

#include <memory>
#include <mutex>

namespace inkora {

namespace {

std::mutex& ProcessMutex() {
    static std::mutex m;
    return m;
}

// Built from the executable's folder on first use; a function-local static is initialised only
// once, even when threads race.
std::shared_ptr<const CLanguageText>& ProcessInstance() {
    static std::shared_ptr<const CLanguageText> instance =
        std::make_shared<const CLanguageText>(CProgramFolder::ExecutableFolder());
    return instance;
}

} // namespace

CLanguageText::CLanguageText(std::string programFolder)
    : m_programFolder(CProgramFolder::WithTrailingSlash(std::move(programFolder))) {}

std::string CLanguageText::LanguageIniPath() const {
    return m_programFolder + "Language/Language.ini";
}

std::string CLanguageText::LanguageFile(std::string_view defaultName) const {
    const std::string name = CIniFile::ReadString(LanguageIniPath(), "LAN", "Language", defaultName);
    return m_programFolder + "Language/" + name + ".ini";
}

std::string CLanguageText::Get(std::string_view section, std::string_view key, std::string_view def) const {
    // A missing LAN/Language choice yields the path <folder>Language/Language.ini.ini.
    return CIniFile::ReadString(LanguageFile("Language.ini"), section, key, def);
}

std::string CLanguageText::ConfirmationText(std::string_view key) const {
    return CIniFile::ReadString(LanguageFile(""), "Rstart", key, "");
}

void CLanguageText::SetProcessProgramFolder(const std::string& programFolder) {
    auto next = std::make_shared<const CLanguageText>(programFolder);
    std::lock_guard lock(ProcessMutex());
    ProcessInstance() = std::move(next);
}

std::shared_ptr<const CLanguageText> CLanguageText::Process() {
    std::lock_guard lock(ProcessMutex());
    return ProcessInstance();
}

std::string GetLanguageText(std::string_view section, std::string_view key, std::string_view def) {
    return CLanguageText::Process()->Get(section, key, def);
}

std::string FormatText(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // n is the placeholder's zero-based index: "%2" gives 1. The end of text, or a next byte
        // below '1' ("%0" wraps to the largest size_t), gives a value at or above args.size(), so
        // the '%' is copied unchanged.
        const std::size_t n = i + 1 < text.size() ? std::size_t(text[i + 1] - '1') : args.size();
        if (text[i] == '%' && n < args.size() && n < 9) {
            out += args.begin()[n];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace inkora
