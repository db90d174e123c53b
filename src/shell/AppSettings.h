#pragma once

#include <string>

namespace inkora {

// The paths every part of the program derives from the two settings files: the program folder,
// choice.ini's work folder, and the libraries and hot folder named in the work folder's Inkora.ini.
// Folders end with '/'; a backslash in a stored path value is taken as '/'; libraries end in ".so".
// Built on the UI thread at start and after a machine-type switch; other threads read copies.
class CAppSettings {
public:
    explicit CAppSettings(std::string programFolder);

    // Derives every path from choice.ini and Inkora.ini as they are now.
    void LoadSettings();

    std::string m_strAppDir;      // program folder, ends with '/'
    std::string m_strWorkDir;     // program folder + WorkDir (normally "Inkora_K4C/")
    std::string m_strIniFile;     // work folder + "Inkora.ini"
    std::string m_strSettingDll;  // work folder + PrinterSettingDll + ".so"
    std::string m_strPrinterDll;  // work folder + PrinterDll + ".so"
    std::string m_strHotFolder;   // work folder + HotFolder
    std::string m_strLanguageIni; // program folder + "Language/Language.ini"
    int m_nHistoryDays =
        kDefaultHistoryDays; // setting/HistoryDays: days a job stays in the history, 0 for ever

    static constexpr int kDefaultHistoryDays = 30;

    std::string ChoiceIni() const { return m_strAppDir + "choice.ini"; }
    // Files the work folder joins with a separator of its own (a doubled '/' is harmless).
    std::string ParameterFile() const { return m_strWorkDir + "/tyconfig.ini"; }
    std::string PrinterChoiceFile() const { return m_strWorkDir + "/PrinterChoice.ini"; }
    std::string CutterDll() const { return m_strWorkDir + "/KWTCut.so"; }

    // Why the settings cannot drive a printer, for the operator: empty when Inkora.ini can be read and names
    // the printer library (and, with needHotFolder, the hot folder); otherwise one line naming the file and
    // the missing key, instead of the library " .so" or the hot folder "<work folder> " that the defaults
    // would otherwise send the operator looking for. In the current language.
    std::string Problem(bool needHotFolder) const;

    // A path value as stored by a Windows installation, with '\' taken as '/'.
    static std::string PathValue(std::string value);
};

} // namespace inkora
