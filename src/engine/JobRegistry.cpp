/*
 * Keeps one entry per live job, keyed by the job's id, and turns every registration and status
 * change into a JobRecord snapshot. Ids come from NewId, which reserves blocks from the history
 * store so that numbering continues across runs. A waiting hot-folder file gets its id before its
 * job exists, and the job takes that id over. Each record goes to the history synchronously under
 * m_mutex and to the other observers through m_reports. An ended job leaves m_live for m_ended,
 * which is capped at endedLimit. Until the history reports it kept, the job is listed by its last
 * live record and left out of the ended pages.
 */
#include "engine/JobRegistry.h"

#include "engine/JobHistoryStore.h"
#include "engine/JobRecordObserver.h"
#include "engine/PrintJob.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unistd.h>

namespace inkora {

namespace {
// Below this much printing time a rate says more about the clock than about the printer.
constexpr std::chrono::milliseconds kRateWindow{200};
} // namespace

CJobRegistry::CJobRegistry(std::size_t endedLimit) : m_endedLimit(endedLimit) {}

CJobRegistry::~CJobRegistry() {
    // Nothing is told once the register is gone; the history may still call the listener's last copy.
    IJobHistoryStore* history = History();
    if (history) {
        history->SetKeptListener(nullptr);
        std::lock_guard lock(m_mutex);
        history->ReleaseIds(m_lastId);
    }
    m_reports->Close(); // not under the lock: a report running now may take it
    // Jobs may outlive the register (the window's job list keeps them): a later Cancel reports to nobody.
    std::lock_guard lock(m_mutex);
    for (const auto& [id, entry] : m_live)
        entry.job->SetReporter(nullptr);
}

void CJobRegistry::SetHistory(IJobHistoryStore* history) {
    std::lock_guard lock(m_mutex);
    // The store being replaced stops observing and stops calling into m_reports.
    if (m_history) {
        std::erase(m_observers, static_cast<IJobRecordObserver*>(m_history));
        m_history->SetKeptListener(nullptr);
    }
    m_history = history;
    if (!history)
        return;
    // Ids continue after the highest one seen in memory or in the store. The reservation starts
    // empty, so the next NewId reserves.
    m_lastId = std::max(m_lastId, history->LastId());
    m_reservedId = m_lastId;
    m_observers.insert(m_observers.begin(), history); // recorded before anyone shows it
    // The lambda holds its own copy of m_reports, so a call that comes after the register is gone
    // still reaches the reports object.
    history->SetKeptListener([reports = m_reports](std::uint64_t upTo) { reports->Kept(upTo); });
}

IJobHistoryStore* CJobRegistry::History() const {
    std::lock_guard lock(m_mutex);
    return m_history;
}

void CJobRegistry::AddRecordObserver(IJobRecordObserver* observer) {
    std::lock_guard lock(m_mutex);
    // A null or duplicate observer is ignored.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CJobRegistry::RemoveRecordObserver(IJobRecordObserver* observer) {
    std::lock_guard lock(m_mutex);
    std::erase(m_observers, observer);
}

// A null job gets 0. Otherwise the job is tracked, given an id if it has none, and its first
// record is told.
std::uint64_t CJobRegistry::Register(const std::shared_ptr<CPrintJob>& job) {
    if (!job)
        return 0;
    std::lock_guard lock(m_mutex);
    Entry& entry = Track(job);
    entry.status = job->Status();
    entry.told = RecordOf(entry);
    Tell(entry.told);
    return job->Id();
}

void CJobRegistry::OnJobAdded(const std::shared_ptr<CPrintJob>& job) {
    Register(job);
}

void CJobRegistry::OnStatusChanged(const std::shared_ptr<CPrintJob>& job, int) {
    if (!job)
        return;
    std::lock_guard lock(m_mutex);
    Entry& entry = Track(job);
    const int status = job->Status();
    // Only the switch into printing counts. The start time is set once and survives retries,
    // because Track restores it. The rate window restarts on every entry, for example after a
    // pause.
    if (status == CPrintJob::kPrinting && entry.status != CPrintJob::kPrinting) {
        if (entry.started == JobRecord::Time{})
            entry.started = JobRecord::Time::clock::now();
        entry.rateSince = SteadyClock::now();
        entry.linesAtRateSince = job->LinesPrinted();
    }
    entry.status = status;
    JobRecord record = RecordOf(entry);
    if (!record.HasEnded()) {
        entry.told = record;
        Tell(record);
        return;
    }
    // The job's own ended time is its position in m_ended, and m_endedKey finds that position by
    // id.
    record.ended = JobRecord::Time::clock::now();
    const JobRecord before = entry.told;
    job->SetReporter(nullptr);
    m_live.erase(record.id);
    const EndedKey key = EndedKey::Of(record);
    m_ended[key] = record;
    m_endedKey[record.id] = key;
    // m_ended ascends by key, so begin() is the job that ended earliest. With a limit of 2, the
    // third end drops it.
    if (m_ended.size() > m_endedLimit) {
        m_endedKey.erase(m_ended.begin()->first.id);
        m_ended.erase(m_ended.begin());
    }
    // A nonzero ticket means the store has not kept the end yet. The record told before the end is
    // held, so lists keep showing the job as live.
    if (const std::uint64_t ticket = Tell(record); ticket != 0 && before.id != 0)
        m_ending[record.id] = Ending{ticket, before};
}

std::uint64_t CJobRegistry::NewId() {
    const std::uint64_t id = ++m_lastId;
    // For example, with reserved 10 and id 11, ReserveIds(11) returns the new top of the
    // reservation.
    if (m_history && id > m_reservedId)
        m_reservedId = m_history->ReserveIds(id);
    return id;
}

// Called with m_mutex held.
CJobRegistry::Entry& CJobRegistry::Track(const std::shared_ptr<CPrintJob>& job) {
    std::uint64_t id = job->Id();
    if (id == 0) {
        // The hot-folder job inherits its waiting file's id, so its record replaces the waiting
        // one under the same id.
        if (job->Source() == JobSource::HotFolder)
            if (const auto waiting = m_waitingFiles.find(job->Path()); waiting != m_waitingFiles.end()) {
                id = waiting->second;
                m_waitingFiles.erase(waiting);
            }
        if (id == 0)
            id = NewId();
        job->SetId(id);
    }
    // An id given elsewhere still lifts m_lastId, so NewId never hands it out again.
    m_lastId = std::max(m_lastId, id);
    const auto [it, added] = m_live.try_emplace(id);
    Entry& entry = it->second;
    if (added) {
        // A job that is live again drops any ending still waiting to be kept.
        m_ending.erase(id);
        // Known from before: it prints again (a retry) or its white pass follows; it keeps its times.
        if (const auto ended = m_endedKey.find(id); ended != m_endedKey.end()) {
            const auto record = m_ended.find(ended->second);
            entry.queued = record->second.queued;
            entry.started = record->second.started;
            m_ended.erase(record);
            m_endedKey.erase(ended);
        } else {
            entry.queued = JobRecord::Time::clock::now();
        }
    }
    // A new job object under a known id (a retry or the white pass) sets status to -1. That way
    // the next status, printing included, counts as a change.
    if (entry.job != job) {
        entry.job = job;
        entry.status = -1;
        job->SetReporter(this);
    }
    return entry;
}

// The rate is the lines printed since rateSince over the time since it. For example, 600 lines in
// 2 s gives 300 lines/s, and with 3000 total and 1200 printed, secondsLeft is ceil(1800/300) = 6.
// Below 200 ms or with no new lines, the snapshot's values stay.
JobRecord CJobRegistry::RecordOf(const Entry& entry) const {
    JobRecord record = entry.job->Snapshot();
    record.queued = entry.queued;
    record.started = entry.started;
    if (record.status == CPrintJob::kPrinting && entry.rateSince != SteadyClock::time_point{}) {
        const std::chrono::duration<double> elapsed = SteadyClock::now() - entry.rateSince;
        const std::int64_t done = record.linesPrinted - entry.linesAtRateSince;
        if (elapsed >= kRateWindow && done > 0) {
            record.linesPerSecond = double(done) / elapsed.count();
            if (record.linesTotal > 0)
                record.secondsLeft = std::int64_t(
                    std::ceil(double(std::max<std::int64_t>(record.linesTotal - record.linesPrinted, 0)) /
                              record.linesPerSecond));
        }
    }
    return record;
}

// Called with m_mutex held. It returns the ticket of an end the store has not kept yet, or 0.
std::uint64_t CJobRegistry::Tell(const JobRecord& record) {
    std::uint64_t ticket = 0;
    if (m_history) {
        m_history->OnJobRecord(record);
        if (record.HasEnded()) {
            // Held before anything else about the end is posted; the history may have kept it already.
            ticket = m_history->Received();
            m_reports->HoldUntil(ticket);
            if (ticket <= m_reports->KeptUpTo())
                ticket = 0;
        }
    }
    // A post is made only when there is an observer besides the history. The task locks m_mutex
    // and reads m_observers when it runs, so an observer removed meanwhile is not told.
    if (m_observers.size() > (m_history ? 1U : 0U))
        m_reports->Post([this, record] {
            std::lock_guard lock(m_mutex);
            TellObservers(record);
        });
    return ticket;
}

void CJobRegistry::TellObservers(const JobRecord& record) {
    for (IJobRecordObserver* observer : m_observers)
        if (observer != m_history)
            observer->OnJobRecord(record);
}

// Endings whose ticket the store has now kept are pruned here, so m_ending must be mutable.
const std::map<std::uint64_t, CJobRegistry::Ending>& CJobRegistry::Unkept() const {
    if (!m_ending.empty()) {
        const std::uint64_t kept = m_reports->KeptUpTo();
        std::erase_if(m_ending, [kept](const auto& ending) { return ending.second.ticket <= kept; });
    }
    return m_ending;
}

std::uint64_t CJobRegistry::WaitingFileId(const std::string& path) {
    std::lock_guard lock(m_mutex);
    // The same path always gets the same id; only a path seen for the first time takes a new one.
    const auto [it, added] = m_waitingFiles.try_emplace(path, 0);
    if (added)
        it->second = NewId();
    return it->second;
}

std::string CJobRegistry::WaitingFilePath(std::uint64_t id) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [path, fileId] : m_waitingFiles)
        if (fileId == id)
            return path;
    return {};
}

void CJobRegistry::KeepWaitingFiles(const std::vector<std::string>& paths) {
    const std::set<std::string> keep(paths.begin(), paths.end());
    std::lock_guard lock(m_mutex);
    // A file that is still there keeps its id: it may be the one whose job is being made right now, or
    // one that waits for a change.
    std::erase_if(m_waitingFiles, [&](const auto& file) {
        // An entry is removed only when its path is neither listed nor still on disk.
        return !keep.contains(file.first) && ::access(file.first.c_str(), F_OK) != 0;
    });
}

std::shared_ptr<CPrintJob> CJobRegistry::LiveJob(std::uint64_t id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_live.find(id);
    return it == m_live.end() ? nullptr : it->second.job;
}

std::vector<JobRecord> CJobRegistry::LiveRecords() const {
    std::lock_guard lock(m_mutex);
    std::vector<JobRecord> records;
    records.reserve(m_live.size());
    for (const auto& [id, entry] : m_live)
        records.push_back(RecordOf(entry));
    // When there are unkept endings, their last live records are added and the whole list is
    // sorted by id.
    if (!Unkept().empty()) {
        for (const auto& [id, ending] : m_ending)
            records.push_back(ending.before);
        std::sort(records.begin(), records.end(),
                  [](const JobRecord& a, const JobRecord& b) { return a.id < b.id; });
    }
    return records;
}

std::vector<JobRecord> CJobRegistry::Ended(const std::optional<EndedKey>& after, std::size_t limit) const {
    std::unique_lock lock(m_mutex);
    if (IJobHistoryStore* history = m_history) {
        std::set<std::uint64_t> unkept;
        for (const auto& [id, ending] : Unkept())
            unkept.insert(id);
        // The unkept set is copied first, because m_ending may change once the lock is released.
        lock.unlock(); // the store answers on its own; recording never waits for a query
        if (unkept.empty())
            return history->Newest(after, limit);
        // The store lists them already; they are shown as live until it has kept them. They ended last, so
        // they sit at the top: a page asks for as many more as may be left out.
        std::vector<JobRecord> page = history->Newest(after, limit + unkept.size());
        std::erase_if(page, [&](const JobRecord& record) { return unkept.contains(record.id); });
        if (page.size() > limit)
            page.resize(limit);
        return page;
    }
    std::vector<JobRecord> records;
    // lower_bound followed by reverse iteration yields the keys strictly below after, latest
    // first. Without after, it starts from the latest.
    const auto below = after ? m_ended.lower_bound(*after) : m_ended.end();
    for (auto it = std::make_reverse_iterator(below); it != m_ended.rend() && records.size() < limit; ++it)
        records.push_back(it->second);
    return records;
}

std::size_t CJobRegistry::EndedCount() const {
    std::unique_lock lock(m_mutex);
    if (IJobHistoryStore* history = m_history) {
        const std::size_t unkept = Unkept().size();
        lock.unlock();
        const std::size_t count = history->Count();
        // Unkept ends are counted by the store but shown as live, so they are subtracted, clamped
        // at 0.
        return count > unkept ? count - unkept : 0;
    }
    return m_ended.size();
}

std::optional<JobRecord> CJobRegistry::EndedRecord(std::uint64_t id) const {
    std::unique_lock lock(m_mutex);
    // An ended job kept in memory is found without asking the store.
    if (const auto inMemory = m_endedKey.find(id); inMemory != m_endedKey.end())
        return m_ended.at(inMemory->second);
    if (IJobHistoryStore* history = m_history) {
        lock.unlock();
        return history->Find(id);
    }
    return std::nullopt;
}

} // namespace inkora
