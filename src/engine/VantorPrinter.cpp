#include "engine/VantorPrinter.h"

#include "engine/DriverApi.h"
#include "engine/HotFolder.h"
#include "engine/LayoutSettings.h"
#include "engine/PrintFileFault.h"
#include "engine/PrintJob.h"
#include "engine/PrintRun.h"
#include "engine/PrinterLock.h"
#include "engine/SharedLibrary.h"
#include "engine/StationGate.h"
#include "shell/Trace.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace inkora {

namespace {
constexpr int kHotFolderWaitMs = 500;
constexpr auto kIdleSleep = std::chrono::milliseconds(100);

// The job's file is not there at all (as opposed to there but unreadable for now): waiting cannot bring it
// back, a new file of that name would be another job.
bool FileIsGone(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}
} // namespace

CVantorPrinter::CVantorPrinter(Paths paths, IPrintObserver* observer, CPrinterState& printerState,
                               IPrintControlHooks* hooks, const CLayoutSettings& layout,
                               CPrinterLock& printerLock, std::function<int()> hotFolderCopies)
    : m_paths(std::move(paths)), m_observer(observer), m_layout(layout), m_printerLock(printerLock),
      m_processor(
          m_paths.printerDll, m_paths.parameterFile, this, printerState, hooks,
          [this](FailureReason reason) { EndQueue(reason); },
          [this](const std::shared_ptr<CPrintJob>& first) { return MakeSecondPassJob(first); }) {
    if (!m_paths.hotFolder.empty())
        m_hotFolder = std::make_unique<CHotFolder>(
            m_paths.hotFolder, m_paths.iniFile, std::move(hotFolderCopies),
            static_cast<IHotFolderHost&>(*this), static_cast<IPrintObserver*>(this));
}

CVantorPrinter::~CVantorPrinter() {
    Stop();
    RemoveAllJobs();
}

void CVantorPrinter::SetStationGate(CStationGate* gate) {
    m_gate = gate;
    m_processor.SetStationGate(gate);
}

void CVantorPrinter::Start() {
    if (m_thread.joinable())
        return;
    m_stop.store(false);
    m_passEnd.store(false);
    m_thread = std::thread([this] { JobMonitorThread(); });
}

void CVantorPrinter::Stop() {
    m_stop.store(true);
    m_passEnd.store(true);
    Nudge();
    if (m_thread.joinable())
        m_thread.join();
}

void CVantorPrinter::Nudge() {
    {
        std::lock_guard lock(m_mutex); // pairs with the monitor thread's wait, so no nudge is lost
    }
    m_nudge.notify_all();
    if (m_hotFolder)
        m_hotFolder->Wake();
}

void CVantorPrinter::JobMonitorThread() {
    while (!m_stop.load()) {
        if (m_hotFolder)
            m_hotFolder->DisposePrinted(); // files whose ends went out while queue jobs printed
        // While the station takes no jobs, queued jobs and hot-folder files wait where they are; the gate
        // is asked again after each short sleep, so its retries run on this thread.
        if (m_gate && !m_gate->TakesJobs()) {
            std::unique_lock lock(m_mutex);
            m_nudge.wait_for(lock, kIdleSleep, [this] { return m_stop.load(); });
            continue;
        }
        // Cleared before the stop flag is read: a Stop in between sets it again afterwards.
        m_passEnd.store(false);
        if (m_stop.load())
            m_passEnd.store(true);
        bool retry = false;
        if (const std::shared_ptr<CPrintJob> job = NextWaitingJob(retry)) {
            INKORA_TRACE("A job needs to print");
            PrintQueuedJob(job, retry);
            continue;
        }
        // The hot folder pass paces the loop itself (it waits for a change, a due retry or a wake-up), so a
        // file dropped right after a pass is not held back by an extra sleep.
        if (m_hotFolder) {
            m_hotFolder->RunPass(kHotFolderWaitMs, m_passEnd);
            continue;
        }
        std::unique_lock lock(m_mutex);
        m_nudge.wait_for(lock, kIdleSleep, [this] {
            return m_stop.load() || std::any_of(m_jobs.begin(), m_jobs.end(), [this](const auto& job) {
                       return job->Status() == CPrintJob::kWaiting && !m_backoff.contains(job.get());
                   });
        });
    }
}

std::shared_ptr<CPrintJob> CVantorPrinter::NextWaitingJob(bool& retry) {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    // A later waiting job may go first while an earlier one backs off.
    const auto job = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const auto& j) { return IsDue(j, now); });
    if (job == m_jobs.end())
        return nullptr;
    retry = m_backoff.contains(job->get());
    m_inHand = *job;
    return *job;
}

bool CVantorPrinter::IsDue(const std::shared_ptr<CPrintJob>& job, Clock::time_point now) const {
    if (job->Status() != CPrintJob::kWaiting)
        return false;
    const auto backoff = m_backoff.find(job.get());
    return backoff == m_backoff.end() || now >= backoff->second.retryAt;
}

bool CVantorPrinter::QueueWaiting() const {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    return std::any_of(m_jobs.begin(), m_jobs.end(),
                       [&](const auto& job) { return job != m_inHand && IsDue(job, now); });
}

void CVantorPrinter::PrintQueuedJob(const std::shared_ptr<CPrintJob>& job, bool retry) {
    // The layout values the operator set at this moment, whichever document is open.
    const CJobProcessor::Outcome outcome =
        PrintLocked(job, retry, m_layout.XCount(), m_layout.XGap(), job->Copies(), m_layout.YGap());
    const bool gone =
        outcome == CJobProcessor::Outcome::FileUnreadable && !m_stop.load() && FileIsGone(job->Path());
    std::unique_lock lock(m_mutex);
    const auto queued = std::find(m_jobs.begin(), m_jobs.end(), job);
    if (CJobProcessor::Started(outcome) || queued == m_jobs.end() || job->Status() != CPrintJob::kWaiting) {
        m_backoff.erase(job.get());
        return;
    }
    if (gone) {
        // It ends at the moment it would have started, instead of waiting for a file that is not coming.
        job->End(JobOutcome::Failed, FailureReason::FileGone);
        m_backoff.erase(job.get());
        m_jobs.erase(queued);
        lock.unlock();
        OnStatusChanged(job, 1);
        return;
    }
    auto [entry, added] = m_backoff.try_emplace(job.get(), Backoff{{}, kFirstRetry});
    if (!added)
        entry->second.delay = std::min(entry->second.delay * 2, std::chrono::milliseconds(kLastRetry));
    entry->second.retryAt = Clock::now() + entry->second.delay;
    INKORA_TRACE("%s did not start; next try in %lld ms", job->Path().c_str(),
                 (long long)entry->second.delay.count());
}

CJobProcessor::Outcome CVantorPrinter::PrintLocked(const std::shared_ptr<CPrintJob>& job, bool retry,
                                                   int xCount, int xGap, int copies, int yGap) {
    CPrinterLock::Holder printer(m_printerLock, [this] { return m_stop.load(); });
    if (!printer)
        return CJobProcessor::Outcome::FileUnreadable; // stopping: the job keeps its status
    m_quiet.store(retry);
    const CJobProcessor::Outcome outcome = m_processor.Process(job, xCount, xGap, copies, yGap);
    m_quiet.store(false);
    // The same bytes can never print: the job ends failed with its reason instead of waiting for ever.
    if (outcome == CJobProcessor::Outcome::NotPrintFile) {
        job->SetPrintFileFault(m_processor.LastFault());
        CPrintRun::EndBeforeStart(job, m_observer, JobOutcome::Failed, FailureReason::NotAPrintFile);
    }
    PruneEnded();
    return outcome;
}

void CVantorPrinter::PruneEnded() {
    std::lock_guard lock(m_mutex);
    m_inHand.reset(); // called when the job in hand has been through the processor
    std::erase_if(m_jobs, [this](const std::shared_ptr<CPrintJob>& job) {
        const bool ended = job->HasEnded();
        if (ended)
            m_backoff.erase(job.get());
        return ended;
    });
}

bool CVantorPrinter::ProcessJob(const std::shared_ptr<CPrintJob>& job, int xCount, int xGap, int copies,
                                int yGap) {
    return CJobProcessor::Started(PrintLocked(job, false, xCount, xGap, copies, yGap));
}

void CVantorPrinter::AddPrintJob(const std::shared_ptr<CPrintJob>& job) {
    Enqueue(job, false);
}

void CVantorPrinter::Enqueue(const std::shared_ptr<CPrintJob>& job, bool inHand) {
    if (!job)
        return;
    job->SetOwner(this);
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(job);
        if (inHand)
            m_inHand = job;
    }
    Nudge();
}

std::shared_ptr<CPrintJob> CVantorPrinter::MakeSecondPassJob(const std::shared_ptr<CPrintJob>& first) {
    // The white pass belongs to its first: the same id and source, so the job list shows one job.
    auto job = std::make_shared<CPrintJob>(first->Path(), first->Copies());
    job->SetId(first->Id());
    job->SetSource(first->Source());
    Enqueue(job, true);
    if (m_observer)
        m_observer->OnJobAdded(job);
    return job;
}

void CVantorPrinter::EndQueue(FailureReason reason) {
    std::vector<std::shared_ptr<CPrintJob>> ended;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& job : m_jobs)
            if (job != m_inHand && !job->HasEnded()) {
                job->End(JobOutcome::Failed, reason);
                ended.push_back(job);
            }
        m_jobs.clear();
        m_backoff.clear();
    }
    for (const auto& job : ended)
        OnStatusChanged(job, 1);
}

CVantorPrinter::Steered CVantorPrinter::Steer(const std::shared_ptr<CPrintJob>& job, Steering steering) {
    bool report = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
        if (!job || it == m_jobs.end() || job->HasEnded())
            return Steered::NotQueued;
        const int status = job->Status();
        if (steering == Steering::Release) {
            // A job held in hand (the Stop command while it waited for the printer) may go on too.
            if (!job->Release())
                return Steered::NotHeld;
            report = true;
        } else if (job == m_inHand) {
            if (steering != Steering::Cancel)
                return Steered::InHand;
        } else if (steering == Steering::Cancel) {
            if (status != CPrintJob::kWaiting && status != CPrintJob::kHeld)
                return Steered::InHand;
            job->End(JobOutcome::Cancelled);
            m_backoff.erase(job.get());
            m_jobs.erase(it);
            report = true;
        } else if (status != CPrintJob::kWaiting) {
            return Steered::NotWaiting;
        } else if (steering == Steering::Hold) {
            job->SetStatus(CPrintJob::kHeld);
            report = true;
        } else {
            Move(std::size_t(it - m_jobs.begin()), steering);
        }
    }
    if (steering == Steering::Cancel && !report)
        job->Cancel(); // in hand: as the Stop command cancels it
    if (report)
        OnStatusChanged(job, 1);
    if (steering == Steering::Release)
        Nudge();
    return Steered::Done;
}

void CVantorPrinter::Move(std::size_t index, Steering steering) {
    // Moves pass over held jobs and the job in hand: only the order of the waiting jobs changes. A job
    // that is first (or last) already stays where it is.
    const auto waiting = [this](const std::shared_ptr<CPrintJob>& job) {
        return job != m_inHand && job->Status() == CPrintJob::kWaiting;
    };
    const auto job = m_jobs.begin() + std::ptrdiff_t(index);
    if (steering == Steering::Top) {
        std::rotate(m_jobs.begin(), job, job + 1);
    } else if (steering == Steering::Up) {
        const auto before = std::find_if(std::make_reverse_iterator(job), m_jobs.rend(), waiting);
        if (before != m_jobs.rend())
            std::rotate(std::prev(before.base()), job, job + 1);
    } else if (steering == Steering::Down) {
        const auto after = std::find_if(job + 1, m_jobs.end(), waiting);
        if (after != m_jobs.end())
            std::rotate(job, job + 1, after + 1);
    }
}

std::shared_ptr<CPrintJob> CVantorPrinter::Print(const std::string& path, int copies) {
    auto job = std::make_shared<CPrintJob>(path, copies);
    AddPrintJob(job);
    if (m_observer)
        m_observer->OnJobAdded(job);
    return job;
}

bool CVantorPrinter::TogglePause(const std::shared_ptr<CPrintJob>& job) {
    if (!job)
        return true;
    if (job->Status() == CPrintJob::kPaused) {
        ResumeJob(job);
        return true;
    }
    PauseJob(job);
    return false;
}

bool CVantorPrinter::RemoveJob(int index) {
    if (index == -1)
        return true;
    std::lock_guard lock(m_mutex);
    if (index < 0 || std::size_t(index) >= m_jobs.size()) {
        INKORA_TRACE("no job at index %d", index);
        return false;
    }
    m_backoff.erase(m_jobs[std::size_t(index)].get());
    m_jobs.erase(m_jobs.begin() + index);
    return true;
}

bool CVantorPrinter::RemoveJob(const std::string& path) {
    return RemoveJob(IndexOf(path));
}

bool CVantorPrinter::RemoveAllJobs() {
    std::lock_guard lock(m_mutex);
    m_jobs.clear();
    m_backoff.clear();
    return true;
}

int CVantorPrinter::ListJobs(std::vector<std::string>& paths) const {
    paths.clear();
    for (const auto& job : Jobs())
        paths.push_back(job->Path());
    return int(paths.size());
}

void CVantorPrinter::ForEachJob(
    const std::function<void(const std::shared_ptr<CPrintJob>&)>& function) const {
    // A copy, so the function may steer or even remove jobs without deadlocking the queue.
    for (const auto& job : Jobs())
        function(job);
}

std::vector<std::shared_ptr<CPrintJob>> CVantorPrinter::Jobs() const {
    std::lock_guard lock(m_mutex);
    return m_jobs;
}

std::shared_ptr<CPrintJob> CVantorPrinter::InHand() const {
    std::lock_guard lock(m_mutex);
    return m_inHand;
}

std::shared_ptr<CPrintJob> CVantorPrinter::JobAt(int index) const {
    std::lock_guard lock(m_mutex);
    return index >= 0 && std::size_t(index) < m_jobs.size() ? m_jobs[std::size_t(index)] : nullptr;
}

int CVantorPrinter::IndexOf(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto it =
        std::find_if(m_jobs.begin(), m_jobs.end(), [&](const auto& job) { return job->Path() == path; });
    return it == m_jobs.end() ? -1 : int(it - m_jobs.begin());
}

std::shared_ptr<CPrintJob> CVantorPrinter::JobNamed(const std::string& path) const {
    return JobAt(IndexOf(path));
}

int CVantorPrinter::PauseJob(const std::shared_ptr<CPrintJob>& job) {
    if (job)
        job->Pause();
    return 0;
}
int CVantorPrinter::PauseJob(int index) {
    return PauseJob(JobAt(index));
}
int CVantorPrinter::PauseJob(const std::string& path) {
    return PauseJob(JobNamed(path));
}

int CVantorPrinter::ResumeJob(const std::shared_ptr<CPrintJob>& job) {
    if (job)
        job->Resume();
    return 0;
}
int CVantorPrinter::ResumeJob(int index) {
    return ResumeJob(JobAt(index));
}
int CVantorPrinter::ResumeJob(const std::string& path) {
    return ResumeJob(JobNamed(path));
}

int CVantorPrinter::CancelJob(const std::shared_ptr<CPrintJob>& job) {
    if (job)
        job->Cancel();
    return 0;
}
int CVantorPrinter::CancelJob(int index) {
    return CancelJob(JobAt(index));
}
int CVantorPrinter::CancelJob(const std::string& path) {
    return CancelJob(JobNamed(path));
}

int CVantorPrinter::SettingDialog(void* parent) {
    const CSharedLibrary library(m_paths.settingDll);
    const auto dialog = reinterpret_cast<SettingDialogFn>(library.Symbol("SettingDialog"));
    if (!dialog) {
        INKORA_TRACE("no SettingDialog in %s %s", m_paths.settingDll.c_str(), library.Error().c_str());
        return 0;
    }
    return dialog(parent);
}

void CVantorPrinter::OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) {
    if (m_observer)
        m_observer->OnStatusChanged(job, copy);
}

void CVantorPrinter::OnOperatorMessage(const std::string& text) {
    if (m_quiet.load()) {
        INKORA_TRACE("again: %s", text.c_str());
        return;
    }
    if (m_observer)
        m_observer->OnOperatorMessage(text);
}

void CVantorPrinter::OnOperatorNotice(const std::string& text) {
    if (m_quiet.load()) {
        INKORA_TRACE("again: %s", text.c_str());
        return;
    }
    if (m_observer)
        m_observer->OnOperatorNotice(text);
}

void CVantorPrinter::OnJobAdded(const std::shared_ptr<CPrintJob>& job) {
    if (m_observer)
        m_observer->OnJobAdded(job);
}

void CVantorPrinter::OnHeaderReceived(const RipHeader& header) {
    if (m_observer)
        m_observer->OnHeaderReceived(header);
}

void CVantorPrinter::AfterReports(std::function<void()> then) {
    if (m_observer)
        m_observer->AfterReports(std::move(then));
    else
        then();
}

void CVantorPrinter::FinishHotFolder() {
    if (m_hotFolder && !m_thread.joinable())
        m_hotFolder->DisposePrinted();
}

void CVantorPrinter::OnCurrentFolder(const std::string& folder) {
    if (m_observer)
        m_observer->OnCurrentFolder(folder);
}

void CVantorPrinter::QueueHotFolderJob(const std::shared_ptr<CPrintJob>& job) {
    Enqueue(job, true);
    OnJobAdded(job);
}

IHotFolderHost::Printed CVantorPrinter::PrintHotFolderJob(const std::shared_ptr<CPrintJob>& job, bool retry) {
    using Outcome = CJobProcessor::Outcome;
    // Tiling and gaps never apply to hot-folder jobs.
    const Outcome outcome = PrintLocked(job, retry, 1, 0, job->Copies(), 0);
    if (m_gate && !m_gate->Reason().empty())
        m_passEnd.store(true); // the rest of the pass waits until the station takes jobs again
    Printed printed;
    if (outcome == Outcome::NotPrintFile || outcome == Outcome::NoRasterData) {
        // The same bytes can never print; the job has ended failed with its reason.
        printed.result = Printed::Result::Unprintable;
        printed.file = m_processor.PrintedFile();
        printed.reason = outcome == Outcome::NoRasterData ? FailureReasonText(FailureReason::NoRasterData)
                                                          : PrintFileFaultText(m_processor.LastFault());
        return printed;
    }
    if (!CJobProcessor::Started(outcome)) {
        if (!m_stop.load()) // a stop is no failure of the file
            printed.failure = outcome == Outcome::FileUnreadable && FileIsGone(job->Path())
                                  ? FailureReason::FileGone
                                  : CJobProcessor::NotStartedReason(outcome);
        return printed;
    }
    printed.file = m_processor.PrintedFile();
    switch (outcome) {
    case Outcome::ReadError:
    case Outcome::FileChanged:
    case Outcome::WhitePassLost:
        printed.result = Printed::Result::Failed;
        break;
    default:
        printed.result = Printed::Result::Ended;
        break;
    }
    return printed;
}

} // namespace inkora
