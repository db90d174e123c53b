#include "document/PreviewGenerator.h"

#include "document/BmpWriter.h"
#include "document/DocumentPath.h"
#include "document/LineBlockReader.h"
#include "document/PreviewKernel.h"
#include "shell/FileDescriptor.h"
#include "shell/IniFile.h"
#include "shell/Trace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace inkora {

namespace {

// A preview row's lines are read in blocks of at most this size, so that a block is still in the counting
// processor's cache when it is counted.
constexpr std::uint64_t kBlockBytes = 256 * 1024;

CPreviewGenerator::Result Outcome(CPreviewGenerator::Result::Outcome outcome, std::string message) {
    CPreviewGenerator::Result r;
    r.outcome = outcome;
    r.message = std::move(message);
    return r;
}

// One pass over the preview rows, shared by the threads that count them. Each thread claims the next row
// from a counter, reads that row's lines itself and counts, renders and writes it, so no thread ever waits
// for another: one that gets less processor time counts fewer rows, and on one processor the pass takes as
// long as one thread alone would.
class RowPass {
public:
    RowPass(const RipHeader& header, const CPreviewGeometry& geometry, const std::string& path,
            const std::string& settingsFile, int fd, CBmpWriter& writer)
        : m_header(header), m_geometry(geometry), m_path(path), m_settingsFile(settingsFile), m_fd(fd),
          m_writer(writer),
          m_blockLines(geometry.lineRecord == 0 ? 0
                                                : std::clamp<std::uint64_t>(kBlockBytes / geometry.lineRecord,
                                                                            1, geometry.rowsPerCell)) {}

    // Counts rows until none is left or the pass stops; afterRow runs after each row this thread made.
    void CountRows(const std::function<void()>& afterRow) {
        CLineBlockReader reader(m_fd, RipHeader::kSize, m_geometry.lineRecord, m_blockLines);
        CPreviewKernel kernel(m_header, m_geometry);
        std::vector<unsigned char> rgb(std::size_t(m_geometry.width) * 3);
        while (!m_stop.load()) {
            const std::uint32_t y = m_nextRow.fetch_add(1);
            if (y >= m_geometry.height)
                return;
            // Read for every row, so a change of the setting shows in the rows still to come. Rows of an
            // unknown plane order stay as the writer left them (white).
            const int ripColor = CIniFile::ReadInt(m_settingsFile, "setting", "RIPCOLOR", 1);
            const bool draw = CPreviewKernel::IsColorMode(ripColor);
            if (draw)
                kernel.BeginRow(); // a file without planes is blank paper
            const std::uint64_t first = std::uint64_t(y) * m_geometry.rowsPerCell;
            for (std::uint64_t done = 0; done < m_geometry.rowsPerCell && m_blockLines > 0;) {
                const std::uint64_t lines = std::min(m_blockLines, m_geometry.rowsPerCell - done);
                const unsigned char* block = reader.Read(first + done, lines);
                if (!block)
                    return Fail(m_path + ": " + std::strerror(reader.Error()));
                if (draw)
                    kernel.AddLines(block, lines);
                done += lines;
            }
            if (draw) {
                kernel.RenderRow(ripColor, rgb.data());
                std::unique_lock lock(m_mutex);
                if (!m_writer.WriteRow(y, rgb.data())) {
                    lock.unlock();
                    return Fail(m_writer.Error());
                }
            }
            m_rowsDone.fetch_add(1);
            if (afterRow)
                afterRow();
        }
    }

    void Stop() { m_stop.store(true); }
    std::uint32_t RowsDone() const { return m_rowsDone.load(); }
    // Why the pass failed; nullopt when it did not. Only once every thread has returned.
    const std::optional<std::string>& Failure() const { return m_failure; }

private:
    void Fail(std::string message) {
        std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = std::move(message);
        m_stop.store(true);
    }

    const RipHeader& m_header;
    const CPreviewGeometry& m_geometry;
    const std::string& m_path;
    const std::string& m_settingsFile;
    const int m_fd;
    CBmpWriter& m_writer; // guarded by m_mutex
    const std::uint64_t m_blockLines;
    std::atomic<std::uint32_t> m_nextRow{0};
    std::atomic<std::uint32_t> m_rowsDone{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::optional<std::string> m_failure; // guarded by m_mutex
};

} // namespace

CPreviewGenerator::CPreviewGenerator(std::string settingsFile) : m_settingsFile(std::move(settingsFile)) {}

CPreviewGenerator::Result CPreviewGenerator::GeneratePreview(const RipHeader& header, const std::string& path,
                                                             std::uint32_t scale,
                                                             const Progress& progress) const {
    using O = Result::Outcome;
    INKORA_TRACE("生成预览 %s, scale %u", path.c_str(), scale);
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

    // Progress is reported on this thread, once for every row made by either thread, in order.
    const std::uint64_t total = geometry->RasterBytes();
    std::uint32_t reported = 0;
    bool cancelled = false;
    RowPass pass(header, *geometry, path, m_settingsFile, fd.Get(), writer);
    const auto report = [&] {
        for (const std::uint32_t done = pass.RowsDone(); !cancelled && reported < done;) {
            ++reported;
            if (progress && !progress(std::uint64_t(reported) * geometry->chunk, total)) {
                cancelled = true;
                pass.Stop();
            }
        }
    };
    {
        // A second counting thread where a second processor exists; joined before the pass ends.
        std::jthread helper;
        if (geometry->height > 1 && std::thread::hardware_concurrency() > 1)
            helper = std::jthread([&pass] { pass.CountRows({}); });
        pass.CountRows(report);
    }
    if (pass.Failure())
        return Outcome(O::Failed, *pass.Failure());
    report();
    if (cancelled)
        return Outcome(O::Cancelled, path + ": preview cancelled");
    if (!writer.Commit())
        return Outcome(O::Failed, writer.Error());
    Result r;
    r.outcome = O::Written;
    r.width = geometry->width;
    r.height = geometry->height;
    return r;
}

} // namespace inkora
