#pragma once

#include "engine/JobHistoryStore.h"
#include "engine/JobRecord.h"
#include "history/HistoryDatabase.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace inkora {

class CAppSettings;

// The station's job history in a SQLite file (kFileName in the work folder), written by one process, the
// printing instance. OnJobRecord only puts the record in a queue (the latest one per id) and returns; a
// writer thread of the history's own writes the queue in transactions, and the queries merge the queue
// over the file, so a record is visible at once. At open, rows that a process left unfinished end failed
// (Interrupted), and jobs last recorded more than keepDays ago are pruned, again every pruneEvery on the
// writer thread. New ids are reserved a block at a time in the file (ReserveIds) before they are shown.
//
// Only a file that SQLite finds damaged (at open, by the writer or by a query) is set aside (renamed with
// its log files to "<name>.corrupt-<local time>") and a fresh one started. A file that opens but cannot be
// written (read-only, or a full disk at open) is still listed, and the new jobs are kept in memory; so are
// they when no file can be opened at all. While the jobs are in memory, the ids' mark is kept in a small
// file beside the history (kIdsSuffix). A file that refuses writes later keeps the records queued and is
// tried again after a growing pause. Each case is told once through the message callback, in the current
// language, on the constructing thread or the writer thread. The writer thread blocks every signal, so the
// front ends' signal handling stays on their own threads. Every call is safe from any thread.
class CJobHistory : public IJobHistoryStore {
public:
    static constexpr const char* kFileName = "History.sqlite";
    static constexpr const char* kIdsSuffix = ".ids";
    // Ids are reserved this many at a time: a kill skips at most this many.
    static constexpr std::uint64_t kIdBlock = 100;
    // Kept days above this keep jobs for ever, as 0 does.
    static constexpr int kKeepDaysForEver = 36500;
    using Clock = std::function<JobRecord::Time()>;
    using MessageSink = std::function<void(const std::string&)>;

    struct Options {
        int keepDays = 30; // 0 or above kKeepDaysForEver: for ever
        Clock now;         // empty: the system clock
        std::chrono::milliseconds pruneEvery = std::chrono::hours(1);
        unsigned pageLimit = 0; // the file's largest size in pages, 0 for none: a full disk, for tests
    };

    CJobHistory(std::string path, MessageSink message, Options options);
    CJobHistory(std::string path, MessageSink message)
        : CJobHistory(std::move(path), std::move(message), {}) {}
    // The printing instance's history: kFileName in the work folder, kept for the settings' HistoryDays.
    static std::unique_ptr<CJobHistory> ForWorkFolder(const CAppSettings& settings, MessageSink message);
    // Closes the history (Close) unless that was done.
    ~CJobHistory() override;
    CJobHistory(const CJobHistory&) = delete;
    CJobHistory& operator=(const CJobHistory&) = delete;

    void OnJobRecord(const JobRecord& record) override; // records with id 0 are ignored
    std::size_t Count() const override;
    std::vector<JobRecord> Newest(const std::optional<EndedKey>& after, std::size_t limit) const override;
    std::optional<JobRecord> Find(std::uint64_t id) const override;
    std::uint64_t LastId() const override;
    std::uint64_t ReserveIds(std::uint64_t id) override;
    void ReleaseIds(std::uint64_t lastShown) override;
    HistoryReadFailures ReadFailures() const override;
    std::uint64_t Received() const override;
    void SetKeptListener(KeptListener listener) override;

    // Waits until everything recorded so far is in the file. False when it cannot be: the history lives in
    // memory, or the file refuses writes just now. For an orderly stop and for tests.
    bool Flush();
    // False while new jobs live in memory only.
    bool OnDisk() const;
    // Writes what is still queued (tried once more even while the file refuses writes), ends the writer
    // thread and returns how many jobs could not be written: they are lost when the program ends, which
    // the front end tells the operator (NotWrittenText). Records that come later are not written.
    std::size_t Close();
    // What the operator is told when jobs could not be written at the end, in the current language.
    std::string NotWrittenText(std::size_t jobs) const;
    const std::string& Path() const { return m_path; }

private:
    using Entries = std::map<std::uint64_t, CHistoryDatabase::Row>;

    void OpenFile(std::string damage);
    std::string Open(std::string damage);
    void OpenDatabases();
    void CloseDatabases();
    std::string KeepInMemory(const std::string& problem, bool readFile);
    std::string SetAside() const;
    std::uint64_t ReadIdFile() const;
    bool WriteIdFile(std::uint64_t lastId) const;
    // The index of ended jobs: ResetEnded builds it from the file's keys and the queue (taking m_mutex);
    // NoteEnded and Unlist, with m_mutex held, keep a record's place in it.
    void ResetEnded(std::vector<EndedKey> fileKeys);
    void NoteEnded(const JobRecord& record);
    void Unlist(std::uint64_t id);
    const CHistoryDatabase::Row* Queued(std::uint64_t id) const;
    bool ReadFile(const std::function<void(const CHistoryDatabase&)>& read) const;
    void NoteCorruption(const std::string& problem) const;

    void WriterLoop();
    void WriteQueued(std::unique_lock<std::mutex>& lock);
    void Prune();
    JobRecord::Time Now() const;
    std::optional<JobRecord::Time> Cutoff() const;
    void Tell(const std::string& text) const;
    // Tells the kept listener, without m_mutex, which the lock holds on entry and on return.
    void TellKept(std::unique_lock<std::mutex>& lock, std::uint64_t upTo);

    const std::string m_path;
    const MessageSink m_message;
    const Options m_options;

    mutable std::mutex m_mutex; // everything down to m_stop
    mutable std::condition_variable m_wake;
    mutable std::condition_variable m_written;
    Entries m_queued;  // recorded, not yet taken by the writer; every job while in memory
    Entries m_writing; // taken by the writer; it reads them unlocked and changes them locked
    // The ended jobs kept, in the file or queued: their keys ascending, and each one's end time by id.
    std::vector<EndedKey> m_ended;
    std::unordered_map<std::uint64_t, JobRecord::Time> m_endedAt;
    std::uint64_t m_lastId = 0;
    bool m_inMemory = false;
    bool m_writeFailing = false; // until a write succeeds again
    std::chrono::steady_clock::time_point m_retryAt;
    std::chrono::milliseconds m_retryPause{0};
    mutable std::string m_corruption; // a query found the file damaged: the writer sets it aside
    mutable HistoryReadFailures m_readFailures;
    bool m_stop = false;
    std::uint64_t m_received = 0; // records recorded so far
    KeptListener m_kept;

    // Guards m_writer and the ids' file: the writer thread writes, ReserveIds keeps a block of ids. Taken
    // before m_readMutex and m_mutex; the operator's messages are told without it.
    std::mutex m_writerMutex;
    std::unique_ptr<CHistoryDatabase> m_writer; // none while the jobs are kept in memory
    mutable std::mutex m_readMutex;             // one query at a time on the reader; taken before m_mutex
    std::unique_ptr<CHistoryDatabase> m_reader;
    std::thread m_thread;
};

} // namespace inkora
