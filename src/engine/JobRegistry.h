#pragma once

#include "engine/JobRecord.h"
#include "engine/PrintObserver.h"
#include "engine/ReportQueue.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace inkora {

class CPrintJob;
class IJobHistoryStore;
class IJobRecordObserver;

// The register of the station's jobs. As an IPrintObserver it hears of every job the engine queues,
// prints or ends: it gives each job an id (above the history's LastId, never reused: the history keeps a
// block of ids before the first of them is shown, so not even a kill hands them out again), keeps the jobs
// that have not ended by id, stamps when each was queued, started and ended, and turns every change into a
// JobRecord for its record observers (the history, the queue view, the control socket), with the rate in
// lines a second and the seconds left while a job prints. A job keeps its id when it prints again (a
// hot-folder retry) and a white pass shares its first pass's id. Files waiting in the hot folder get their
// ids here too; the job made for such a file takes that id.
//
// Ended jobs are kept in memory too, the endedLimit that ended last: they answer for the history when no
// store is given, latest to end first as the store orders them. Every call is safe from any thread.
// The history is told of every change at once; the other record observers through Reports(), in order,
// under the register's lock (which they may take again: they may look at the register but never wait for
// another thread). An ended job's record reaches them, and the front end hears of it, only once the history
// has kept it (CReportQueue); until then the lists show the job as it was before it ended.
class CJobRegistry : public IPrintObserver {
public:
    static constexpr std::size_t kEndedInMemory = 1000;

    explicit CJobRegistry(std::size_t endedLimit = kEndedInMemory);
    ~CJobRegistry() override;
    CJobRegistry(const CJobRegistry&) = delete;
    CJobRegistry& operator=(const CJobRegistry&) = delete;

    // Before the first job: the store of ended jobs, also a record observer; null for none.
    void SetHistory(IJobHistoryStore* history);
    IJobHistoryStore* History() const;
    void AddRecordObserver(IJobRecordObserver* observer);
    void RemoveRecordObserver(IJobRecordObserver* observer);

    // Gives the job its id (unless it has one), makes it known and tells the observers. Returns the id.
    std::uint64_t Register(const std::shared_ptr<CPrintJob>& job);
    // The id of a file waiting in the hot folder: the same for one path until a job takes it.
    std::uint64_t WaitingFileId(const std::string& path);
    // The hot-folder path an id was given to; empty when none.
    std::string WaitingFilePath(std::uint64_t id) const;
    // Forgets the ids of waiting files that are neither in paths nor in the folder any more.
    void KeepWaitingFiles(const std::vector<std::string>& paths);

    // A job that has not ended; null when the id is not one.
    std::shared_ptr<CPrintJob> LiveJob(std::uint64_t id) const;
    // The jobs that have not ended, in the order of their ids.
    std::vector<JobRecord> LiveRecords() const;
    // Ended jobs latest to end first, below after (IJobHistoryStore::Newest): from the history when one is
    // given, from memory otherwise.
    std::vector<JobRecord> Ended(const std::optional<EndedKey>& after, std::size_t limit) const;
    std::size_t EndedCount() const;
    std::optional<JobRecord> EndedRecord(std::uint64_t id) const;

    // What the record observers and the front end are told goes through this queue.
    CReportQueue& Reports() { return *m_reports; }

    // IPrintObserver: a new job, and every change of one.
    void OnJobAdded(const std::shared_ptr<CPrintJob>& job) override;
    void OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int copy) override;

private:
    using SteadyClock = std::chrono::steady_clock;
    struct Entry {
        std::shared_ptr<CPrintJob> job;
        JobRecord::Time queued{};
        JobRecord::Time started{};
        int status = -1; // as last seen
        // The rate counts from the last time the job began printing (its start, or a resume).
        SteadyClock::time_point rateSince{};
        std::int64_t linesAtRateSince = 0;
        JobRecord told; // the last record told
    };

    // An ended job whose record the history has not kept yet: listed as it was before.
    struct Ending {
        std::uint64_t ticket = 0;
        JobRecord before;
    };

    // All with the lock held.
    std::uint64_t NewId();
    Entry& Track(const std::shared_ptr<CPrintJob>& job);
    JobRecord RecordOf(const Entry& entry) const;
    // Tells the history at once and the others through the queue; for an ended record, returns the
    // ticket the reports after it wait for (0: none).
    std::uint64_t Tell(const JobRecord& record);
    void TellObservers(const JobRecord& record);
    // The ending jobs, less the ones kept by now.
    const std::map<std::uint64_t, Ending>& Unkept() const;

    const std::size_t m_endedLimit;
    mutable std::recursive_mutex m_mutex;
    IJobHistoryStore* m_history = nullptr;
    std::vector<IJobRecordObserver*> m_observers;
    std::uint64_t m_lastId = 0;     // the highest id given
    std::uint64_t m_reservedId = 0; // the highest id the history keeps from being given again
    std::map<std::uint64_t, Entry> m_live;
    std::map<EndedKey, JobRecord> m_ended;                  // the m_endedLimit that ended last
    std::unordered_map<std::uint64_t, EndedKey> m_endedKey; // each one's key by id
    std::map<std::string, std::uint64_t> m_waitingFiles;
    mutable std::map<std::uint64_t, Ending> m_ending; // by id
    // Shared with the history's kept listener, which may outlive the register.
    std::shared_ptr<CReportQueue> m_reports = std::make_shared<CReportQueue>();
};

} // namespace inkora
