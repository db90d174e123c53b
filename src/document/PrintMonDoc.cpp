#include "document/PrintMonDoc.h"

#include "document/DocumentPath.h"
#include "document/FileList.h"
#include "engine/PrintJob.h"
#include "shell/LanguageText.h"
#include "shell/Trace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace inkora {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

CPrintMonDoc::CPrintMonDoc(IDocumentHost& host, std::string settingsFile)
    : m_host(host), m_generator(std::move(settingsFile)) {}

// The open file again, named with other letter case, as the stations these files come from name them.
// Where the file system tells the two names apart and both exist, they are different files and the new
// one is opened.
bool CPrintMonDoc::IsOpenPath(const std::string& path) const {
    if (m_path.empty() || path.size() != m_path.size() || ::strcasecmp(path.c_str(), m_path.c_str()) != 0)
        return false;
    return path == m_path || !Exists(path) || !Exists(m_path) || SameFile(path, m_path);
}

bool CPrintMonDoc::OnOpenDocument(const std::string& path) {
    INKORA_TRACE("Start: 打开一个文件");
    m_lastError.clear();
    if (path.empty()) {
        m_lastError = GetLanguageText("SYSTEM", "OpenNoFile", "No file was given.");
        return false;
    }
    if (IsOpenPath(path))
        return true;

    const std::string folder = CDocumentPath::Folder(path);
    GenerateMissingPreviews(folder);
    m_host.SetCurrentFolder(folder.empty() ? "." : folder);

    const std::string printPath = CDocumentPath::PrintPath(path);
    PrintFileFault fault = PrintFileFault::None;
    const auto header = RipHeader::ReadFile(printPath, RipHeader::SizeWidth::Low32, &fault);
    if (header)
        m_host.UpdateFromHeader(*header);
    else
        m_host.ClearHeader(); // never the previous file's values under this file's name
    m_host.SetPaneCaption(CDocumentPath::Name(printPath));
    auto job = std::make_shared<CPrintJob>(printPath, m_host.Copies());
    const bool readable = OpenForReading(printPath);
    if (!readable) {
        job->End(JobOutcome::Failed, FailureReason::Unreadable); // its row says why nothing opened
    } else if (!header) {
        m_lastError = printPath + ": " + PrintFileFaultText(fault); // which rule the file breaks
        job->SetPrintFileFault(fault);
        job->End(JobOutcome::Failed, FailureReason::NotAPrintFile); // its row says which rule it breaks
    }
    m_host.AddListedJob(job);

    // A file that did not open leaves no document open: Print must not print the file shown before.
    if (!readable || !header) {
        m_path.clear();
        return false;
    }
    DeleteContents();
    m_path = path;
    return true;
}

void CPrintMonDoc::GenerateMissingPreviews(const std::string& folder) {
    std::set<std::string> printFiles, previews;
    CFileList::ListFiles(folder, "*.prn", printFiles);
    CFileList::ListFiles(folder, "*.prt", printFiles);
    CFileList::ListFiles(folder, "*.bmp", previews);

    // Headers first, so progress can count the bytes of the whole pass.
    struct Pending {
        std::string path;
        RipHeader header;
        std::uint32_t scale;
        std::uint64_t bytes;
    };
    std::vector<Pending> pending;
    const IDocumentHost::ViewSize view = m_host.PreviewViewSize();
    std::uint64_t total = 0;
    for (const std::string& name : printFiles) {
        if (previews.count(CDocumentPath::PreviewFileOf(name)))
            continue; // an existing preview is reused, whatever its age
        const std::string path = CDocumentPath::Join(folder, name);
        const auto header = RipHeader::ReadFile(path, RipHeader::SizeWidth::Low32);
        if (!header)
            continue;
        // An empty view cannot size a preview; the next open tries again.
        const auto scale = CPreviewGeometry::ComputePreviewScale(*header, view.width, view.height);
        const auto geometry = scale ? CPreviewGeometry::Compute(*header, *scale) : std::nullopt;
        if (!geometry)
            continue;
        pending.push_back({path, *header, *scale, geometry->RasterBytes()});
        total += geometry->RasterBytes();
    }

    IDocumentHost::PreviewProgress progress;
    progress.fileCount = static_cast<int>(pending.size());
    progress.bytesTotal = total;
    std::uint64_t before = 0;
    bool cancelled = false;
    for (const Pending& p : pending) {
        ++progress.fileIndex;
        progress.path = p.path;
        progress.bytesDone = before;
        if (!m_host.OnPreviewProgress(progress))
            break;
        const auto report = [&](std::uint64_t done, std::uint64_t) {
            progress.bytesDone = before + done;
            cancelled = !m_host.OnPreviewProgress(progress);
            return !cancelled;
        };
        const auto result = m_generator.GeneratePreview(p.header, p.path, p.scale, report);
        if (result.outcome != CPreviewGenerator::Result::Outcome::Written)
            INKORA_TRACE("%s", result.message.c_str());
        if (cancelled)
            break;
        before += p.bytes;
    }
}

// Opened for reading while no other program writes it, as a document is opened for reading with
// writers excluded. A read lease is granted only while nobody holds the file open for writing; where
// leases are refused (another user's file, a file system without them) the open alone decides.
bool CPrintMonDoc::OpenForReading(const std::string& printPath) {
    const int fd = ::open(printPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::string reason = std::strerror(errno); // before the lookup can change errno
        m_lastError = FormatText(GetLanguageText("SYSTEM", "OpenFailed", "%1 cannot be opened: %2"),
                                 {printPath, reason});
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    if (!ok)
        m_lastError = FormatText(GetLanguageText("SYSTEM", "OpenNotAFile", "%1 is not a file."), {printPath});
    else if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else if (errno == EAGAIN) {
        m_lastError = FormatText(GetLanguageText("SYSTEM", "OpenBeingWritten",
                                                 "%1 cannot be opened while another program is writing it."),
                                 {printPath});
        ok = false;
    }
    ::close(fd);
    return ok;
}

std::shared_ptr<CPrintJob> CPrintMonDoc::Print(int copies) {
    INKORA_TRACE("创建作业开始打印. Call: ");
    if (m_path.empty())
        return nullptr;
    auto job = std::make_shared<CPrintJob>(CDocumentPath::PrintPath(m_path), copies);
    m_host.QueuePrintJob(job);
    return job;
}

void CPrintMonDoc::DeleteContents() {
    INKORA_TRACE("释放资源");
}

} // namespace inkora
