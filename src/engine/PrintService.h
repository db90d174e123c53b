#pragma once

#include "engine/JobControl.h"
#include "engine/JobEndWait.h"
#include "engine/JobRegistry.h"
#include "engine/PrintObserverFanOut.h"
#include "engine/PrinterLock.h"
#include "engine/Server.h"
#include "engine/StationGate.h"
#include "engine/VantorPrinter.h"

#include <functional>
#include <memory>
#include <string>

namespace inkora {

class CLayoutSettings;
class CPrinterState;
class IJobHistoryStore;
class IJobRecordObserver;
class IPrintControlHooks;

// The station's printing, as the window and the headless service each compose it: the printer lock, the
// printer controller (queue and hot folder), the network print server, the job registry (every job by a
// stable id) and the fan-out that hands the engine's reports to the registry first and then to the front
// end. It answers for the jobs by id (IJobControl): the live ones in the order the station takes them, the
// ended ones latest to end first, and the actions on them, each refused with the operator's reason when the
// job cannot take it.
//
// Plug points, all before Start:
// - SetHistory(store): the store that keeps ended jobs (it is told of every change and answers EndedJobs;
//   new ids start above its LastId). Without one, ended jobs are kept in memory, the newest
//   CJobRegistry::kEndedInMemory of them.
// - AddRecordObserver(observer): anyone else told of every change of a job's record (the queue view, the
//   control socket). Observers are called on the thread that made the change and never make it wait.
//   Files waiting in the hot folder are no jobs yet: LiveJobs lists them, but no record is told for them
//   until a job is made for one (a view that shows them asks LiveJobs again now and then).
// - Control(): the service as IJobControl, for the queue view and the control socket.
//
// The station gate stops the queue, the hot folder and the server taking jobs while the white-ink settings
// stay armed for a white pass that nothing prints (StationState says why); Start first puts back a white
// pass that an ended process of this station armed and never printed.
//
// Built, started and stopped on the front end's main thread; the IJobControl calls are safe from any
// thread. Destruction stops the server and then the controller, after the running job.
class CPrintService : public IJobControl {
public:
    struct Setup {
        CVantorPrinter::Paths paths;
        std::string cutterDll;
        CPrinterState& printerState;
        IPrintControlHooks* hooks; // may be null
        const CLayoutSettings& layout;
        std::function<int()> hotFolderCopies; // the copies of each new hot-folder job
        CStationGate::Seams gateSeams = {}; // tests only: how the white-ink settings are put back, the clock
    };

    // frontEnd (the window's or the console's observer) may be null.
    CPrintService(Setup setup, IPrintObserver* frontEnd);
    ~CPrintService() override;
    CPrintService(const CPrintService&) = delete;
    CPrintService& operator=(const CPrintService&) = delete;

    void SetHistory(IJobHistoryStore* history) { m_registry.SetHistory(history); }
    void AddRecordObserver(IJobRecordObserver* observer) { m_registry.AddRecordObserver(observer); }
    void RemoveRecordObserver(IJobRecordObserver* observer) { m_registry.RemoveRecordObserver(observer); }
    IJobControl& Control() { return *this; }

    // The network print server's port; false with the operator's reason when it cannot listen (local
    // printing goes on without it).
    bool OpenServer(int port, std::string& error);
    int ServerPort() const { return m_server.Port(); }
    // Puts back a white pass an ended process armed (with the program folder's lock held, so none prints
    // now), then starts the controller, and the server when it listens. Stop ends the server (a network job
    // in progress is cancelled) and then the controller (the running job ends first); idempotent.
    void Start();
    void Stop();

    // Queues a job the front end made (the window's Print): it gets its id, then waits its turn.
    void Queue(const std::shared_ptr<CPrintJob>& job);
    CVantorPrinter& Controller() { return m_controller; }
    CJobRegistry& Registry() { return m_registry; }

    // IJobControl
    std::vector<JobRecord> LiveJobs() const override;
    std::vector<JobRecord> EndedJobs(const std::optional<EndedKey>& after, std::size_t limit) const override;
    std::size_t EndedCount() const override;
    HistoryReadFailures EndedReadFailures() const override;
    Result Act(std::uint64_t id, Action action) override;
    Result CancelAndWait(std::uint64_t id, std::chrono::milliseconds limit, std::stop_token stop) override;
    std::string StationState() const override { return m_gate.Reason(); }

private:
    // The job's record as the rules need it, as it stands now.
    JobRecord RecordNow(const CPrintJob& job) const;
    Result ActOnJob(const std::shared_ptr<CPrintJob>& job, Action action);
    Result ActOnWaitingFile(const std::string& path, Action action);
    Result Reprint(std::uint64_t id);
    static Result EndedFirst(std::uint64_t id, JobOutcome outcome, FailureReason reason);

    CJobEndWait m_endWait;           // before the registry, which tells it of every ending
    mutable CJobRegistry m_registry; // listing the hot folder's files gives them their ids
    CPrintObserverFanOut m_fanOut;
    CStationGate m_gate;
    CPrinterLock m_printerLock;
    CVantorPrinter m_controller;
    CServer m_server;
    std::function<int()> m_hotFolderCopies;
    bool m_serverOpen = false;
};

} // namespace inkora
