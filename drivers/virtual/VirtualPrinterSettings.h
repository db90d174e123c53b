#pragma once

#include "engine/InkPlanes.h"

#include <string>

namespace inkora {

// The virtual printer's settings, kept in the [VirtualPrinter] section of the Inkora.ini of the work folder
// the library was loaded from. Read by the driver at InitPrinter, by the cutter at its first piece, and
// written by the setting dialog. The plane order is the work folder's own setting, which the dialog leaves
// alone.
struct VirtualPrinterSettings {
    static constexpr const char* kSection = "VirtualPrinter";

    std::string workFolder;   // the folder the library lies in, ending with '/'
    std::string outputFolder; // images, call logs and cut data; default <work folder>/Output/
    int linesPerSecond = 0;   // pace; 0 = as fast as the data comes
    int scale = 1;            // the image keeps every scale-th pixel and line
    int passCount = 4;        // the print mode's passes per band, which GetCurrentPass reports
    int maxMegapixels = 400;  // StartPrint refuses a larger image (after scale); 0: no limit
    // The plane order of the work folder (RIPCOLOR of section "setting"), so that the image shows a job in
    // the colours of its preview. A value that names no order is kept for the log; the default order
    // draws.
    int ripColor = InkPlanes::kDefaultRipColor;
    InkPlanes planes = *InkPlanes::ForRipColor(InkPlanes::kDefaultRipColor);

    // The settings of the work folder holding the library that contains `address`.
    static VirtualPrinterSettings ForLibraryOf(const void* address);
    static VirtualPrinterSettings Load(const std::string& workFolder);
    std::string IniFile() const { return workFolder + "Inkora.ini"; }
    void Save() const;
};

} // namespace inkora
