/*
 * Keeps the job history for the engine. OnJobRecord puts each record into a queue under m_mutex.
 * One writer thread, started by the constructor, writes the queue to the file in batches, retries
 * with growing pauses when a write fails, prunes old jobs on a timer, and reopens the file when
 * damage is reported. Readers page through ended jobs by a sorted index of (ended, id) keys that
 * also covers queued records, and fetch the rest through a separate reader connection under
 * m_readMutex. When the file cannot be written, new jobs stay in memory and the id mark goes to a
 * side file. Where locks nest, they are taken in the order m_writerMutex, m_readMutex, m_mutex.
 */
#include "history/JobHistory.h"

#include "shell/AppSettings.h"
#include "shell/LanguageText.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unordered_set>

namespace inkora {

namespace {

// Retry pauses double from one second up to thirty: after repeated failures they run 1 s, 2 s, 4
// s, 8 s, 16 s, then 30 s from there on.
constexpr std::chrono::milliseconds kFirstRetryPause{1000};
constexpr std::chrono::milliseconds kLongestRetryPause{30000};

} // namespace

CJobHistory::CJobHistory(std::string path, MessageSink message, Options options)
    : m_path(std::move(path)), m_message(std::move(message)), m_options(std::move(options)) {
    // The file is opened before the thread starts, so the writer loop first runs with m_writer,
    // m_reader and m_inMemory already set.
    OpenFile({});
    m_thread = std::thread([this] {
        // All signals are blocked on the writer thread, so the process's signals go to its other
        // threads.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        WriterLoop();
    });
}

std::unique_ptr<CJobHistory> CJobHistory::ForWorkFolder(const CAppSettings& settings, MessageSink message) {
    Options options;
    options.keepDays = settings.m_nHistoryDays;
    return std::make_unique<CJobHistory>(settings.m_strWorkDir + kFileName, std::move(message), options);
}

CJobHistory::~CJobHistory() {
    Close();
}

// Setting m_stop under the lock before the notify keeps the writer from missing it. Returns how
// many records are still queued once the writer has stopped; NotWrittenText words that count for
// the operator. A second call finds the thread already joined.
std::size_t CJobHistory::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_queued.size();
}

std::string CJobHistory::NotWrittenText(std::size_t jobs) const {
    return FormatText(
        GetLanguageText("HISTORY", "Lost", "%1 jobs could not be written to the job history %2 and are lost"),
        {std::to_string(jobs), m_path});
}

// Options.now can replace the clock; every row's recorded time, the cutoff and SetAside's stamp
// come from it.
JobRecord::Time CJobHistory::Now() const {
    return m_options.now ? m_options.now() : std::chrono::system_clock::now();
}

std::optional<JobRecord::Time> CJobHistory::Cutoff() const {
    // Beyond a century a cut-off serves no purpose and soon leaves the clock's range (292 years either side
    // of 1970), where it would wrap into the future and prune every job.
    if (m_options.keepDays <= 0 || m_options.keepDays > kKeepDaysForEver)
        return std::nullopt;
    const JobRecord::Time now = Now();
    const auto keep =
        std::chrono::duration_cast<JobRecord::Time::duration>(std::chrono::days(m_options.keepDays));
    // Subtracting keep here would pass below the duration's minimum, so the earliest time is
    // returned instead, and it prunes nothing.
    if (now.time_since_epoch() < JobRecord::Time::duration::min() + keep)
        return JobRecord::Time::min();
    return now - keep;
}

void CJobHistory::Tell(const std::string& text) const {
    if (m_message)
        m_message(text);
}

// The connections change only under m_writerMutex, so no write runs against a half-replaced
// connection. The operator is told after the lock is released, and Flush waiters are woken to look
// at m_inMemory again.
void CJobHistory::OpenFile(std::string damage) {
    std::string message;
    {
        std::lock_guard writing(m_writerMutex);
        message = Open(std::move(damage));
    }
    m_written.notify_all();
    if (!message.empty())
        Tell(message);
}

// Opens the file, or with damage already found, sets it aside first and starts a fresh one. Only damage
// sets a file aside: one that cannot be written is still read. Returns what the operator is to be told.
std::string CJobHistory::Open(std::string damage) {
    if (damage.empty()) {
        try {
            OpenDatabases();
            return {};
        } catch (const CHistoryError& e) {
            CloseDatabases();
            // A file that is missing, locked, not writable or full stays where it is; only damage
            // goes on to be set aside.
            if (!e.IsCorruption())
                return KeepInMemory(e.what(), true);
            damage = e.what();
        }
    }
    CloseDatabases();
    const std::string aside = SetAside();
    // Empty when no file exists at the path or the rename failed; then no fresh file is started,
    // and jobs stay in memory.
    if (aside.empty())
        return KeepInMemory(damage, false);
    try {
        OpenDatabases();
        return FormatText(GetLanguageText("HISTORY", "SetAside",
                                          "the job history %1 could not be opened (%2); it was set aside "
                                          "as %3 and a new history started"),
                          {m_path, damage, aside});
    } catch (const CHistoryError& e) {
        CloseDatabases();
        return KeepInMemory(e.what(), false);
    }
}

// New jobs are kept in memory; with readFile the file's jobs are still listed when it can be read.
std::string CJobHistory::KeepInMemory(const std::string& problem, bool readFile) {
    std::unique_ptr<CHistoryDatabase> reader;
    std::vector<EndedKey> ended;
    // The side file's mark is read even when the database is readable, so ids keep rising
    // whichever of the two holds the higher mark.
    std::uint64_t lastId = ReadIdFile();
    if (readFile) {
        try {
            reader = std::make_unique<CHistoryDatabase>(m_path, CHistoryDatabase::Role::Reader);
            ended = reader->EndedKeys();
            lastId = std::max(lastId, reader->LastId());
        } catch (const CHistoryError&) {
            reader.reset();
            ended.clear();
        }
    }
    // listed decides which text the operator sees: a file whose jobs are still listed, or no
    // history at all.
    const bool listed = reader != nullptr;
    {
        std::lock_guard lock(m_readMutex);
        m_reader = std::move(reader);
    }
    {
        std::unique_lock lock(m_mutex);
        m_inMemory = true;
        // The mark only rises here: a record already taken in memory may carry a higher id than
        // either file.
        m_lastId = std::max(m_lastId, lastId);
        lastId = m_lastId;
        TellKept(lock, m_received); // in memory is as kept as they will be
    }
    ResetEnded(std::move(ended));
    std::string text =
        listed ? FormatText(GetLanguageText("HISTORY", "ReadOnly",
                                            "the job history %1 cannot be written (%2); its jobs are listed, "
                                            "and new jobs are kept in memory only until the program ends"),
                            {m_path, problem})
               : FormatText(GetLanguageText("HISTORY", "NoHistory",
                                            "the job history %1 cannot be opened (%2); jobs are kept in "
                                            "memory only until the program ends"),
                            {m_path, problem});
    // When the side file cannot be written, the mark lives only in memory, and the text warns that
    // ids may repeat after a restart.
    if (!WriteIdFile(lastId))
        text = FormatText(
            GetLanguageText("HISTORY", "IdsNotKept", "%1; job ids may be given again after a restart"),
            {text});
    return text;
}

// Every step that can throw runs before any member changes, so a failure leaves the previous state
// for Open to deal with.
void CJobHistory::OpenDatabases() {
    auto writer =
        std::make_unique<CHistoryDatabase>(m_path, CHistoryDatabase::Role::Writer, m_options.pageLimit);
    // Interrupted jobs are settled before the keys are read, so they are listed among the ended
    // jobs.
    writer->EndInterrupted();
    if (const auto cutoff = Cutoff())
        writer->Prune(*cutoff);
    // The ids' mark may be higher in the file kept while the jobs were in memory, or in memory after a
    // damaged file was set aside: the file keeps it from now on.
    const std::uint64_t stored = writer->LastId();
    std::uint64_t lastId = std::max(stored, ReadIdFile());
    {
        std::lock_guard lock(m_mutex);
        lastId = std::max(lastId, m_lastId);
    }
    // For example, with 120 in the file and 150 in the side file, 150 goes into meta before the
    // side file is removed, so a kill in between still leaves 150 on disk.
    if (lastId > stored)
        writer->Write({}, lastId);
    std::remove((m_path + kIdsSuffix).c_str());
    std::vector<EndedKey> ended = writer->EndedKeys();
    // A second connection serves queries from other threads while the writer thread writes.
    auto reader = std::make_unique<CHistoryDatabase>(m_path, CHistoryDatabase::Role::Reader);
    {
        std::lock_guard lock(m_readMutex);
        m_reader = std::move(reader);
    }
    m_writer = std::move(writer);
    {
        std::lock_guard lock(m_mutex);
        m_lastId = std::max(m_lastId, lastId);
        m_inMemory = false;
    }
    ResetEnded(std::move(ended));
}

void CJobHistory::CloseDatabases() {
    std::lock_guard lock(m_readMutex); // waits for a query in progress
    m_reader.reset();
    m_writer.reset();
}

std::string CJobHistory::SetAside() const {
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status counts a link as present even when its target is missing, so the link is
    // moved aside rather than followed.
    if (!fs::exists(fs::symlink_status(m_path, error)))
        return {};
    const std::time_t now = std::chrono::system_clock::to_time_t(Now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // Local date and time to the second; a second set-aside within the same second gets -2, then
    // -3, and so on.
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &local);
    const std::string base = m_path + ".corrupt-" + stamp;
    std::string aside = base;
    for (int n = 2; fs::exists(fs::symlink_status(aside, error)); ++n)
        aside = base + "-" + std::to_string(n);
    if (std::rename(m_path.c_str(), aside.c_str()) != 0)
        return {};
    // The log files belong to the file set aside: left behind, the log would be replayed into the fresh one.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string log = m_path + suffix;
        // A log that cannot be moved is deleted, so it never reaches the fresh file.
        if (std::rename(log.c_str(), (aside + suffix).c_str()) != 0)
            std::remove(log.c_str());
    }
    return aside;
}

// A missing or unreadable side file gives 0, which adds nothing to any max.
std::uint64_t CJobHistory::ReadIdFile() const {
    std::ifstream file(m_path + kIdsSuffix);
    std::uint64_t lastId = 0;
    return file >> lastId ? lastId : 0;
}

// Replaced by a rename, so that a kill in between leaves the old mark rather than none.
bool CJobHistory::WriteIdFile(std::uint64_t lastId) const {
    const std::string path = m_path + kIdsSuffix, temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << lastId << '\n';
        file.close();
        // close flushes the stream, so a failed write or a full disk shows in its state here.
        if (!file) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

// Rebuilds the index from the file's keys, then lays the in-flight and queued records over it, so
// a job that is newer in memory replaces its file key.
void CJobHistory::ResetEnded(std::vector<EndedKey> fileKeys) {
    std::sort(fileKeys.begin(), fileKeys.end());
    std::lock_guard lock(m_mutex);
    m_ended = std::move(fileKeys);
    m_endedAt.clear();
    m_endedAt.reserve(m_ended.size());
    for (const EndedKey& key : m_ended)
        m_endedAt.emplace(key.id, key.ended);
    // m_writing goes before m_queued, so when a job is in both, the newer queued record decides
    // its key.
    for (const Entries* entries : {&m_writing, &m_queued})
        for (const auto& [id, row] : *entries)
            NoteEnded(row.record);
}

// Unlisting first keeps one key per job: a job whose end time changed, or that no longer counts as
// ended, loses its old key.
void CJobHistory::NoteEnded(const JobRecord& record) {
    Unlist(record.id);
    if (!record.HasEnded())
        return;
    // A job that ends now is normally the latest: its key goes at the end, without moving the others.
    const EndedKey key = EndedKey::Of(record);
    // lower_bound keeps m_ended sorted; for the newest key it points at the end, so nothing
    // shifts.
    m_ended.insert(std::lower_bound(m_ended.begin(), m_ended.end(), key), key);
    m_endedAt.emplace(key.id, key.ended);
}

void CJobHistory::Unlist(std::uint64_t id) {
    const auto listed = m_endedAt.find(id);
    if (listed == m_endedAt.end())
        return;
    const EndedKey key{listed->second, id};
    if (const auto at = std::lower_bound(m_ended.begin(), m_ended.end(), key);
        at != m_ended.end() && *at == key)
        m_ended.erase(at);
    m_endedAt.erase(listed);
}

// m_queued is searched first because it holds the newer record when a job is in both maps.
const CHistoryDatabase::Row* CJobHistory::Queued(std::uint64_t id) const {
    if (const auto it = m_queued.find(id); it != m_queued.end())
        return &it->second;
    if (const auto it = m_writing.find(id); it != m_writing.end())
        return &it->second;
    return nullptr;
}

void CJobHistory::OnJobRecord(const JobRecord& record) {
    // A record with id 0 is ignored.
    if (record.id == 0)
        return;
    const JobRecord::Time now = Now();
    bool wake = false;
    {
        std::unique_lock lock(m_mutex);
        wake = m_queued.empty(); // otherwise the writer has been woken already
        // Replacing by id keeps only the latest record of each job until the writer takes the
        // batch.
        m_queued.insert_or_assign(record.id, CHistoryDatabase::Row{record, now});
        m_lastId = std::max(m_lastId, record.id);
        NoteEnded(record);
        ++m_received;
        // While the file is unused or failing, nothing will hold a record back, so each arrival is
        // reported kept at once.
        if (m_inMemory || m_writeFailing)
            TellKept(lock, m_received);
    }
    if (wake)
        m_wake.notify_one();
}

std::size_t CJobHistory::Count() const {
    std::lock_guard lock(m_mutex);
    return m_ended.size();
}

std::uint64_t CJobHistory::LastId() const {
    std::lock_guard lock(m_mutex);
    return m_lastId;
}

// Raises the mark to the end of a block of kIdBlock ids starting at id; were kIdBlock 100, id 201
// would reserve up to 300. The mark is raised in memory even when the disk write fails.
std::uint64_t CJobHistory::ReserveIds(std::uint64_t id) {
    const std::uint64_t mark = id + (kIdBlock - 1);
    {
        std::lock_guard writing(m_writerMutex);
        if (m_writer) {
            try {
                m_writer->Write({}, mark);
            } catch (const CHistoryError& e) {
                // A full disk: the writer's next transaction that succeeds keeps the mark.
                if (e.IsCorruption())
                    NoteCorruption(e.what());
            }
        } else {
            WriteIdFile(mark); // when it cannot be written, the start said so
        }
    }
    std::lock_guard lock(m_mutex);
    m_lastId = std::max(m_lastId, mark);
    return mark;
}

// Only lowers the mark: a lastShown at or above the current one changes nothing.
void CJobHistory::ReleaseIds(std::uint64_t lastShown) {
    {
        std::lock_guard lock(m_mutex);
        if (lastShown >= m_lastId)
            return;
        m_lastId = lastShown; // the writer's next transactions keep this mark, not the block's
    }
    std::lock_guard writing(m_writerMutex);
    if (m_writer) {
        try {
            m_writer->LowerLastId(lastShown);
        } catch (const CHistoryError& e) {
            if (e.IsCorruption())
                NoteCorruption(e.what());
        }
    } else {
        WriteIdFile(lastShown);
    }
}

HistoryReadFailures CJobHistory::ReadFailures() const {
    std::lock_guard lock(m_mutex);
    return m_readFailures;
}

std::uint64_t CJobHistory::Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

void CJobHistory::SetKeptListener(KeptListener listener) {
    std::lock_guard lock(m_mutex);
    m_kept = std::move(listener);
}

// The listener runs without m_mutex, so it may call back into the history; state read before the
// call may have changed when it returns.
void CJobHistory::TellKept(std::unique_lock<std::mutex>& lock, std::uint64_t upTo) {
    if (!m_kept)
        return;
    const KeptListener kept = m_kept; // a copy: it may be replaced while it runs
    lock.unlock();
    kept(upTo);
    lock.lock();
}

bool CJobHistory::OnDisk() const {
    std::lock_guard lock(m_mutex);
    return !m_inMemory;
}

std::vector<JobRecord> CJobHistory::Newest(const std::optional<EndedKey>& after, std::size_t limit) const {
    // The page's keys come from the index of ended jobs, so no query steps over the rows above it; the jobs
    // not queued are read from the file in one range of its end-time index.
    std::vector<std::pair<EndedKey, std::optional<JobRecord>>> page; // latest first
    // lo and hi bound the file-only keys of the page, so all of them come from one range query.
    std::optional<JobRecord::Time> lo, hi;
    {
        std::lock_guard lock(m_mutex);
        // after is excluded: lower_bound lands on it, or on the first key above it, and the walk
        // starts just below.
        const auto below = after ? std::lower_bound(m_ended.begin(), m_ended.end(), *after) : m_ended.end();
        page.reserve(std::min(limit, std::size_t(below - m_ended.begin())));
        for (auto it = std::make_reverse_iterator(below); it != m_ended.rend() && page.size() < limit; ++it) {
            const CHistoryDatabase::Row* row = Queued(it->id);
            page.emplace_back(*it, row ? std::optional(row->record) : std::nullopt);
            if (!row) {
                // Walking latest first, lo ends at the earliest and hi stays at the latest
                // file-only key.
                lo = it->ended;
                hi = hi.value_or(it->ended);
            }
        }
    }
    std::vector<JobRecord> fromFile;
    if (lo)
        ReadFile([&](const CHistoryDatabase& db) { fromFile = db.EndedBetween(*lo, *hi); });
    std::vector<JobRecord> result;
    result.reserve(page.size());
    auto next = fromFile.begin(); // latest first, as the page
    for (auto& [key, queued] : page) {
        if (queued) {
            result.push_back(std::move(*queued));
            continue;
        }
        // Both lists run latest first, so one forward pass pairs them; file rows that are queued
        // or outside the page are skipped.
        while (next != fromFile.end() && EndedKey::Of(*next) > key)
            ++next;
        // Absent when pruned or set aside since the keys were taken.
        if (next != fromFile.end() && EndedKey::Of(*next) == key)
            result.push_back(std::move(*next));
    }
    return result;
}

std::optional<JobRecord> CJobHistory::Find(std::uint64_t id) const {
    {
        std::lock_guard lock(m_mutex);
        if (const CHistoryDatabase::Row* row = Queued(id))
            return row->record;
    }
    std::optional<JobRecord> record;
    ReadFile([&](const CHistoryDatabase& db) { record = db.Find(id); });
    return record;
}

// Returns false when there is no reader or the read throws. A failure is counted for ReadFailures,
// and damage is passed to the writer thread to reopen the file.
bool CJobHistory::ReadFile(const std::function<void(const CHistoryDatabase&)>& read) const {
    std::lock_guard lock(m_readMutex);
    if (!m_reader)
        return false;
    try {
        read(*m_reader);
        return true;
    } catch (const CHistoryError& e) {
        {
            std::lock_guard lock(m_mutex);
            ++m_readFailures.count;
            m_readFailures.reason = e.what();
        }
        if (e.IsCorruption())
            NoteCorruption(e.what());
        return false;
    }
}

// Only the first problem is kept until the writer takes it; waking the writer makes it reopen the
// file.
void CJobHistory::NoteCorruption(const std::string& problem) const {
    {
        std::lock_guard lock(m_mutex);
        if (m_corruption.empty())
            m_corruption = problem;
    }
    m_wake.notify_one();
}

// Waits until the queue and the batch in flight are written with no reopen pending, or until
// writing has moved to memory or is failing; returns true only when the records reached the file.
bool CJobHistory::Flush() {
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [this] {
        return m_inMemory || m_writeFailing ||
               (m_queued.empty() && m_writing.empty() && m_corruption.empty());
    });
    return !m_inMemory && !m_writeFailing;
}

void CJobHistory::WriterLoop() {
    auto nextPrune = std::chrono::steady_clock::now() + m_options.pruneEvery;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // While failing, the wait also ends at the retry time; the predicate ignores the queue
        // then, so only that timeout brings on the retry.
        const auto wakeAt = m_writeFailing ? std::min(nextPrune, m_retryAt) : nextPrune;
        m_wake.wait_until(lock, wakeAt, [this] {
            return m_stop || !m_corruption.empty() || (!m_inMemory && !m_writeFailing && !m_queued.empty());
        });
        // A reopen comes before any write, so the queued records go to the fresh file.
        if (!m_corruption.empty()) {
            std::string problem;
            problem.swap(m_corruption);
            lock.unlock();
            OpenFile(problem);
            lock.lock();
            m_written.notify_all();
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        bool failed = false;
        // When stopping, a failing writer tries once more without waiting for its retry time.
        if (!m_inMemory && !m_queued.empty() && (!m_writeFailing || m_stop || now >= m_retryAt)) {
            WriteQueued(lock);
            failed = m_writeFailing;
        }
        if (now >= nextPrune) {
            lock.unlock();
            Prune();
            lock.lock();
            nextPrune = now + m_options.pruneEvery;
        }
        // Leaves once nothing more can be written: the queue is empty, jobs are kept in memory, or
        // the last attempt failed; a pending reopen is handled first.
        if (m_stop && m_corruption.empty() && (m_queued.empty() || m_inMemory || failed))
            return;
    }
}

void CJobHistory::WriteQueued(std::unique_lock<std::mutex>& lock) {
    // Swapping moves the batch aside, so OnJobRecord keeps queuing while the write runs without
    // m_mutex.
    m_writing.swap(m_queued);
    const std::uint64_t lastId = m_lastId;
    const std::uint64_t received = m_received; // every one of them is in this batch, or replaced in it
    lock.unlock();
    std::optional<CHistoryError> failure;
    try {
        std::lock_guard writing(m_writerMutex);
        m_writer->Write(m_writing, lastId);
    } catch (const CHistoryError& e) {
        failure = e;
    }
    lock.lock();
    if (!failure) {
        m_writing.clear();
        m_writeFailing = false;
        m_retryPause = std::chrono::milliseconds(0);
        m_written.notify_all();
        // Every record counted in received is now in the file, so the listener hears it.
        TellKept(lock, received);
        return;
    }
    m_queued.merge(m_writing); // a record queued meanwhile is newer and stays
    m_writing.clear();
    // On damage the batch stays queued; the loop's next pass reopens the file and then writes the
    // queue into it.
    if (failure->IsCorruption()) {
        m_corruption = failure->what();
        return;
    }
    // Only the first failure of a run is told to the operator; later ones only lengthen the pause.
    const bool first = !m_writeFailing;
    m_writeFailing = true;
    m_retryPause = std::clamp(m_retryPause * 2, kFirstRetryPause, kLongestRetryPause);
    m_retryAt = std::chrono::steady_clock::now() + m_retryPause;
    m_written.notify_all();
    TellKept(lock, m_received); // in memory until a write succeeds: nothing is held back for it
    if (first) {
        lock.unlock();
        Tell(FormatText(
            GetLanguageText("HISTORY", "NotWritten",
                            "the job history %1 cannot be written (%2); jobs are kept in memory and "
                            "written once it can be"),
            {m_path, failure->what()}));
        lock.lock();
    }
}

void CJobHistory::Prune() {
    // With no cutoff, keeping jobs for ever, nothing is pruned.
    const std::optional<JobRecord::Time> found = Cutoff();
    if (!found)
        return;
    const JobRecord::Time cutoff = *found;
    std::vector<std::uint64_t> gone;
    {
        std::lock_guard lock(m_mutex);
        // With jobs kept in memory, the queue is the whole history, so old records are dropped
        // from the queue itself.
        for (auto it = m_queued.begin(); m_inMemory && it != m_queued.end();) {
            if (it->second.recorded < cutoff) {
                Unlist(it->first);
                it = m_queued.erase(it);
            } else {
                ++it;
            }
        }
        if (m_inMemory)
            return;
    }
    try {
        std::lock_guard writing(m_writerMutex);
        gone = m_writer->Prune(cutoff);
    } catch (const CHistoryError& e) {
        if (e.IsCorruption())
            NoteCorruption(e.what());
        return;
    }
    std::lock_guard lock(m_mutex);
    std::unordered_set<std::uint64_t> unlisted;
    // An id that is queued again keeps its place in the index, since its key now comes from the
    // queued record.
    for (const std::uint64_t id : gone)
        if (!Queued(id) && m_endedAt.erase(id) != 0)
            unlisted.insert(id);
    if (!unlisted.empty())
        std::erase_if(m_ended, [&](const EndedKey& key) { return unlisted.contains(key.id); });
}

} // namespace inkora
