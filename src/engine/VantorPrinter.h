#pragma once

#include "engine/HotFolderHost.h"
#include "engine/JobProcessor.h"
#include "engine/PrintObserver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inkora {

class CHotFolder;
class CLayoutSettings;
class CPrinterLock;
class CPrinterState;
class CPrintJob;
class CStationGate;
class IPrintControlHooks;

// The printer controller: owns the queue of jobs (in the order they were added), runs the monitor thread
// that prints the first waiting job with the job processor and, while nothing waits, runs hot folder passes;
// steers jobs (pause, resume, cancel) for the front ends and opens the printer's settings dialog.
//
// The queue is guarded: the front end's thread adds and steers, the monitor thread picks and prints. Every
// job it prints holds the printer lock, which it shares with the network server, so one job prints at a
// time. A waiting job that cannot start stays waiting and is tried again after a growing back-off; the
// operator is told once per failure, not once per retry. A job leaves the queue once it has ended
// (printed, cancelled or failed); the front ends keep their own references. When the printer refuses a
// job, every other job the queue held ends failed with the same reason. A white-ink second pass is a job
// of its own (with its first pass's id and source) that prints at once after its first.
// Destruction waits for a running job to end.
//
// Queue jobs go before the hot folder's files: a pass gives way between files as soon as a queue job
// waits, and goes on after it.
//
// The job in hand is the one the monitor thread took (from the queue or the hot folder, and its white
// pass) until it has been through the job processor. Steer acts on the other queue jobs by the queue's
// rules: hold and release, cancel (a waiting or held job ends cancelled and leaves the queue; the job in
// hand is cancelled as the Stop command does), and moves among the waiting jobs.
class CVantorPrinter : private IPrintObserver, private IHotFolderHost {
public:
    struct Paths {
        std::string printerDll;    // printer driver library
        std::string settingDll;    // printer setting library
        std::string parameterFile; // tyconfig.ini
        std::string iniFile;       // Inkora.ini (DeleteListSource)
        std::string hotFolder;     // empty: no hot folder
    };

    // observer and hooks may be null. hotFolderCopies gives the copies of each new hot-folder job.
    CVantorPrinter(Paths paths, IPrintObserver* observer, CPrinterState& printerState,
                   IPrintControlHooks* hooks, const CLayoutSettings& layout, CPrinterLock& printerLock,
                   std::function<int()> hotFolderCopies);
    ~CVantorPrinter();
    CVantorPrinter(const CVantorPrinter&) = delete;
    CVantorPrinter& operator=(const CVantorPrinter&) = delete;

    // The gate the monitor thread asks before it takes a queue job or runs a hot folder pass; while it is
    // closed they wait, and a pass in progress ends after its file. Before Start; may be null.
    void SetStationGate(CStationGate* gate);
    // Starts the monitor thread; Stop ends it after the job or hot-folder file in hand (idempotent).
    void Start();
    void Stop();

    bool ProcessJob(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap, int copies, int yGap);

    enum class Steering { Hold, Release, Cancel, Up, Down, Top };
    enum class Steered {
        Done,       // done (a move with nowhere to go is done too)
        NotQueued,  // the job is not in this queue
        InHand,     // the job is printing or about to: only a cancel acts on it
        NotWaiting, // hold and moves need a waiting job
        NotHeld,    // release needs a held job
    };
    // Acts on a queue job; a change of status is reported to the observer. Any thread.
    Steered Steer(const std::shared_ptr<CPrintJob>& job, Steering steering);

    // Appends the job to the queue and makes this controller its owner. Reports nothing.
    void AddPrintJob(const std::shared_ptr<CPrintJob>& job);
    // The Print command: a job for path with copies, queued and reported to the observer.
    std::shared_ptr<CPrintJob> Print(const std::string& path, int copies);
    // The Pause command's toggle: a paused job is resumed, any other paused. Returns the new pause-caption
    // flag (true: the command now offers to pause).
    bool TogglePause(const std::shared_ptr<CPrintJob>& job);

    // -1 removes nothing and succeeds; another index outside the queue fails.
    bool RemoveJob(int index);
    bool RemoveJob(const std::string& path);
    bool RemoveAllJobs();
    int ListJobs(std::vector<std::string>& paths) const;
    void ForEachJob(const std::function<void(const std::shared_ptr<CPrintJob>&)>& function) const;
    std::vector<std::shared_ptr<CPrintJob>> Jobs() const;
    // The job the monitor thread took and has not finished with (it may still wait for the printer); null
    // when none.
    std::shared_ptr<CPrintJob> InHand() const;

    // All return 0, as the commands that call them expect; unknown jobs are ignored.
    int PauseJob(const std::shared_ptr<CPrintJob>& job);
    int PauseJob(int index);
    int PauseJob(const std::string& path);
    int ResumeJob(const std::shared_ptr<CPrintJob>& job);
    int ResumeJob(int index);
    int ResumeJob(const std::string& path);
    int CancelJob(const std::shared_ptr<CPrintJob>& job);
    int CancelJob(int index);
    int CancelJob(const std::string& path);

    // The hot folder; null when there is none.
    CHotFolder* HotFolder() const { return m_hotFolder.get(); }
    // After Stop, once every end has gone out: moves or deletes the hot-folder files printed last.
    void FinishHotFolder();

    // Loads the setting library, shows its dialog (parent: the main window or null), unloads it. The
    // dialog's result; 0 when the library or its entry point is missing.
    int SettingDialog(void* parent);

    // Back-off of a waiting job that could not start: first retry after this, doubling up to the last.
    static constexpr std::chrono::milliseconds kFirstRetry{1000};
    static constexpr std::chrono::milliseconds kLastRetry{30000};

private:
    using Clock = std::chrono::steady_clock;
    struct Backoff {
        Clock::time_point retryAt;
        std::chrono::milliseconds delay;
    };

    void JobMonitorThread();
    // Removes the jobs that have ended from the queue.
    void PruneEnded();
    std::shared_ptr<CPrintJob> NextWaitingJob(bool& retry);
    // With the lock held: a waiting job the monitor thread may take now (not backing off after a failed
    // start).
    bool IsDue(const std::shared_ptr<CPrintJob>& job, Clock::time_point now) const;
    void PrintQueuedJob(const std::shared_ptr<CPrintJob>& job, bool retry);
    CJobProcessor::Outcome PrintLocked(const std::shared_ptr<CPrintJob>& job, bool retry, int xCount,
                                       int xGap, int copies, int yGap);
    std::shared_ptr<CPrintJob> JobAt(int index) const;
    std::shared_ptr<CPrintJob> JobNamed(const std::string& path) const;
    int IndexOf(const std::string& path) const;
    void Nudge();
    // Appends the job to the queue; inHand: the monitor thread prints it now.
    void Enqueue(const std::shared_ptr<CPrintJob>& job, bool inHand);
    // The printer refused a job: every other job of the queue ends failed with the reason and leaves it.
    void EndQueue(FailureReason reason);
    std::shared_ptr<CPrintJob> MakeSecondPassJob(const std::shared_ptr<CPrintJob>& first);
    // With the lock held: moves the waiting job at index as steering says.
    void Move(std::size_t index, Steering steering);

    // IPrintObserver: the job processor reports through the controller, which keeps retries quiet.
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) override;
    void OnOperatorMessage(const std::string& text) override;
    void OnOperatorNotice(const std::string& text) override;
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override;
    void OnHeaderReceived(const RipHeader& header) override;
    void OnCurrentFolder(const std::string& folder) override;
    void AfterReports(std::function<void()> then) override;

    // IHotFolderHost
    void QueueHotFolderJob(const std::shared_ptr<CPrintJob>& job) override;
    bool QueueWaiting() const override;
    Printed PrintHotFolderJob(const std::shared_ptr<CPrintJob>& job, bool retry) override;

    Paths m_paths;
    IPrintObserver* m_observer;
    const CLayoutSettings& m_layout;
    CPrinterLock& m_printerLock;
    CJobProcessor m_processor;
    std::unique_ptr<CHotFolder> m_hotFolder;

    mutable std::mutex m_mutex; // guards m_jobs, m_backoff, m_inHand
    std::vector<std::shared_ptr<CPrintJob>> m_jobs;
    std::shared_ptr<CPrintJob> m_inHand;
    std::map<const CPrintJob*, Backoff> m_backoff;
    std::condition_variable m_nudge;

    CStationGate* m_gate = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_passEnd{false}; // a hot folder pass returns after its file: stop, or the gate closed
    std::atomic<bool> m_quiet{false};   // a retry is running: its operator messages were already shown once
    std::thread m_thread;
};

} // namespace inkora
