/*
 * Implements a job's status bookkeeping and the request handshake with its printing thread.
 * SetStatus is the one place the status changes: it drops an earlier failure reason, takes the
 * ending lock for the three end statuses, and refreshes the cached status text. Pause, Resume,
 * Cancel and Release set and clear the three manual-reset events under one mutex, and PollControl
 * reads those events without locking.
 */
#include "engine/PrintJob.h"

#include "engine/PrintObserver.h"
#include "shell/LanguageText.h"
#include "shell/Trace.h"

namespace inkora {

namespace {

struct StatusKey {
    const char* key;
    const char* def;
};

// Texts of the statuses 0..9 in the language file's "PANE" section; null where a status has no text.
constexpr StatusKey kStatusTexts[] = {
    {"25", "保持"},     {"28", "等待"},     {"27", "输出"},      {"26", "暂停"},      {nullptr, nullptr},
    {nullptr, nullptr}, {"29", "输出结束"}, {"210", "输出取消"}, {"211", "输出失败"}, {"212", "预处理..."},
};

} // namespace

CPrintJob::CPrintJob(std::string path, int copies) : m_copies(copies), m_path(std::move(path)) {}

bool CPrintJob::IsPrintingStatus(int status) {
    // Statuses 4 and 5, which the engine does not set itself, count as printing along with 2, so
    // Pause acts on them and Cancel does not hold them.
    return status == kPrinting || status == 4 || status == 5;
}

void CPrintJob::SetStatus(int status) {
    INKORA_TRACE("%d", status);
    // Any status but failed, kPreprocessing included, forgets the reason and fault; End stores the
    // reason before calling this, so a failure keeps it.
    if (status != kFailed) {
        m_failure.store(FailureReason::None);
        m_fault.store(PrintFileFault::None);
    }
    // The exclusive lock is taken only for an end status, so ending waits until every shared lock
    // from KeepFromEnding is released; other changes never wait.
    std::unique_lock ending(m_ending, std::defer_lock);
    if (status == kFinished || status == kCancelled || status == kFailed)
        ending.lock();
    m_status.store(status);
    UpdateStatusString();
}

void CPrintJob::End(JobOutcome outcome, FailureReason reason) {
    switch (outcome) {
    case JobOutcome::Printed:
        SetStatus(kFinished);
        break;
    case JobOutcome::Cancelled:
        SetStatus(kCancelled);
        break;
    case JobOutcome::Failed:
        // The reason first, so that whoever sees the failed status finds its reason.
        m_failure.store(reason);
        SetStatus(kFailed);
        break;
    case JobOutcome::None:
        break;
    }
}

// Derived from the status alone, so a failure reason stored without status 8 gives no outcome.
JobOutcome CPrintJob::Outcome() const {
    switch (Status()) {
    case kFinished:
        return JobOutcome::Printed;
    case kCancelled:
        return JobOutcome::Cancelled;
    case kFailed:
        return JobOutcome::Failed;
    default:
        return JobOutcome::None;
    }
}

std::string CPrintJob::GetReasonString() const {
    if (Status() != kFailed)
        return {};
    // A failure as not a print file names the broken rule when SetPrintFileFault recorded one;
    // otherwise the kind's general text is used.
    if (const PrintFileFault fault = m_fault.load();
        Failure() == FailureReason::NotAPrintFile && fault != PrintFileFault::None)
        return PrintFileFaultText(fault);
    return FailureReasonText(Failure());
}

std::string CPrintJob::StatusText(int status) {
    // Rows 4 and 5 have null keys, so they and anything outside 0..9 give empty; status 7, for
    // example, looks up key "210".
    if (status < 0 || status >= int(std::size(kStatusTexts)) || !kStatusTexts[status].key)
        return {};
    return GetLanguageText("PANE", kStatusTexts[status].key, kStatusTexts[status].def);
}

void CPrintJob::UpdateStatusString() {
    std::string text = StatusText(m_status.load());
    // An empty text leaves the cached one, so a job at status 4 keeps showing its previous
    // status's text.
    if (text.empty())
        return;
    std::lock_guard lock(m_textMutex);
    m_statusText = std::move(text);
}

std::string CPrintJob::GetStatusString() {
    // Recomputes from the current status before reading the cache under its mutex.
    UpdateStatusString();
    std::lock_guard lock(m_textMutex);
    return m_statusText;
}

std::string CPrintJob::GetStatusLine() {
    std::string line = GetStatusString();
    if (const std::string reason = GetReasonString(); !reason.empty())
        line += ": " + reason;
    return line;
}

void CPrintJob::Pause() {
    std::lock_guard lock(m_requestMutex);
    // Setting pause and clearing the other two leaves exactly one request pending.
    if (!IsPrintingStatus(Status()))
        return;
    m_pauseEvent.Set();
    m_resumeEvent.Reset();
    m_cancelEvent.Reset();
}

void CPrintJob::Resume() {
    std::lock_guard lock(m_requestMutex);
    if (Status() != kPaused)
        return;
    m_resumeEvent.Set();
    m_pauseEvent.Reset();
    m_cancelEvent.Reset();
}

bool CPrintJob::Cancel() {
    bool held = false;
    {
        std::lock_guard lock(m_requestMutex);
        const int status = Status();
        // Printed and cancelled jobs keep their outcome; a failed job falls through and is held.
        if (status == kFinished || status == kCancelled)
            return true;
        // The cancel event is also set for a job that is not printing yet: a printing thread that picked the
        // job up a moment ago then still aborts it at its first line instead of printing a held job.
        m_cancelEvent.Set();
        m_pauseEvent.Reset();
        m_resumeEvent.Reset();
        // Waiting, failed and preprocessing jobs become held; a printing or paused job keeps its
        // status and only the cancel event tells its thread; an already held job is not set again
        // or reported.
        held = !IsPrintingStatus(status) && status != kPaused && status != kHeld;
        if (held)
            SetStatus(kHeld);
    }
    // Outside the lock: the reporter may look at the job.
    IPrintObserver* reporter = m_reporter.load();
    if (held && reporter)
        if (const std::shared_ptr<CPrintJob> self = weak_from_this().lock())
            reporter->OnStatusChanged(self, 1);
    return true;
}

bool CPrintJob::Release() {
    std::lock_guard lock(m_requestMutex);
    if (Status() != kHeld)
        return false;
    // Clearing the cancel event that Cancel left is what lets the job print instead of being
    // aborted at its first line.
    m_cancelEvent.Reset();
    m_pauseEvent.Reset();
    m_resumeEvent.Reset();
    SetStatus(kWaiting);
    return true;
}

JobRecord CPrintJob::Snapshot() const {
    JobRecord record;
    record.id = Id();
    record.source = Source();
    record.peer = Peer();
    record.name = Path();
    record.copies = Copies();
    record.status = Status();
    record.outcome = Outcome();
    record.reason = Failure();
    record.linesPrinted = LinesPrinted();
    record.linesTotal = LinesTotal();
    return record;
}

std::string CPrintJob::Peer() const {
    std::lock_guard lock(m_textMutex);
    return m_peer;
}

void CPrintJob::SetPeer(std::string peer) {
    std::lock_guard lock(m_textMutex);
    m_peer = std::move(peer);
}

// Order is pause, resume, cancel; the request methods keep at most one of them set.
int CPrintJob::PollControl() const {
    if (m_pauseEvent.IsSet())
        return kPauseRequest;
    if (m_resumeEvent.IsSet())
        return kResumeRequest;
    if (m_cancelEvent.IsSet())
        return kCancelRequest;
    return kNoRequest;
}

} // namespace inkora
