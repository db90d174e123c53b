#pragma once

#include "engine/JobHistoryStore.h"
#include "engine/JobRecord.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

namespace inkora::test {

// A history in memory: every record replaces the one of its id; the ended ones answer the queries. It
// keeps each record at once, unless told to hold its commits: then records are kept only by Commit.
class FakeHistoryStore : public IJobHistoryStore {
public:
    void OnJobRecord(const JobRecord& record) override {
        std::unique_lock lock(m_mutex);
        m_records[record.id] = record;
        ++m_told;
        if (!m_holding && m_kept) {
            const KeptListener kept = m_kept;
            const std::uint64_t upTo = m_told;
            lock.unlock();
            kept(upTo);
        }
    }
    std::uint64_t Received() const override {
        std::lock_guard lock(m_mutex);
        return m_told;
    }
    void SetKeptListener(KeptListener listener) override {
        std::lock_guard lock(m_mutex);
        m_kept = std::move(listener);
    }
    // From now on records wait for Commit.
    void HoldCommits() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    // Keeps the first upTo records (all so far by default), telling the listener on this thread.
    void Commit(std::uint64_t upTo = UINT64_MAX) {
        std::unique_lock lock(m_mutex);
        const KeptListener kept = m_kept;
        upTo = std::min<std::uint64_t>(upTo, m_told);
        lock.unlock();
        if (kept)
            kept(upTo);
    }
    std::size_t Count() const override { return Ended().size(); }
    std::vector<JobRecord> Newest(const std::optional<EndedKey>& after, std::size_t limit) const override {
        std::vector<JobRecord> page;
        for (const JobRecord& record : Ended())
            if (page.size() < limit && (!after || EndedKey::Of(record) < *after))
                page.push_back(record);
        return page;
    }
    std::optional<JobRecord> Find(std::uint64_t id) const override {
        std::lock_guard lock(m_mutex);
        const auto it = m_records.find(id);
        return it == m_records.end() || !it->second.HasEnded() ? std::nullopt : std::optional(it->second);
    }
    std::uint64_t LastId() const override {
        std::lock_guard lock(m_mutex);
        return m_records.empty() ? m_lastId : std::max(m_lastId, m_records.rbegin()->first);
    }

    void ReleaseIds(std::uint64_t) override {}
    std::uint64_t ReserveIds(std::uint64_t id) override {
        std::lock_guard lock(m_mutex);
        m_lastId = std::max(m_lastId, id);
        return id;
    }
    HistoryReadFailures ReadFailures() const override { return {}; }

    // What the store held from before this run.
    void Seed(const JobRecord& record) {
        std::lock_guard lock(m_mutex);
        m_records[record.id] = record;
    }
    void SetLastId(std::uint64_t id) {
        std::lock_guard lock(m_mutex);
        m_lastId = id;
    }
    // The record of an id as last told, ended or not.
    std::optional<JobRecord> Latest(std::uint64_t id) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_records.find(id);
        return it == m_records.end() ? std::nullopt : std::optional(it->second);
    }
    std::size_t Told() const {
        std::lock_guard lock(m_mutex);
        return m_told;
    }

private:
    std::vector<JobRecord> Ended() const {
        std::lock_guard lock(m_mutex);
        std::vector<JobRecord> ended;
        for (const auto& [id, record] : m_records)
            if (record.HasEnded())
                ended.push_back(record);
        std::sort(ended.begin(), ended.end(),
                  [](const JobRecord& a, const JobRecord& b) { return EndedKey::Of(a) > EndedKey::Of(b); });
        return ended;
    }

    mutable std::mutex m_mutex;
    std::map<std::uint64_t, JobRecord> m_records;
    std::uint64_t m_lastId = 0;
    std::size_t m_told = 0;
    bool m_holding = false;
    KeptListener m_kept;
};

} // namespace inkora::test
