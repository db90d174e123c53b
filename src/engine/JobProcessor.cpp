#include "engine/JobProcessor.h"

#include "engine/DriverLibrary.h"
#include "engine/LineReader.h"
#include "engine/LineSink.h"
#include "engine/PrintControlHooks.h"
#include "engine/PrintJob.h"
#include "engine/PrintObserver.h"
#include "engine/PrintRun.h"
#include "engine/PrinterState.h"
#include "engine/RipHeader.h"
#include "engine/StationGate.h"
#include "engine/WhiteInkMode.h"
#include "engine/WhitePassKeys.h"
#include "shell/FileDescriptor.h"
#include "shell/IniFile.h"
#include "shell/LanguageText.h"
#include "shell/Trace.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace inkora {

namespace {

constexpr const char* kUvSection = CWhiteInkMode::kSection;

// The line geometry of one job: the file's lines and the tiled lines the driver receives.
struct Layout {
    CLineReader::Geometry line;
    std::uint64_t height = 0;
};

// Prints the copies of one job that the driver has accepted; ends it with its outcome in every case.
class CopyRun {
public:
    CopyRun(const CDriverLibrary& driver, const CFileDescriptor& file, const struct stat& opened,
            const Layout& layout, const std::shared_ptr<CPrintJob>& job, IPrintObserver* observer,
            const std::string& parameterFile)
        : m_driver(driver), m_file(file), m_opened(opened), m_layout(layout), m_run(driver, job, observer),
          m_whiteInk(parameterFile) {}

    CJobProcessor::Outcome Print(int copies, int yGap) {
        // Without one complete plane set every line would be blank: nothing to walk, however tall.
        if (m_layout.line.planes == 0) {
            m_run.End(JobOutcome::Failed, FailureReason::NoRasterData);
            return CJobProcessor::Outcome::NoRasterData;
        }
        m_run.SetLinesTotal(std::int64_t(m_layout.height) * copies);
        for (int copy = 1; copy <= copies; ++copy) {
            m_run.BeginCopy(copy);
            CLineReader reader(m_file.Get(), RipHeader::kSize, m_layout.line, m_layout.height);
            std::uint64_t lineProgress = 0;
            for (std::uint64_t line = 0; line < m_layout.height; ++line) {
                if (!m_run.AwaitGoAhead()) {
                    m_run.End(JobOutcome::Cancelled);
                    return CJobProcessor::Outcome::Cancelled;
                }
                if (Changed()) {
                    INKORA_TRACE("print file changed before line %llu",
                                 static_cast<unsigned long long>(line));
                    m_run.End(JobOutcome::Failed, FailureReason::FileChanged);
                    return CJobProcessor::Outcome::FileChanged;
                }
                unsigned char* record = reader.Next();
                if (!record) {
                    INKORA_TRACE("print file ends early at line %llu", static_cast<unsigned long long>(line));
                    m_run.End(JobOutcome::Failed, FailureReason::FileEnded);
                    return CJobProcessor::Outcome::ReadError;
                }
                ApplyWhiteMode(record);
                if (!SendLine(reader, record)) {
                    INKORA_TRACE("lpfnDriver[INDEX_WriteRipData])< 0");
                    m_run.End(JobOutcome::Failed, FailureReason::DriverRefusedLine);
                    return CJobProcessor::Outcome::DriverError;
                }
                m_run.LinePrinted();
                lineProgress += 100;
                m_run.SetProgress(static_cast<int>(lineProgress / m_layout.height));
            }
            // The gap below a copy is sent as zero lines, never as a skip; a job without planes has nothing
            // to send.
            if (yGap > 0 && m_layout.line.LineSize() > 0) {
                const std::vector<unsigned char> zero(m_layout.line.LineSize());
                for (int i = 0; i < yGap; ++i)
                    m_driver.WriteRipData(zero.data(), static_cast<int>(zero.size()));
            }
        }
        m_run.End(JobOutcome::Printed);
        return CJobProcessor::Outcome::Finished;
    }

private:
    // Another program changed the file since it was opened: its size or modification time differs. Looked
    // at as often as the white-ink mode looks at its settings, so the cost per line stays a clock read.
    bool Changed() {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lookedAt < CWhiteInkMode::kLookInterval)
            return false;
        m_lookedAt = now;
        struct stat st {};
        if (::fstat(m_file.Get(), &st) != 0)
            return true;
        return st.st_size != m_opened.st_size || st.st_mtim.tv_sec != m_opened.st_mtim.tv_sec ||
               st.st_mtim.tv_nsec != m_opened.st_mtim.tv_nsec;
    }

    // The white-ink mode is looked at before every line, so that a change by another program takes effect
    // at the next line.
    void ApplyWhiteMode(unsigned char* record) {
        const CWhiteInkMode::Planes blank = m_whiteInk.BeforeLine();
        const std::uint64_t end = std::min(blank.end, m_layout.line.planes);
        if (blank.first < end)
            std::memset(record + blank.first * m_layout.line.bytesPerLine, 0,
                        (end - blank.first) * m_layout.line.bytesPerLine);
    }

    // Repetitions are copies and gaps are zero, so the file's record decides blankness, and only a line with
    // ink is laid out. The blank count is kept across copies; what is pending at the end is never sent.
    bool SendLine(CLineReader& reader, const unsigned char* record) {
        CLineSink& sink = m_run.Sink();
        if (sink.CountIfBlank(record, m_layout.line.FileLineSize()))
            return true;
        return sink.Send(reader.LayOut(record), m_layout.line.LineSize()) >= 0;
    }

    const CDriverLibrary& m_driver;
    const CFileDescriptor& m_file;
    const struct stat& m_opened;
    std::chrono::steady_clock::time_point m_lookedAt{};
    const Layout& m_layout;
    CPrintRun m_run;
    CWhiteInkMode m_whiteInk;
};

} // namespace

CJobProcessor::CJobProcessor(std::string printerDll, std::string parameterFile, IPrintObserver* observer,
                             CPrinterState& printerState, IPrintControlHooks* hooks,
                             std::function<void(FailureReason)> emptyQueue, SecondPassJob secondPassJob)
    : m_printerDll(std::move(printerDll)), m_parameterFile(std::move(parameterFile)), m_observer(observer),
      m_printerState(printerState), m_hooks(hooks), m_emptyQueue(std::move(emptyQueue)),
      m_secondPassJob(std::move(secondPassJob)) {}

FailureReason CJobProcessor::NotStartedReason(Outcome outcome) {
    switch (outcome) {
    case Outcome::FileUnreadable:
        return FailureReason::Unreadable;
    case Outcome::NotPrintFile:
        return FailureReason::NotAPrintFile;
    case Outcome::TooLarge:
        return FailureReason::TooLarge;
    case Outcome::LibraryNotLoadable:
        return FailureReason::NoDriverLibrary;
    case Outcome::InitRefused:
        return FailureReason::InitRefused;
    case Outcome::StartRefused:
        return FailureReason::StartRefused;
    default:
        return FailureReason::None;
    }
}

bool CJobProcessor::ProcessJob(std::shared_ptr<CPrintJob> job, int xCount, int xGap, int copies, int yGap) {
    return Started(Process(job, xCount, xGap, copies, yGap));
}

CJobProcessor::Outcome CJobProcessor::Process(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap,
                                              int copies, int yGap) {
    const Outcome outcome = PrintPass(job, xCount, xGap, copies, yGap, std::nullopt);
    // A hot-folder file is reported by the hot folder, which says where the file went.
    if (outcome == Outcome::NotPrintFile && job->Source() != JobSource::HotFolder)
        Tell(job->Path() + ": " + PrintFileFaultText(m_fault));
    return Started(outcome) ? SecondPass(job, outcome, xCount, xGap, copies, yGap) : outcome;
}

CJobProcessor::Outcome CJobProcessor::PrintPass(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap,
                                                int copies, int yGap,
                                                const std::optional<FileIdentity>& sameFile) {
    m_printerState.printerIdle.store(false);
    const Outcome outcome = Print(job, xCount, xGap, copies, yGap, sameFile);
    if (Started(outcome) && m_hooks)
        m_hooks->OnJobEnd(true);
    m_printerState.printerIdle.store(true);
    return outcome;
}

CJobProcessor::Outcome CJobProcessor::Print(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap,
                                            int copies, int yGap,
                                            const std::optional<FileIdentity>& sameFile) {
    // The layout values come from the operator; nonsense must not size the buffers.
    xCount = std::max(xCount, 1);
    xGap = std::max(xGap, 0);
    copies = std::max(copies, 0);
    yGap = std::max(yGap, 0);

    m_fault = PrintFileFault::None;
    m_printed.reset();
    const CFileDescriptor file = CFileDescriptor::OpenForReading(job->Path());
    struct stat st {};
    unsigned char headerBytes[RipHeader::kSize] = {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        INKORA_TRACE("cannot read %s", job->Path().c_str());
        return Outcome::FileUnreadable;
    }
    m_printed = FileIdentity::Of(st);
    if (sameFile && *sameFile != *m_printed) {
        INKORA_TRACE("%s is another file by now", job->Path().c_str());
        return Outcome::FileUnreadable;
    }
    if (st.st_size < off_t(RipHeader::kSize)) {
        m_fault = PrintFileFault::ShorterThanHeader;
        return Outcome::NotPrintFile;
    }
    if (CFileDescriptor::ReadAt(file.Get(), headerBytes, sizeof headerBytes, 0) != sizeof headerBytes) {
        INKORA_TRACE("cannot read %s", job->Path().c_str());
        return Outcome::FileUnreadable;
    }
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL); // a hint for a cold cache; failure is harmless
    RipHeader header = RipHeader::FromBytes(headerBytes);
    m_fault = header.CompleteFromFile(static_cast<std::uint64_t>(st.st_size));
    if (m_fault != PrintFileFault::None) {
        INKORA_TRACE("%s: %s", job->Path().c_str(), PrintFileFaultText(m_fault).c_str());
        return Outcome::NotPrintFile;
    }

    Layout layout;
    layout.line.planes = static_cast<std::uint32_t>(header.color);
    layout.line.bytesPerLine = header.byteperline;
    layout.line.stride = layout.line.bytesPerLine + std::uint64_t(xGap);
    layout.line.repeats = std::uint64_t(xCount);
    layout.height = header.height;
    // The driver takes a line's length and the header's sizes as 32-bit values: a job whose tiled line or
    // rewritten header does not fit would reach the printer truncated.
    const std::uint64_t driverWidth = std::uint64_t(header.width) * std::uint64_t(xCount);
    const std::uint64_t driverHeight = std::uint64_t(header.height) * std::uint64_t(copies);
    if (layout.line.LineSize() > INT_MAX || layout.line.PlaneSize() > UINT32_MAX ||
        driverWidth > UINT32_MAX || driverHeight > UINT32_MAX) {
        INKORA_TRACE("line record of %llu bytes is too large",
                     static_cast<unsigned long long>(layout.line.LineSize()));
        return Outcome::TooLarge;
    }
    RipHeader driverHeader = header;
    driverHeader.byteperline = static_cast<std::uint32_t>(layout.line.PlaneSize());
    driverHeader.width = static_cast<std::uint32_t>(driverWidth);
    driverHeader.height = static_cast<std::uint32_t>(driverHeight);

    CDriverLibrary driver(m_printerDll);
    if (!driver.IsLoaded()) {
        if (m_observer)
            m_observer->OnOperatorMessage(CDriverLibrary::NotLoadableMessage(m_printerDll));
        return Outcome::LibraryNotLoadable;
    }
    if (driver.InitPrinter(1) == 0) {
        INKORA_TRACE("INDEX_InitPrinter初始化打印失败");
        return Refused(job, FailureReason::InitRefused);
    }
    if (driver.StartPrint(driverHeader, 0) == 0) {
        INKORA_TRACE("INDEX_StartPrint开始打印失败");
        return Refused(job, FailureReason::StartRefused);
    }
    if (m_hooks && m_printerState.usbOnline.load())
        m_hooks->OnJobStart(m_printerDll);

    const Outcome outcome =
        CopyRun(driver, file, st, layout, job, m_observer, m_parameterFile).Print(copies, yGap);
    INKORA_TRACE("打印善后处理");
    return outcome;
}

CJobProcessor::Outcome CJobProcessor::Refused(const std::shared_ptr<CPrintJob>& job, FailureReason reason) {
    if (m_emptyQueue)
        m_emptyQueue(reason);
    CPrintRun::EndBeforeStart(job, m_observer, JobOutcome::Failed, reason);
    return reason == FailureReason::InitRefused ? Outcome::InitRefused : Outcome::StartRefused;
}

CJobProcessor::Outcome CJobProcessor::SecondPass(const std::shared_ptr<CPrintJob>& job, Outcome first,
                                                 int xCount, int xGap, int copies, int yGap) {
    const int mode =
        CIniFile::ReadInt(m_parameterFile, kUvSection, "nWhiteMode", CWhiteInkMode::kDefaultMode);
    if (mode != 1 && mode != 3)
        return first;
    switch (CIniFile::ReadInt(m_parameterFile, kUvSection, "nu", 0)) {
    case 1:
        break;
    case 2: // this was a second pass: back to the first
        BackToFirstPass();
        return first;
    default:
        return first;
    }
    // A job that was cancelled or failed owes no white pass.
    if (first != Outcome::Finished)
        return first;
    const FileIdentity printed = *m_printed;
    if (!CWhitePassKeys::Arm(m_parameterFile)) {
        Tell(m_parameterFile + ": " +
             GetLanguageText(
                 "REASON", "WhiteInkNotArmed",
                 "the white-ink settings cannot be written (Count and nu in section UV); the white "
                 "pass is not printed"));
        return Outcome::WhitePassLost; // the settings still say first pass: nothing to withdraw
    }
    const std::shared_ptr<CPrintJob> second =
        m_secondPassJob ? m_secondPassJob(job) : std::make_shared<CPrintJob>(job->Path(), job->Copies());
    const Outcome outcome = PrintPass(second, xCount, xGap, copies, yGap, printed);
    m_printed = printed; // what the caller disposes of is the file of the first pass
    // After the white pass, or in its place, the settings go back to the first pass.
    BackToFirstPass();
    if (Started(outcome))
        return outcome;
    if (!second->HasEnded())
        CPrintRun::EndBeforeStart(second, m_observer, JobOutcome::Failed, FailureReason::WhitePassWithdrawn);
    Tell(job->Path() + ": " + FailureReasonText(FailureReason::WhitePassWithdrawn));
    return Outcome::WhitePassLost;
}

void CJobProcessor::BackToFirstPass() {
    if (m_gate) {
        m_gate->PutBackAfterPass(); // the gate tells the operator when it closes
        return;
    }
    if (!CWhitePassKeys::PutBack(m_parameterFile))
        Tell(m_parameterFile + ": " +
             GetLanguageText(
                 "REASON", "WhiteInkNotReset",
                 "the white-ink settings cannot be put back to the first pass (Count=0 and nu=1 in "
                 "section UV); the next start of Inkora puts them back before it prints"));
}

void CJobProcessor::Tell(const std::string& text) {
    INKORA_TRACE("%s", text.c_str());
    if (m_observer)
        m_observer->OnOperatorMessage(text);
}

} // namespace inkora
