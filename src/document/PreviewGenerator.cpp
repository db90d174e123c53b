#include "document/PreviewGenerator.h"

#include "document/BlockPrefetcher.h"
#include "document/BmpWriter.h"
#include "document/DocumentPath.h"
#include "document/PreviewKernel.h"
#include "shell/FileDescriptor.h"
#include "shell/IniFile.h"
#include "shell/Trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <vector>

namespace inkora {

namespace {

// A preview row's lines are read in blocks of at most this size, and of at most half a row, so that the two
// blocks in flight stay within one row's lines and each is still in the cache when it is counted.
constexpr std::uint64_t kBlockBytes = 256 * 1024;

CPreviewGenerator::Result Outcome(CPreviewGenerator::Result::Outcome outcome, std::string message) {
    CPreviewGenerator::Result r;
    r.outcome = outcome;
    r.message = std::move(message);
    return r;
}

} // namespace

CPreviewGenerator::CPreviewGenerator(std::string settingsFile) : m_settingsFile(std::move(settingsFile)) {}

CPreviewGenerator::Result CPreviewGenerator::GeneratePreview(const RipHeader& header, const std::string& path,
                                                             std::uint32_t scale,
                                                             const Progress& progress) const {
    using O = Result::Outcome;
    INKORA_TRACE("生成预览 %s, scale %u\n", path.c_str(), scale);
    const auto geometry = CPreviewGeometry::Compute(header, scale);
    if (!geometry)
        return Outcome(O::Skipped, path + ": the header gives an empty preview");

    const CFileDescriptor fd = CFileDescriptor::OpenForReading(path);
    if (fd.Get() < 0)
        return Outcome(O::Failed, path + ": " + std::strerror(errno));
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    CBmpWriter writer;
    if (!writer.Open(CDocumentPath::PreviewFileOf(path), geometry->width, geometry->height))
        return Outcome(O::Failed, writer.Error());

    // Only whole lines go into a block.
    const std::uint64_t lineRecord = geometry->lineRecord;
    const std::uint64_t blockLines =
        lineRecord == 0 ? geometry->rowsPerCell
                        : std::clamp<std::uint64_t>(std::min(kBlockBytes, geometry->chunk / 2) / lineRecord,
                                                    1, geometry->rowsPerCell);
    CBlockPrefetcher::Plan plan;
    plan.firstOffset = RipHeader::kSize;
    plan.rowStride = plan.rowBytes = geometry->chunk;
    plan.blockBytes = blockLines * lineRecord;
    plan.rows = lineRecord > 0 ? geometry->height : 0;
    CBlockPrefetcher reader(fd.Get(), plan);
    std::vector<unsigned char> rgb(std::size_t(geometry->width) * 3);
    CPreviewKernel kernel(header, *geometry);
    const std::uint64_t total = geometry->RasterBytes();

    for (std::uint32_t y = 0; y < geometry->height; ++y) {
        // Read for every row, so a change of the setting shows in the rows still to come. Rows of an
        // unknown plane order stay as the writer left them (white).
        const int ripColor = CIniFile::ReadInt(m_settingsFile, "setting", "RIPCOLOR", 1);
        const bool draw = CPreviewKernel::IsColorMode(ripColor);
        if (draw)
            kernel.BeginRow(); // a file without planes is blank paper
        for (std::uint64_t done = 0; done < plan.rowBytes && lineRecord > 0;) {
            std::uint64_t size = 0;
            const unsigned char* block = reader.Next(size);
            if (!block)
                return Outcome(O::Failed, path + ": " + std::strerror(reader.Error()));
            if (draw)
                kernel.AddLines(block, size / lineRecord);
            done += size;
        }
        if (draw) {
            kernel.RenderRow(ripColor, rgb.data());
            if (!writer.WriteRow(y, rgb.data()))
                return Outcome(O::Failed, writer.Error());
        }
        if (progress && !progress(std::uint64_t(y + 1) * geometry->chunk, total))
            return Outcome(O::Cancelled, path + ": preview cancelled");
    }
    if (!writer.Commit())
        return Outcome(O::Failed, writer.Error());
    Result r;
    r.outcome = O::Written;
    r.width = geometry->width;
    r.height = geometry->height;
    return r;
}

} // namespace inkora
