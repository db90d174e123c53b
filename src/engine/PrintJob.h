#pragma once

#include "engine/JobOutcome.h"
#include "engine/ManualResetEvent.h"

#include <atomic>
#include <mutex>
#include <string>

namespace inkora {

class CVantorPrinter;

// One entry of work for the printer: a print file (or a network stream) printed a number of times, with its
// status, progress, localised status text and the three requests (pause, resume, cancel) through which the
// user interface steers the thread that prints it. The job prints nothing itself.
//
// An ended job keeps its outcome in its status: 6 printed, 7 cancelled, 8 failed (with a reason). A cancel or
// a driver error never ends in 6, so nothing reports a job as printed that was not.
//
// Always held by std::shared_ptr. Pause/Resume/Cancel run on the UI thread; SetStatus, progress updates and
// PollControl on the printing thread; every accessor is safe to call from any thread.
class CPrintJob {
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
    // Ends the job with an outcome: status 6, 7 or 8, and for a failure its reason.
    void End(JobOutcome outcome, FailureReason reason = FailureReason::None);
    // The outcome its status shows; None while the job has not ended.
    JobOutcome Outcome() const;
    bool HasEnded() const { return Outcome() != JobOutcome::None; }
    FailureReason Failure() const { return m_failure.load(); }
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

    // Requests to the printing thread. Each sets its own event and clears the other two, so at most one
    // request is pending. Pause acts on a printing job, Resume on a paused one; Cancel on a job that is not
    // printing holds it (status 0) so it is never picked up, except a printed or cancelled job, which keeps
    // its outcome (a failed one is held: a failed hot-folder file is then not tried again). Cancel always
    // returns true.
    void Pause();
    void Resume();
    bool Cancel();
    // The pending request without waiting: pause before resume before cancel; kNoRequest when none.
    int PollControl() const;

private:
    static bool IsPrintingStatus(int status);

    std::atomic<int> m_status{kWaiting};
    std::atomic<FailureReason> m_failure{FailureReason::None};
    std::atomic<int> m_copies;
    std::atomic<int> m_progress{0};
    const std::string m_path;
    mutable std::mutex m_textMutex; // guards m_statusText
    std::string m_statusText;
    std::atomic<CVantorPrinter*> m_owner{nullptr};
    std::mutex m_requestMutex; // serialises Pause/Resume/Cancel so their event updates do not interleave
    CManualResetEvent m_cancelEvent;
    CManualResetEvent m_pauseEvent;
    CManualResetEvent m_resumeEvent;
};

} // namespace inkora
