#pragma once

#include "engine/JobControl.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <unordered_map>
#include <vector>

namespace inkora {

// The station's jobs as the queue tab lists them, one row each: first the live jobs in the order
// IJobControl::LiveJobs gives (the order the station takes them: the one printing, the waiting ones as they
// will print, the held ones), then the ended jobs latest to end first.
//
// Ended jobs are fetched a page at a time as the view reaches them (canFetchMore/fetchMore over
// EndedJobs), so a history of 100,000 jobs opens as quickly as an empty one. Each page is asked for below
// the last row shown (its EndedKey): a job that ends meanwhile goes to the top, so none is lost or shown
// twice.
//
// Live changes arrive as records (OnRecords, through CQueueObserver): a record that only moves a job's
// progress updates its row in place; a new job, a changed status or a move re-reads the live jobs and moves,
// inserts or removes only the rows that differ, so a selection stays on its job. A job that ends leaves the
// live rows and takes its place among the ended ones (or waits for its page when that is not fetched yet).
//
// Sorting is not done here: CQueueSortModel orders the rows fetched so far and keeps the live jobs above the
// history; with no sort column the view shows this model's own order. UI thread only; the control outlives
// the model.
class CQueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kId,
        kState,
        kSource,
        kName,
        kCopies,
        kProgress,
        kQueued,
        kStarted,
        kEnded,
        kReason,
        kColumns
    };
    // A value of the cell that orders its column (numbers and times as numbers).
    static constexpr int kSortRole = Qt::UserRole + 10;
    // True for the row of a job that has not ended.
    static constexpr int kLiveRole = Qt::UserRole + 11;
    static constexpr int kPageSize = 200;

    explicit CQueueModel(IJobControl& control, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const JobRecord& Record(int row) const;
    // The row of the job with this id; -1 when it is not listed (or not fetched yet).
    int RowOf(std::uint64_t id) const;
    int LiveCount() const { return int(m_live.size()); }

    // Whether the row's job can take the action now, as far as the rows show; the control has the last
    // word when it is asked.
    bool CanAct(int row, IJobControl::Action action) const;
    // Asks the control to act on the job, then re-reads the live jobs (a move reports no record).
    IJobControl::Result Act(std::uint64_t id, IJobControl::Action action);

    // The engine's records, oldest first, on the UI thread.
    void OnRecords(const std::vector<JobRecord>& records);
    // Re-reads the live jobs from the control.
    void RefreshLive();
    // Column headers and cell texts in the current language.
    void ApplyLanguage();

private:
    QString Text(const JobRecord& record, int column) const;
    static QVariant SortKey(const JobRecord& record, int column);
    QString ProgressText(const JobRecord& record) const;
    int LiveRow(const JobRecord& record) const;
    // Where a job with this key stands (or would stand) among the fetched ended rows.
    std::size_t EndedPosition(const EndedKey& key) const;
    bool IsEndedListed(std::uint64_t id) const;
    void TakeEnded(const JobRecord& record);
    void ApplyLive(std::vector<JobRecord> live);
    void EmitRowChanged(int row);

    IJobControl& m_control;
    std::vector<JobRecord> m_live;
    std::vector<JobRecord> m_ended;                         // fetched so far, latest to end first
    std::unordered_map<std::uint64_t, EndedKey> m_endedKey; // the key of each of them by id
    bool m_endedComplete = false;                           // every ended job the control holds is fetched
    QStringList m_headers;
};

} // namespace inkora
