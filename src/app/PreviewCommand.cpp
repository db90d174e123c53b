// inkora --preview FILE [--scale N]: writes FILE.bmp as opening the file in the window would, with the
// scale that fits a 1024 x 768 view unless --scale gives one, and prints the preview's size.
#include "Modes.h"
#include "document/DocumentPath.h"
#include "document/PreviewGenerator.h"
#include "shell/AppSettings.h"
#include "shell/ProgramFolder.h"

#include <cstdio>
#include <unistd.h>

namespace inkora {

namespace {

constexpr std::uint32_t kViewWidth = 1024;
constexpr std::uint32_t kViewHeight = 768;

// A percentage on standard error while a terminal watches; silent otherwise.
CPreviewGenerator::Progress TerminalProgress() {
    if (!::isatty(STDERR_FILENO))
        return {};
    return [shown = -1](std::uint64_t done, std::uint64_t total) mutable {
        const int percent = total ? static_cast<int>(done * 100 / total) : 100;
        if (percent != shown) {
            shown = percent;
            std::fprintf(stderr, "\rpreview %3d%%%s", percent, percent == 100 ? "\n" : "");
        }
        return true;
    };
}

} // namespace

int RunPreviewCommand(const CCommandLine& commandLine) {
    const std::string& file = commandLine.file;
    PrintFileFault fault = PrintFileFault::None;
    const auto header = RipHeader::ReadFile(file, RipHeader::SizeWidth::Low32, &fault);
    if (!header) {
        std::fprintf(stderr, "inkora: %s: %s\n", file.c_str(), PrintFileFaultText(fault).c_str());
        return 1;
    }
    std::uint32_t scale = 0;
    if (commandLine.scale) {
        scale = static_cast<std::uint32_t>(*commandLine.scale);
    } else {
        const auto fitted = CPreviewGeometry::ComputePreviewScale(*header, kViewWidth, kViewHeight);
        if (!fitted) {
            std::fprintf(stderr, "inkora: %s: the header has no line resolution (ydpi 0); give --scale\n",
                         file.c_str());
            return 1;
        }
        scale = *fitted;
    }

    CAppSettings settings(CProgramFolder::Resolve(commandLine.appDir));
    settings.LoadSettings();
    const auto result =
        CPreviewGenerator(settings.m_strIniFile).GeneratePreview(*header, file, scale, TerminalProgress());
    if (result.outcome != CPreviewGenerator::Result::Outcome::Written) {
        std::fprintf(stderr, "inkora: %s\n", result.message.c_str());
        return 1;
    }
    std::printf("%s: %u x %u pixels (scale %u)\n", CDocumentPath::PreviewFileOf(file).c_str(), result.width,
                result.height, scale == 0 ? 1u : scale);
    return 0;
}

} // namespace inkora
