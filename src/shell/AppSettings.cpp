#include "AppSettings.h"

#include "IniFile.h"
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

void CAppSettings::LoadSettings() {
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
}

} // namespace inkora
