#include "engine/PrintService.h"

#include "engine/HotFolder.h"
#include "engine/JobRules.h"
#include "engine/PrintJob.h"
#include "shell/LanguageText.h"

#include <algorithm>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace inkora {

namespace {

using Action = IJobControl::Action;
using Result = IJobControl::Result;

Result Refused(const char* key, const char* fallback, std::initializer_list<std::string_view> arguments) {
    Result result;
    result.ok = false;
    result.reason = FormatText(GetLanguageText("SERVICE", key, fallback), arguments);
    return result;
}

Result Refused(const JobRefusal& refusal, std::initializer_list<std::string_view> arguments) {
    return Refused(refusal.key, refusal.fallback, arguments);
}

// Where a live job stands in the list, in the order the station takes them: the job on the printer, the
// one next for it (the job the monitor thread took, or a network job waiting for the printer: the printer
// lock serves them first come first), the queue's waiting jobs, the hot folder's waiting files (a pass
// gives way to the queue between files), then the held ones.
enum class Place { OnPrinter, NextForPrinter, InQueue, InHotFolder, Held };

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

CPrintService::CPrintService(Setup setup, IPrintObserver* frontEnd)
    : m_fanOut(&m_registry.Reports()),
      m_gate(setup.paths.parameterFile, frontEnd, std::move(setup.gateSeams)),
      m_controller(setup.paths, &m_fanOut, setup.printerState, setup.hooks, setup.layout, m_printerLock,
                   setup.hotFolderCopies),
      m_server(setup.paths.printerDll, setup.cutterDll, setup.paths.iniFile, &m_fanOut, setup.printerState,
               setup.hooks, m_printerLock),
      m_hotFolderCopies(std::move(setup.hotFolderCopies)) {
    m_fanOut.Add(&m_registry);
    m_fanOut.Add(frontEnd);
    m_registry.AddRecordObserver(&m_endWait);
    m_controller.SetStationGate(&m_gate);
    m_server.SetStationGate(&m_gate);
}

CPrintService::~CPrintService() {
    Stop();
}

bool CPrintService::OpenServer(int port, std::string& error) {
    m_serverOpen = m_server.OpenServer(port, error);
    return m_serverOpen;
}

void CPrintService::Start() {
    m_gate.Recover();
    m_controller.Start();
    if (m_serverOpen)
        m_server.Start();
}

void CPrintService::Stop() {
    m_server.Stop(); // a network job in progress is cancelled cleanly
    m_controller.Stop();
    // The last ends go out once the history has kept them; only then are their hot-folder files moved, so
    // a file is never gone from the folder while its job's end could still be lost.
    m_registry.Reports().WaitDelivered();
    m_controller.FinishHotFolder();
}

void CPrintService::Queue(const std::shared_ptr<CPrintJob>& job) {
    m_registry.Register(job);
    m_controller.AddPrintJob(job);
}

std::vector<JobRecord> CPrintService::LiveJobs() const {
    const auto queue = m_controller.Jobs();
    std::map<std::uint64_t, std::size_t> position;
    for (std::size_t i = 0; i < queue.size(); ++i)
        position.try_emplace(queue[i]->Id(), i);
    const auto inHand = m_controller.InHand();
    const std::uint64_t inHandId = inHand ? inHand->Id() : 0;

    struct Placed {
        Place place;
        std::size_t order; // within its place
        JobRecord record;
    };
    std::vector<Placed> placed;
    for (JobRecord& record : m_registry.LiveRecords()) {
        const auto queued = position.find(record.id);
        // A job not (or no longer) in the queue's list, such as a network job, goes by its id.
        const std::size_t order = queued == position.end() ? queue.size() + record.id : queued->second;
        Place place = Place::OnPrinter;
        if (record.status == CPrintJob::kHeld)
            place = Place::Held;
        else if (record.status == CPrintJob::kWaiting)
            place = record.id == inHandId || record.source == JobSource::Network ? Place::NextForPrinter
                                                                                 : Place::InQueue;
        record.inHand = record.id == inHandId;
        placed.push_back({place, order, std::move(record)});
    }
    if (const CHotFolder* hotFolder = m_controller.HotFolder()) {
        std::vector<std::string> paths;
        const int copies = m_hotFolderCopies ? std::max(1, m_hotFolderCopies()) : 1;
        const auto waiting = hotFolder->Waiting();
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            const CHotFolder::WaitingFile& file = waiting[i];
            JobRecord record;
            record.id = m_registry.WaitingFileId(file.path);
            record.source = JobSource::HotFolder;
            record.name = file.path;
            record.copies = copies; // read again when the file prints
            record.status = file.held ? CPrintJob::kHeld : CPrintJob::kWaiting;
            record.inHotFolder = true;
            // In name order; held files after every held job (whose orders stay far below half the range).
            placed.push_back({file.held ? Place::Held : Place::InHotFolder,
                              std::numeric_limits<std::size_t>::max() / 2 + i, std::move(record)});
            paths.push_back(file.path);
        }
        m_registry.KeepWaitingFiles(paths);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return std::tie(a.place, a.order) < std::tie(b.place, b.order);
    });
    std::vector<JobRecord> records;
    records.reserve(placed.size());
    for (Placed& entry : placed)
        records.push_back(std::move(entry.record));
    return records;
}

std::vector<JobRecord> CPrintService::EndedJobs(const std::optional<EndedKey>& after,
                                                std::size_t limit) const {
    return m_registry.Ended(after, limit);
}

std::size_t CPrintService::EndedCount() const {
    return m_registry.EndedCount();
}

HistoryReadFailures CPrintService::EndedReadFailures() const {
    const IJobHistoryStore* history = m_registry.History();
    return history ? history->ReadFailures() : HistoryReadFailures{};
}

Result CPrintService::Act(std::uint64_t id, Action action) {
    if (const auto job = m_registry.LiveJob(id))
        return ActOnJob(job, action);
    if (const std::string path = m_registry.WaitingFilePath(id); !path.empty())
        return ActOnWaitingFile(path, action);
    if (action == Action::Reprint)
        return Reprint(id);
    if (const std::optional<JobRecord> record = m_registry.EndedRecord(id))
        return Refused(*RefusalOf(*record, action, true), {std::to_string(id), record->name});
    Result result = Refused("UnknownId", "There is no job %1.", {std::to_string(id)});
    result.unknownId = true;
    return result;
}

Result CPrintService::CancelAndWait(std::uint64_t id, std::chrono::milliseconds limit, std::stop_token stop) {
    const std::shared_ptr<CPrintJob> job = m_registry.LiveJob(id);
    if (!job) {
        if (const std::optional<JobRecord> record = m_registry.EndedRecord(id))
            return EndedFirst(id, record->outcome, record->reason);
        return Act(id, Action::Cancel); // no such job, or a file waiting in the hot folder
    }
    const auto deadline = CJobEndWait::Clock::now() + limit;
    Result result = ActOnJob(job, Action::Cancel);
    if (!result.ok && !job->HasEnded())
        return result;
    // A printing job obeys at its next line, and may reach its end first: the answer waits for the outcome
    // (as the registry has taken it in, so a listing asked next agrees with it).
    const bool ended = m_endWait.Until([&] { return job->HasEnded() && m_registry.LiveJob(id) != job; },
                                       deadline, std::move(stop));
    if (!ended)
        return result; // asked to end, and not ended yet
    if (job->Outcome() != JobOutcome::Cancelled)
        return EndedFirst(id, job->Outcome(), job->Failure());
    result = {};
    result.outcome = JobOutcome::Cancelled;
    return result;
}

Result CPrintService::EndedFirst(std::uint64_t id, JobOutcome outcome, FailureReason reason) {
    std::string how;
    switch (outcome) {
    case JobOutcome::Printed:
        how = GetLanguageText("SERVICE", "OutcomePrinted", "printed");
        break;
    case JobOutcome::Cancelled:
        how = GetLanguageText("SERVICE", "OutcomeCancelled", "cancelled");
        break;
    default:
        how = FormatText(GetLanguageText("SERVICE", "OutcomeFailed", "failed: %1"),
                         {FailureReasonText(reason)});
        break;
    }
    return Refused("EndedFirst", "Job %1 was not cancelled: the job had already ended (%2).",
                   {std::to_string(id), how});
}

JobRecord CPrintService::RecordNow(const CPrintJob& job) const {
    JobRecord record = job.Snapshot();
    record.inHand = m_controller.InHand().get() == &job;
    return record;
}

Result CPrintService::ActOnJob(const std::shared_ptr<CPrintJob>& job, Action action) {
    const std::string id = std::to_string(job->Id());
    JobRecord record = RecordNow(*job);
    if (const auto refusal = RefusalOf(record, action, true))
        return Refused(*refusal, {id, record.name});
    if (action == Action::Pause || action == Action::Resume) {
        if (action == Action::Pause)
            job->Pause();
        else
            job->Resume();
        return {};
    }
    if (job->Owner() != &m_controller) {
        // A network job waits in its connection, not in the queue: a cancel gives it up there.
        job->Cancel();
        return {};
    }
    using Steering = CVantorPrinter::Steering;
    Steering steering = Steering::Cancel;
    switch (action) {
    case Action::Hold:
        steering = Steering::Hold;
        break;
    case Action::Release:
        steering = Steering::Release;
        break;
    case Action::Up:
        steering = Steering::Up;
        break;
    case Action::Down:
        steering = Steering::Down;
        break;
    case Action::Top:
        steering = Steering::Top;
        break;
    default:
        break;
    }
    const CVantorPrinter::Steered steered = m_controller.Steer(job, steering);
    if (steered == CVantorPrinter::Steered::Done)
        return {};
    if (steered == CVantorPrinter::Steered::InHand && action == Action::Cancel) {
        job->Cancel(); // on the printer after all: as the Stop command cancels it
        return {};
    }
    // The job changed between the question and the queue's answer: the refusal is the rules' for the job
    // as the queue found it.
    record = RecordNow(*job);
    switch (steered) {
    case CVantorPrinter::Steered::NotQueued:
        if (!record.HasEnded())
            record.outcome = JobOutcome::Cancelled; // gone from the queue: ended for any action
        break;
    case CVantorPrinter::Steered::InHand:
        record.inHand = true;
        break;
    case CVantorPrinter::Steered::NotHeld:
        record.status = CPrintJob::kWaiting;
        break;
    default:
        record.status = CPrintJob::kHeld;
        break;
    }
    const auto refusal = RefusalOf(record, action, true);
    return refusal ? Refused(*refusal, {id, record.name}) : Result{};
}

Result CPrintService::ActOnWaitingFile(const std::string& path, Action action) {
    // The folder knows whether the file is held: a hold or release it turns down is refused as the rules
    // say for the file in the other state.
    CHotFolder* hotFolder = m_controller.HotFolder();
    JobRecord record;
    record.name = path;
    record.inHotFolder = true;
    record.status = action == Action::Hold ? CPrintJob::kHeld : CPrintJob::kWaiting;
    if (action == Action::Hold && hotFolder && hotFolder->Hold(path))
        return {};
    if (action == Action::Release && hotFolder && hotFolder->Release(path))
        return {};
    const auto refusal = RefusalOf(record, action, true);
    return refusal ? Refused(*refusal, {path}) : Result{};
}

Result CPrintService::Reprint(std::uint64_t id) {
    const std::optional<JobRecord> record = m_registry.EndedRecord(id);
    if (!record) {
        Result result = Refused("UnknownId", "There is no job %1.", {std::to_string(id)});
        result.unknownId = true;
        return result;
    }
    if (const auto refusal = RefusalOf(*record, Action::Reprint, IsRegularFile(record->name)))
        return Refused(*refusal, {std::to_string(id), record->name});
    // Known before it is queued, so its first report already carries its id.
    const auto job = std::make_shared<CPrintJob>(record->name, std::max(1, record->copies));
    Result result;
    result.newId = m_registry.Register(job);
    m_controller.AddPrintJob(job);
    m_fanOut.OnJobAdded(job);
    return result;
}

} // namespace inkora
