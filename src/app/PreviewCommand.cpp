// inkora --preview FILE [--scale N]: writes FILE.bmp as opening the file in the window would, with the
// scale that fits a 1024 x 768 view unless --scale gives one, and prints the preview's size.
#include "Modes.h"
#include "document/DocumentPath.h"
#include "document/PreviewGenerator.h"
#include "shell/AppSettings.h"
#include "shell/ConsoleField.h"
#include "shell/LanguageText.h"
#include "shell/ProgramFolder.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace inkora {

namespace {

// The view size the scale is fitted to when --scale is absent.
constexpr std::uint32_t kViewWidth = 1024;
constexpr std::uint32_t kViewHeight = 768;

// A percentage on standard error while a terminal watches; silent otherwise.
CPreviewGenerator::Progress TerminalProgress() {
    // Without a terminal on standard error an empty Progress is returned instead of a callback.
    if (!::isatty(STDERR_FILENO))
        return {};
    // shown starts at -1 so the first call prints even at 0%, and mutable keeps it between calls;
    // word is looked up once, not on every call.
    return [shown = -1, word = GetLanguageText("SYSTEM", "PreviewProgress", "preview")](
               std::uint64_t done, std::uint64_t total) mutable {
        // A total of 0 counts as finished (100%); for example, done 512 of total 2048 gives 25.
        const int percent = total ? static_cast<int>(done * 100 / total) : 100;
        // The line is redrawn in place through \r only when the whole percentage changes, and the
        // newline at 100% lets later output start on a fresh line.
        if (percent != shown) {
            shown = percent;
            std::fprintf(stderr, "\r%s %3d%%%s", word.c_str(), percent, percent == 100 ? "\n" : "");
        }
        // Always true: this callback never asks the generator to stop.
        return true;
    };
}

} // namespace

int RunPreviewCommand(const CCommandLine& commandLine) {
    const std::string programFolder = CProgramFolder::Resolve(commandLine.appDir);
    CLanguageText::SetProcessProgramFolder(programFolder);
    const std::string& file = commandLine.file;
    PrintFileFault fault = PrintFileFault::None;
    const auto header = RipHeader::ReadFile(file, RipHeader::SizeWidth::Low32, &fault);
    if (!header) {
        std::fprintf(stderr, "inkora: %s: %s\n", ConsoleText(file).c_str(),
                     PrintFileFaultText(fault).c_str());
        return 1;
    }
    // A scale from --scale is used as given; only its absence leads to fitting.
    std::uint32_t scale = 0;
    if (commandLine.scale) {
        scale = static_cast<std::uint32_t>(*commandLine.scale);
    } else {
        const auto fitted = CPreviewGeometry::ComputePreviewScale(*header, kViewWidth, kViewHeight);
        // An empty fit ends the command with exit code 1 instead of guessing a scale.
        if (!fitted) {
            const std::string text =
                FormatText(GetLanguageText("SYSTEM", "PreviewNoYdpi",
                                           "%1: the header has no line resolution (ydpi 0); give --scale"),
                           {file});
            std::fprintf(stderr, "inkora: %s\n", ConsoleText(text).c_str());
            return 1;
        }
        scale = *fitted;
    }

    CAppSettings settings(programFolder);
    settings.LoadSettings();
    const auto result =
        CPreviewGenerator(settings.m_strIniFile).GeneratePreview(*header, file, scale, TerminalProgress());
    // Every outcome other than Written is reported with the generator's message and exit code 1.
    if (result.outcome != CPreviewGenerator::Result::Outcome::Written) {
        std::fprintf(stderr, "inkora: %s\n", ConsoleText(result.message).c_str());
        return 1;
    }
    const std::string written =
        FormatText(GetLanguageText("SYSTEM", "PreviewWritten", "%1: %2 x %3 pixels (scale %4)"),
                   {CDocumentPath::PreviewFileOf(file), std::to_string(result.width),
                    std::to_string(result.height), std::to_string(scale == 0 ? 1u : scale)});
    // The result goes to standard output, while faults and progress go to standard error.
    std::printf("%s\n", ConsoleText(written).c_str());
    return 0;
}

} // namespace inkora
