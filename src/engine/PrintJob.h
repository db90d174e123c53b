#pragma once

#include "engine/JobOutcome.h"
#include "engine/JobRecord.h"
#include "engine/ManualResetEvent.h"
#include "engine/PrintFileFault.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace inkora {

class CVantorPrinter;
class IPrintObserver;

// One entry of work for the printer: a print file (or a network stream) printed a number of times, with its
// status, progress, localised status text and the three requests (pause, resume, cancel) through which the
// user interface steers the thread that prints it. The job prints nothing itself.
//
// An ended job keeps its outcome in its status: 6 printed, 7 cancelled, 8 failed (with a reason). A cancel or
// a driver error never ends in 6, so nothing reports a job as printed that was not.
//
// A job also carries what the station's job list needs: the id the job registry gives it (0 until then),
// where it came from (a network job with its peer), and the lines printed so far and in all, over all
// copies, which the printing thread keeps up to date.
//
// Always held by std::shared_ptr. Pause/Resume/Cancel run on the UI thread; SetStatus, progress updates and
// PollControl on the printing thread; every accessor is safe to call from any thread.
class CPrintJob : public std::enable_shared_from_this<CPrintJob> {
public:
    // Status values; the engine sets all but 4, 5 and 9. The last three are the ends of a job.
    static constexpr int kHeld = 0;
    static constexpr int kWaiting = 1;
    static constexpr int kPrinting = 2;
    static constexpr int kPaused = 3;
    static constexpr int kFinished = 6; // printed: every copy reached the end
    static constexpr int kCancelled = 7;
    static constexpr int kFailed = 8;
    static constexpr int kPreprocessing = 9;

    // What PollControl found pending.
    static constexpr int kNoRequest = 0;
    static constexpr int kPauseRequest = 1;
    static constexpr int kResumeRequest = 2;
    static constexpr int kCancelRequest = 3;

    // The path a network job shows in place of a file.
    static constexpr const char* kNetworkJobPath = "网络接口打印任务";

    CPrintJob(std::string path, int copies);
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    int Status() const { return m_status.load(); }
    // Stores the status and refreshes the status text. Posting the change is the caller's business. Any
    // status but failed forgets the reason of an earlier failure (a failed hot-folder job that starts again).
    void SetStatus(int status);
    // While the lock is held the job does not end (a status change to an end waits for it): a report that
    // found the job not ended reads it so while it runs.
    std::shared_lock<std::shared_mutex> KeepFromEnding() const { return std::shared_lock(m_ending); }
    // Ends the job with an outcome: status 6, 7 or 8, and for a failure its reason.
    void End(JobOutcome outcome, FailureReason reason = FailureReason::None);
    // The outcome its status shows; None while the job has not ended.
    JobOutcome Outcome() const;
    bool HasEnded() const { return Outcome() != JobOutcome::None; }
    FailureReason Failure() const { return m_failure.load(); }
    // The rule of a print file that the job's file breaks, set before the job fails as not a print file,
    // so that its reason names the rule rather than only the kind.
    void SetPrintFileFault(PrintFileFault fault) { m_fault.store(fault); }
    // Why the job failed, in the current language; empty unless it failed for a known reason.
    std::string GetReasonString() const;
    // The status text, and for a failed job ": " and its reason: the job's state in one line.
    std::string GetStatusLine();
    // Looks up the text of the current status in the language file ("PANE" section); statuses without a
    // text (4, 5, out of range) keep the previous one.
    void UpdateStatusString();
    // The current status's text in the current language.
    std::string GetStatusString();
    // The text of a status value in the current language; empty for a status without one (4, 5, out of
    // range).
    static std::string StatusText(int status);

    int Copies() const { return m_copies.load(); }
    void SetCopies(int copies) { m_copies.store(copies); }
    // Percentage of the current copy's raster lines handed to the driver.
    int Progress() const { return m_progress.load(); }
    void SetProgress(int progress) { m_progress.store(progress); }

    const std::string& Path() const { return m_path; }
    // The controller whose queue holds the job; null for a network job or before it is queued.
    CVantorPrinter* Owner() const { return m_owner.load(); }
    void SetOwner(CVantorPrinter* owner) { m_owner.store(owner); }

    std::uint64_t Id() const { return m_id.load(); }
    void SetId(std::uint64_t id) { m_id.store(id); }
    JobSource Source() const { return m_source.load(); }
    void SetSource(JobSource source) { m_source.store(source); }
    // A network job's client, "address:port"; empty for the other sources.
    std::string Peer() const;
    void SetPeer(std::string peer);
    // Lines handed to the driver (or received from the client) over all copies, and the lines of all
    // copies (0 while unknown). Set on the printing thread before every line; cheap to read anywhere.
    std::int64_t LinesPrinted() const { return m_linesPrinted.load(std::memory_order_relaxed); }
    std::int64_t LinesTotal() const { return m_linesTotal.load(std::memory_order_relaxed); }
    void SetLinesPrinted(std::int64_t lines) { m_linesPrinted.store(lines, std::memory_order_relaxed); }
    void SetLinesTotal(std::int64_t lines) { m_linesTotal.store(lines, std::memory_order_relaxed); }
    // What the job itself knows of its record, as it is now: no times, rate or place in the queue, which
    // its keepers add.
    JobRecord Snapshot() const;

    // Told of the status change a Cancel makes without a printing thread (a job that was not printing is
    // held), so the job list hears of it like any other change. Null: nobody.
    void SetReporter(IPrintObserver* reporter) { m_reporter.store(reporter); }

    // Requests to the printing thread. Each sets its own event and clears the other two, so at most one
    // request is pending. Pause acts on a printing job, Resume on a paused one; Cancel on a job that is not
    // printing holds it (status 0) so it is never picked up, except a printed or cancelled job, which keeps
    // its outcome (a failed one is held: a failed hot-folder file is then not tried again). Cancel always
    // returns true.
    void Pause();
    void Resume();
    bool Cancel();
    // Puts a held job back to waiting and forgets the requests a Cancel left, so it prints when its turn
    // comes instead of being aborted at its first line. False (nothing done) unless the job was held.
    bool Release();
    // The pending request without waiting: pause before resume before cancel; kNoRequest when none.
    int PollControl() const;

private:
    static bool IsPrintingStatus(int status);

    mutable std::shared_mutex m_ending;
    std::atomic<int> m_status{kWaiting};
    std::atomic<FailureReason> m_failure{FailureReason::None};
    std::atomic<PrintFileFault> m_fault{PrintFileFault::None};
    std::atomic<int> m_copies;
    std::atomic<int> m_progress{0};
    const std::string m_path;
    mutable std::mutex m_textMutex; // guards m_statusText and m_peer
    std::string m_statusText;
    std::atomic<CVantorPrinter*> m_owner{nullptr};
    std::atomic<std::uint64_t> m_id{0};
    std::atomic<JobSource> m_source{JobSource::File};
    std::string m_peer; // guarded by m_textMutex
    std::atomic<std::int64_t> m_linesPrinted{0};
    std::atomic<std::int64_t> m_linesTotal{0};
    std::atomic<IPrintObserver*> m_reporter{nullptr};
    std::mutex m_requestMutex; // serialises Pause/Resume/Cancel so their event updates do not interleave
    CManualResetEvent m_cancelEvent;
    CManualResetEvent m_pauseEvent;
    CManualResetEvent m_resumeEvent;
};

} // namespace inkora
