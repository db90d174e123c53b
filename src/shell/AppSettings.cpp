/*
 * Builds every path in LoadSettings, which reads choice.ini's WorkDir first because Inkora.ini and
 * each library and folder are joined to that work folder. The constructor gives the program folder
 * its trailing '/' before loading. Problem reads Inkora.ini again, as it is now, to say in the
 * operator's language why these paths cannot drive a printer.
 */
#include "AppSettings.h"

#include "IniFile.h"
#include "LanguageText.h"
#include "ProgramFolder.h"

#include <algorithm>

namespace inkora {

CAppSettings::CAppSettings(std::string programFolder)
    : m_strAppDir(CProgramFolder::WithTrailingSlash(std::move(programFolder))) {
    LoadSettings();
}

std::string CAppSettings::PathValue(std::string value) {
    std::replace(value.begin(), value.end(), '\\', '/');
    return value;
}

std::string CAppSettings::Problem(bool needHotFolder) const {
    const auto ini = CIniFile::Current(m_strIniFile);
    if (!ini)
        return m_strIniFile + " " + GetLanguageText("SETTINGS", "1", "cannot be read");
    for (const char* key : {"PrinterDll", "HotFolder"}) {
        if (!needHotFolder && std::string_view(key) == "HotFolder")
            continue;
        const std::string value = CIniFile::ReadString(ini.get(), "setting", key);
        // A value of only spaces and tabs counts as missing, like the single-space default that
        // LoadSettings reads for these two keys.
        if (value.find_first_not_of(" \t") != std::string::npos)
            continue;
        std::string text = GetLanguageText("SETTINGS", "2", "has no {key} in section [{section}]");
        // Each placeholder is replaced at its first occurrence only; a translation without one
        // simply leaves it out.
        for (const auto& [field, replacement] : {std::pair{"{key}", key}, std::pair{"{section}", "setting"}})
            if (const auto at = text.find(field); at != std::string::npos)
                text.replace(at, std::string_view(field).size(), replacement);
        return m_strIniFile + " " + text;
    }
    return {};
}

void CAppSettings::LoadSettings() {
    // An empty WorkDir makes the work folder the program folder itself.
    m_strWorkDir = m_strAppDir + PathValue(CIniFile::ReadString(ChoiceIni(), "Inkora", "WorkDir", ""));
    m_strIniFile = m_strWorkDir + "Inkora.ini";
    m_strSettingDll = m_strWorkDir +
                      PathValue(CIniFile::ReadString(m_strIniFile, "setting", "PrinterSettingDll", "")) +
                      ".so";
    m_strPrinterDll =
        m_strWorkDir + PathValue(CIniFile::ReadString(m_strIniFile, "setting", "PrinterDll", " ")) + ".so";
    m_strHotFolder =
        m_strWorkDir + PathValue(CIniFile::ReadString(m_strIniFile, "setting", "HotFolder", " "));
    m_strLanguageIni = m_strAppDir + "Language/Language.ini";
    // A negative count is a typing error: it neither empties the history nor keeps it for ever.
    m_nHistoryDays = CIniFile::ReadInt(m_strIniFile, "setting", "HistoryDays", kDefaultHistoryDays);
    // For example, -5 becomes 30, while 0 stays 0 and so keeps jobs for ever.
    if (m_nHistoryDays < 0)
        m_nHistoryDays = kDefaultHistoryDays;
}

} // namespace inkora
