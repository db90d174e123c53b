#include "history/JobHistory.h"

#include "shell/AppSettings.h"
#include "shell/LanguageText.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace inkora {

namespace {

constexpr std::chrono::milliseconds kFirstRetryPause{1000};
constexpr std::chrono::milliseconds kLongestRetryPause{30000};

} // namespace

CJobHistory::CJobHistory(std::string path, MessageSink message, Options options)
    : m_path(std::move(path)), m_message(std::move(message)), m_options(std::move(options)) {
    OpenFile({});
    m_thread = std::thread([this] {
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
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

JobRecord::Time CJobHistory::Now() const {
    return m_options.now ? m_options.now() : std::chrono::system_clock::now();
}

JobRecord::Time CJobHistory::Cutoff() const {
    return Now() - std::chrono::days(m_options.keepDays);
}

void CJobHistory::Tell(const std::string& text) const {
    if (m_message)
        m_message(text);
}

// Opens the file, or with a problem already known, sets it aside first; falls back to a fresh file and
// then to memory, telling the operator which.
void CJobHistory::OpenFile(std::string problem) {
    if (problem.empty()) {
        try {
            OpenDatabases();
            return;
        } catch (const CHistoryError& e) {
            problem = e.what();
        }
    }
    CloseDatabases();
    if (const std::string aside = SetAside(); !aside.empty()) {
        try {
            OpenDatabases();
            Tell(FormatText(GetLanguageText("HISTORY", "SetAside",
                                            "the job history %1 could not be opened (%2); it was set aside "
                                            "as %3 and a new history started"),
                            {m_path, problem, aside}));
            return;
        } catch (const CHistoryError& e) {
            problem = e.what();
            CloseDatabases();
        }
    }
    {
        std::unique_lock lock(m_mutex);
        m_inMemory = true;
        TellKept(lock, m_received); // in memory is as kept as they will be
    }
    ResetEnded({});
    m_written.notify_all();
    Tell(FormatText(GetLanguageText("HISTORY", "NoHistory",
                                    "the job history %1 cannot be opened (%2); jobs are kept in memory only "
                                    "until the program ends"),
                    {m_path, problem}));
}

void CJobHistory::OpenDatabases() {
    auto writer = std::make_unique<CHistoryDatabase>(m_path, CHistoryDatabase::Role::Writer);
    writer->EndInterrupted();
    if (m_options.keepDays > 0)
        writer->Prune(Cutoff());
    std::vector<std::uint64_t> ended = writer->EndedIds();
    const std::uint64_t lastId = writer->LastId();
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
    if (!fs::exists(fs::symlink_status(m_path, error)))
        return {};
    const std::time_t now = std::chrono::system_clock::to_time_t(Now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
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
        if (std::rename(log.c_str(), (aside + suffix).c_str()) != 0)
            std::remove(log.c_str());
    }
    return aside;
}

void CJobHistory::ResetEnded(std::vector<std::uint64_t> fileIds) {
    std::lock_guard lock(m_mutex);
    m_ended = std::move(fileIds);
    for (const Entries* entries : {&m_writing, &m_queued})
        for (const auto& [id, row] : *entries)
            NoteEnded(id, row.record.HasEnded());
}

void CJobHistory::NoteEnded(std::uint64_t id, bool ended) {
    const auto at = std::lower_bound(m_ended.begin(), m_ended.end(), id);
    const bool listed = at != m_ended.end() && *at == id;
    if (ended && !listed)
        m_ended.insert(at, id);
    else if (!ended && listed)
        m_ended.erase(at);
}

const CHistoryDatabase::Row* CJobHistory::Queued(std::uint64_t id) const {
    if (const auto it = m_queued.find(id); it != m_queued.end())
        return &it->second;
    if (const auto it = m_writing.find(id); it != m_writing.end())
        return &it->second;
    return nullptr;
}

void CJobHistory::OnJobRecord(const JobRecord& record) {
    if (record.id == 0)
        return;
    const JobRecord::Time now = Now();
    bool wake = false;
    {
        std::unique_lock lock(m_mutex);
        wake = m_queued.empty(); // otherwise the writer has been woken already
        m_queued.insert_or_assign(record.id, CHistoryDatabase::Row{record, now});
        m_lastId = std::max(m_lastId, record.id);
        NoteEnded(record.id, record.HasEnded());
        ++m_received;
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

std::uint64_t CJobHistory::Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

void CJobHistory::SetKeptListener(KeptListener listener) {
    std::lock_guard lock(m_mutex);
    m_kept = std::move(listener);
}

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

std::vector<JobRecord> CJobHistory::Newest(std::size_t offset, std::size_t limit) const {
    // The page's ids come from the list of ended jobs, so no query steps over skipped rows; the jobs not
    // queued are read from the file in one range of its primary key.
    std::vector<std::pair<std::uint64_t, std::optional<JobRecord>>> page; // highest id first
    std::uint64_t lo = UINT64_MAX, hi = 0;
    {
        std::lock_guard lock(m_mutex);
        if (offset >= m_ended.size())
            return {};
        const std::size_t count = std::min(limit, m_ended.size() - offset);
        page.reserve(count);
        for (auto it = m_ended.rbegin() + static_cast<std::ptrdiff_t>(offset); page.size() < count; ++it) {
            const CHistoryDatabase::Row* row = Queued(*it);
            page.emplace_back(*it, row ? std::optional(row->record) : std::nullopt);
            if (!row) {
                lo = std::min(lo, *it);
                hi = std::max(hi, *it);
            }
        }
    }
    std::vector<JobRecord> fromFile;
    if (lo <= hi)
        ReadFile([&](const CHistoryDatabase& db) { fromFile = db.Range(lo, hi); });
    std::vector<JobRecord> result;
    result.reserve(page.size());
    auto next = fromFile.begin(); // highest id first, as the page
    for (auto& [id, queued] : page) {
        if (queued) {
            result.push_back(std::move(*queued));
            continue;
        }
        while (next != fromFile.end() && next->id > id)
            ++next;
        // Absent when pruned or set aside since the ids were taken.
        if (next != fromFile.end() && next->id == id)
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

bool CJobHistory::ReadFile(const std::function<void(const CHistoryDatabase&)>& read) const {
    std::lock_guard lock(m_readMutex);
    if (!m_reader)
        return false;
    try {
        read(*m_reader);
        return true;
    } catch (const CHistoryError& e) {
        if (e.IsCorruption())
            NoteCorruption(e.what());
        return false;
    }
}

void CJobHistory::NoteCorruption(const std::string& problem) const {
    {
        std::lock_guard lock(m_mutex);
        if (m_corruption.empty())
            m_corruption = problem;
    }
    m_wake.notify_one();
}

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
        const auto wakeAt = m_writeFailing ? std::min(nextPrune, m_retryAt) : nextPrune;
        m_wake.wait_until(lock, wakeAt, [this] {
            return m_stop || !m_corruption.empty() || (!m_inMemory && !m_writeFailing && !m_queued.empty());
        });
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
        if (m_stop && m_corruption.empty() && (m_queued.empty() || m_inMemory || failed))
            return;
    }
}

void CJobHistory::WriteQueued(std::unique_lock<std::mutex>& lock) {
    m_writing.swap(m_queued);
    const std::uint64_t lastId = m_lastId;
    const std::uint64_t received = m_received; // every one of them is in this batch, or replaced in it
    lock.unlock();
    std::optional<CHistoryError> failure;
    try {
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
        TellKept(lock, received);
        return;
    }
    m_queued.merge(m_writing); // a record queued meanwhile is newer and stays
    m_writing.clear();
    if (failure->IsCorruption()) {
        m_corruption = failure->what();
        return;
    }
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
    if (m_options.keepDays <= 0)
        return;
    const JobRecord::Time cutoff = Cutoff();
    std::vector<std::uint64_t> gone;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_queued.begin(); m_inMemory && it != m_queued.end();) {
            if (it->second.recorded < cutoff) {
                NoteEnded(it->first, false);
                it = m_queued.erase(it);
            } else {
                ++it;
            }
        }
        if (m_inMemory)
            return;
    }
    try {
        gone = m_writer->Prune(cutoff);
    } catch (const CHistoryError& e) {
        if (e.IsCorruption())
            NoteCorruption(e.what());
        return;
    }
    std::sort(gone.begin(), gone.end());
    std::lock_guard lock(m_mutex);
    std::erase_if(m_ended, [&](std::uint64_t id) {
        return std::binary_search(gone.begin(), gone.end(), id) && !Queued(id);
    });
}

} // namespace inkora
