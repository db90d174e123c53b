/*
 * Finds the work folder from the loaded library's own path and reads or writes the virtual
 * printer's values in its Inkora.ini. ForLibraryOf turns an address inside the library into its
 * folder and hands that folder to Load. Load fills a struct with defaults, clamped values and an
 * absolute output folder. Save writes the dialog-editable values back, storing the output folder
 * relative to the work folder when it lies inside it.
 */
#include "VirtualPrinterSettings.h"

#include "shell/AppSettings.h"
#include "shell/IniFile.h"

#include <algorithm>
#include <dlfcn.h>

namespace inkora {

VirtualPrinterSettings VirtualPrinterSettings::ForLibraryOf(const void* address) {
    Dl_info info{};
    std::string folder = "./";
    // When dladdr fails or the path has no slash, the current folder "./" is used.
    if (::dladdr(address, &info) && info.dli_fname) {
        const std::string path = info.dli_fname;
        const auto slash = path.rfind('/');
        if (slash != std::string::npos)
            folder = path.substr(0, slash + 1);
    }
    return Load(folder);
}

VirtualPrinterSettings VirtualPrinterSettings::Load(const std::string& workFolder) {
    VirtualPrinterSettings s;
    s.workFolder = workFolder;
    const std::string ini = s.IniFile();
    std::string output =
        CAppSettings::PathValue(CIniFile::ReadString(ini, kSection, "OutputFolder", "Output"));
    if (output.empty())
        output = "Output";
    // A relative value such as "Output" with work folder "/opt/ink/" becomes "/opt/ink/Output/".
    if (output.front() != '/')
        output = workFolder + output;
    if (output.back() != '/')
        output += '/';
    s.outputFolder = output;
    s.linesPerSecond = std::max(0, CIniFile::ReadInt(ini, kSection, "LinesPerSecond", 0));
    // Out-of-range values are pinned: Scale 0 reads as 1 and Scale 100 as 64.
    s.scale = std::clamp(CIniFile::ReadInt(ini, kSection, "Scale", 1), 1, 64);
    s.passCount = std::clamp(CIniFile::ReadInt(ini, kSection, "PassCount", 4), 1, 64);
    s.maxMegapixels = std::max(0, CIniFile::ReadInt(ini, kSection, "MaxMegapixels", s.maxMegapixels));
    s.ripColor = CIniFile::ReadInt(ini, "setting", "RIPCOLOR", InkPlanes::kDefaultRipColor);
    if (const auto planes = InkPlanes::ForRipColor(s.ripColor))
        s.planes = *planes;
    return s;
}

void VirtualPrinterSettings::Save() const {
    const std::string ini = IniFile();
    std::string output = outputFolder;
    if (output.rfind(workFolder, 0) == 0)
        output = output.substr(workFolder.size());
    CIniFile::WriteString(ini, kSection, "OutputFolder", output);
    CIniFile::WriteInt(ini, kSection, "LinesPerSecond", linesPerSecond);
    CIniFile::WriteInt(ini, kSection, "Scale", scale);
    CIniFile::WriteInt(ini, kSection, "PassCount", passCount);
}

} // namespace inkora
