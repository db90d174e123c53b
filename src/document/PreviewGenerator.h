#pragma once

#include "document/PreviewGeometry.h"
#include "engine/RipHeader.h"

#include <cstdint>
#include <functional>
#include <string>

namespace inkora {

// Makes the preview file of one print file: reads the raster once, a block of whole lines at a time
// (memory stays below one preview row's lines per counting thread), reduces it with CPreviewKernel and
// writes path + ".bmp" as a 24-bit BMP that replaces any older file atomically. The rows are shared by the
// calling thread and, where the machine has a second processor, one helper thread: each claims the next
// row, reads and counts it itself, so neither waits for the other and the time does not depend on whether
// the helper gets a processor. The plane order (RIPCOLOR in section "setting" of the settings file) is read
// for every row, so a change shows in the rows still to come. Called on the UI thread by the document
// (with progress, so the window stays responsive) and by the preview command; independent instances may
// run on any threads.
class CPreviewGenerator {
public:
    struct Result {
        enum class Outcome {
            Written,   // the preview file is in place
            Skipped,   // nothing to draw (no resolution, empty preview); no file written
            Failed,    // the print file could not be read or the preview not written
            Cancelled, // the progress callback asked to stop; no file written
        };
        Outcome outcome = Outcome::Failed;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::string message; // why nothing was written
    };

    // Called on the calling thread once for every preview row, with the raster bytes of the rows made so
    // far and the total; false stops.
    using Progress = std::function<bool(std::uint64_t bytesDone, std::uint64_t bytesTotal)>;

    explicit CPreviewGenerator(std::string settingsFile);

    // header: completed from the print file at path; scale: raster columns per preview pixel (0 = 1).
    Result GeneratePreview(const RipHeader& header, const std::string& path, std::uint32_t scale,
                           const Progress& progress = {}) const;

private:
    std::string m_settingsFile;
};

} // namespace inkora
