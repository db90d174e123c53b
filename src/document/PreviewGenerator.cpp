#include "document/PreviewGenerator.h"

#include "document/BmpWriter.h"
#include "document/DocumentPath.h"
#include "document/PreviewKernel.h"
#include "shell/IniFile.h"
#include "shell/Trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace inkora {

namespace {

// A preview row's lines are read at once, in blocks of at most this size when a row is larger: few reads,
// and a block is still in the cache when it is counted.
constexpr std::uint64_t kBlockBytes = 256 * 1024;

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Reads blocks of a file into one buffer. Each read starts at the page boundary below the wanted offset,
// so the kernel copies page-aligned data into a page-aligned buffer at full speed; the buffer is one
// block plus one page. Bytes past the end of the file (a file cut short while it is read) read as zero,
// i.e. no ink.
class CBlockReader {
public:
    static constexpr std::uint64_t kPage = 4096;

    CBlockReader(int fd, std::uint64_t maxBlock)
        : m_fd(fd), m_capacity(maxBlock + kPage),
          m_buffer(static_cast<unsigned char*>(
                       std::aligned_alloc(kPage, (m_capacity + kPage - 1) / kPage * kPage)),
                   &std::free) {}

    // The size bytes at offset; null on a read error.
    const unsigned char* Read(std::uint64_t offset, std::uint64_t size) {
        if (!m_buffer)
            return nullptr;
        const std::uint64_t lead = offset % kPage;
        const std::uint64_t want = lead + size;
        std::uint64_t done = 0;
        while (done < want) {
            const ssize_t n =
                ::pread(m_fd, m_buffer.get() + done, want - done, static_cast<off_t>(offset - lead + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return nullptr;
            if (n == 0)
                break;
            done += static_cast<std::uint64_t>(n);
        }
        std::memset(m_buffer.get() + done, 0, want - done);
        return m_buffer.get() + lead;
    }

private:
    int m_fd;
    std::uint64_t m_capacity;
    std::unique_ptr<unsigned char, void (*)(void*)> m_buffer;
};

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

    CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return Outcome(O::Failed, path + ": " + std::strerror(errno));
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    CBmpWriter writer;
    if (!writer.Open(CDocumentPath::PreviewFileOf(path), geometry->width, geometry->height))
        return Outcome(O::Failed, writer.Error());

    // Only whole lines go into a block; a block never exceeds the lines of one preview row.
    const std::uint64_t lineRecord = geometry->lineRecord;
    const std::uint64_t blockLines =
        lineRecord == 0 ? geometry->rowsPerCell
                        : std::clamp<std::uint64_t>(kBlockBytes / lineRecord, 1, geometry->rowsPerCell);
    CBlockReader reader(fd.Get(), blockLines * lineRecord);
    std::vector<unsigned char> rgb(std::size_t(geometry->width) * 3);
    CPreviewKernel kernel(header, *geometry);
    const std::uint64_t total = geometry->RasterBytes();

    for (std::uint32_t y = 0; y < geometry->height; ++y) {
        const int ripColor = CIniFile::ReadInt(m_settingsFile, "setting", "RIPCOLOR", 1);
        // Rows of an unknown plane order stay as the writer left them (white); nothing need be read.
        if (CPreviewKernel::IsColorMode(ripColor) && lineRecord > 0) {
            kernel.BeginRow();
            const std::uint64_t rowOffset = RipHeader::kSize + y * geometry->chunk;
            for (std::uint64_t line = 0; line < geometry->rowsPerCell; line += blockLines) {
                const std::uint64_t lines = std::min(blockLines, geometry->rowsPerCell - line);
                const unsigned char* block = reader.Read(rowOffset + line * lineRecord, lines * lineRecord);
                if (!block)
                    return Outcome(O::Failed, path + ": " + std::strerror(errno));
                kernel.AddLines(block, lines);
            }
        } else if (CPreviewKernel::IsColorMode(ripColor)) {
            kernel.BeginRow(); // a file without planes is blank paper
        }
        if (kernel.RenderRow(ripColor, rgb.data()) && !writer.WriteRow(y, rgb.data()))
            return Outcome(O::Failed, writer.Error());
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
