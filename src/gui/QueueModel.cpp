/*
 * Keeps the queue tab's rows in two vectors, the live jobs and then the ended jobs fetched so far,
 * with m_endedKey indexing the ended ones by id so that no job is listed twice. The constructor
 * reads the live jobs, fetches the first ended page, then drops live records that have already
 * ended. OnRecords updates a row in place, or falls back to RefreshLive, which turns the control's
 * live list into single-row removes, moves and inserts (ApplyLive). TakeEnded carries an ended job
 * to its sorted place among the ended rows. data turns a record into display text, sort keys,
 * alignment and progress for each column.
 */
#include "gui/QueueModel.h"

#include "engine/PrintJob.h"
#include "gui/ProgressDelegate.h"
#include "gui/UiText.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace inkora {

namespace {

// Two records of one job. A file waiting in the hot folder may have no id yet; its path names it.
bool SameJob(const JobRecord& a, const JobRecord& b) {
    // A nonzero id on either side decides by id alone, so an id-less hot-folder record never
    // matches a record that has an id.
    if (a.id != 0 || b.id != 0)
        return a.id == b.id;
    // Both have no id: the same hot-folder flag and the same name, which is the file's path.
    return a.inHotFolder == b.inHotFolder && a.name == b.name;
}

// A job a move can pass: the order among these is what moves change.
bool IsWaitingQueueJob(const JobRecord& record) {
    return RoleOf(record) == JobRole::WaitingInQueue;
}

// Used both for display and as the sort key of the time columns.
qint64 Milliseconds(JobRecord::Time time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

QString TimeText(JobRecord::Time time) {
    // A default time means that step has not happened yet, so the cell stays empty.
    if (time == JobRecord::Time{})
        return {};
    return QDateTime::fromMSecsSinceEpoch(Milliseconds(time)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DurationText(std::int64_t seconds) {
    // Example: 3725 seconds gives h=1, m=2, s=5 and "1:02:05"; 65 seconds gives "1:05", because
    // minutes are padded to two digits only when there are hours.
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString mmss =
        QStringLiteral("%1:%2").arg(m, h ? 2 : 1, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h ? QStringLiteral("%1:%2").arg(h).arg(mmss) : mmss;
}

// The status text, or for an ended job how it ended; its reason has a column of its own.
QString StateText(const JobRecord& record) {
    // The outcome is checked first, so an ended job shows how it ended rather than the last status
    // it had.
    switch (record.outcome) {
    case JobOutcome::Printed:
        return QString::fromStdString(CPrintJob::StatusText(CPrintJob::kFinished));
    case JobOutcome::Cancelled:
        return QString::fromStdString(CPrintJob::StatusText(CPrintJob::kCancelled));
    case JobOutcome::Failed:
        return QString::fromStdString(CPrintJob::StatusText(CPrintJob::kFailed));
    case JobOutcome::None:
        break;
    }
    return QString::fromStdString(CPrintJob::StatusText(record.status));
}

QString SourceText(const JobRecord& record) {
    switch (record.source) {
    case JobSource::File:
        return UiText("QUEUE", "SourceFile", "文件");
    case JobSource::HotFolder:
        return UiText("QUEUE", "SourceHotFolder", "热文件夹");
    case JobSource::Network:
        return UiText("QUEUE", "SourceNetwork", "网络 %1").arg(QString::fromStdString(record.peer));
    case JobSource::CommandLine:
        return UiText("QUEUE", "SourceCommandLine", "命令行");
    }
    // Reached only for a source value outside the cases above; the cell is then empty.
    return {};
}

int Percent(const JobRecord& record) {
    // Integer percent, truncated: 37 of 120 lines gives 3700 / 120 = 30. The clamp keeps a printed
    // count above the total at 100. Both callers call it only when linesTotal is above zero.
    return int(std::clamp<std::int64_t>(record.linesPrinted * 100 / record.linesTotal, 0, 100));
}

} // namespace

CQueueModel::CQueueModel(IJobControl& control, QObject* parent)
    : QAbstractTableModel(parent), m_control(control) {
    ApplyLanguage();
    // The live jobs are read before the first ended page, so a job that ends in between is in both
    // lists; the erase below keeps only its ended row.
    m_live = m_control.LiveJobs();
    fetchMore({});
    // A job that ended between the two questions is listed once, as ended.
    std::erase_if(m_live, [this](const JobRecord& r) { return r.HasEnded() || IsEndedListed(r.id); });
}

int CQueueModel::rowCount(const QModelIndex& parent) const {
    // Flat table: the live rows come first, then the ended rows.
    return parent.isValid() ? 0 : int(m_live.size() + m_ended.size());
}

int CQueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

const JobRecord& CQueueModel::Record(int row) const {
    // Rows below LiveCount index m_live; the rest index m_ended, offset by LiveCount. The row must
    // be between 0 and rowCount() - 1.
    return row < LiveCount() ? m_live[std::size_t(row)] : m_ended[std::size_t(row - LiveCount())];
}

int CQueueModel::RowOf(std::uint64_t id) const {
    const auto live =
        std::find_if(m_live.begin(), m_live.end(), [id](const JobRecord& r) { return r.id == id; });
    if (live != m_live.end())
        return int(live - m_live.begin());
    // Ended rows are found through their stored key and a binary search, not by scanning.
    const auto ended = m_endedKey.find(id);
    return ended == m_endedKey.end() ? -1 : LiveCount() + int(EndedPosition(ended->second));
}

QVariant CQueueModel::data(const QModelIndex& index, int role) const {
    // Also guards an index that outlived rows removed since it was made.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const JobRecord& record = Record(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return Text(record, column);
    case kSortRole:
        return SortKey(record, column);
    case kLiveRole:
        // Read by CQueueSortModel to keep live jobs above the history.
        return index.row() < LiveCount();
    case CProgressDelegate::kProgressRole:
        // Without a known line total the delegate gets no value.
        if (column == kProgress && record.linesTotal > 0)
            return Percent(record);
        return {};
    case Qt::TextAlignmentRole:
        if (column == kId || column == kCopies)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ToolTipRole:
        // Names and reasons are the cells most likely to be cut short, so their full text is also
        // the tooltip.
        if (column == kName || column == kReason)
            return Text(record, column);
        return {};
    default:
        return {};
    }
}

QString CQueueModel::Text(const JobRecord& record, int column) const {
    switch (column) {
    case kId:
        // A hot-folder file without an id yet shows an empty cell rather than 0.
        return record.id ? QString::number(record.id) : QString();
    case kState:
        return StateText(record);
    case kSource:
        return SourceText(record);
    case kName:
        return QString::fromStdString(record.name);
    case kCopies:
        return QString::number(record.copies);
    case kProgress:
        return ProgressText(record);
    case kQueued:
        return TimeText(record.queued);
    case kStarted:
        return TimeText(record.started);
    case kEnded:
        return TimeText(record.ended);
    case kReason:
        // A reason is shown only for failed jobs, even if another outcome carries one.
        return record.outcome == JobOutcome::Failed ? QString::fromStdString(FailureReasonText(record.reason))
                                                    : QString();
    default:
        return {};
    }
}

QString CQueueModel::ProgressText(const JobRecord& record) const {
    QString text;
    // With a known total: printed, total and percent, for example "37 / 120 lines (30%)". With
    // only a count: the count. With neither the text stays empty.
    if (record.linesTotal > 0)
        text = UiText("QUEUE", "Lines", "%1 / %2 lines (%3%)")
                   .arg(record.linesPrinted)
                   .arg(record.linesTotal)
                   .arg(Percent(record));
    else if (record.linesPrinted > 0)
        text = UiText("QUEUE", "LinesPrinted", "%1 lines").arg(record.linesPrinted);
    const bool printing = record.status == CPrintJob::kPrinting || record.status == CPrintJob::kPaused;
    // Example: 12.6 lines/s with 3725 seconds left appends "13 lines/s, 1:02:05 left". A negative
    // secondsLeft means no estimate, and nothing is appended.
    if (!record.HasEnded() && printing && record.linesPerSecond > 0 && record.secondsLeft >= 0)
        text += QStringLiteral("  ") + UiText("QUEUE", "Rate", "%1 lines/s, %2 left")
                                           .arg(qRound64(record.linesPerSecond))
                                           .arg(DurationText(record.secondsLeft));
    return text;
}

// Static and free of language texts, so sorting never reads the language file and equal states
// always compare equal.
QVariant CQueueModel::SortKey(const JobRecord& record, int column) {
    switch (column) {
    case kId:
        return QVariant::fromValue<qulonglong>(record.id);
    case kState:
        // Ended jobs by outcome after the live ones by status; no language file is read while sorting.
        return record.HasEnded() ? 100 + int(record.outcome) : record.status;
    case kSource:
        // The source number comes first, so network jobs group together and then by peer.
        return QStringLiteral("%1 %2").arg(int(record.source)).arg(QString::fromStdString(record.peer));
    case kName:
        return QString::fromStdString(record.name);
    case kCopies:
        return record.copies;
    case kProgress:
        // A fraction between 0 and 1; a job with no known total sorts as 0.
        return record.linesTotal > 0 ? double(record.linesPrinted) / double(record.linesTotal) : 0.0;
    case kQueued:
        return Milliseconds(record.queued);
    case kStarted:
        return Milliseconds(record.started);
    case kEnded:
        return Milliseconds(record.ended);
    case kReason:
        return int(record.reason);
    default:
        return {};
    }
}

QVariant CQueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Anything except the horizontal display text is left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_headers[section];
}

void CQueueModel::ApplyLanguage() {
    // The pairs are in the order of the Column enum, so the header list indexes by column.
    static constexpr std::pair<const char*, const char*> kHeaders[kColumns] = {
        {"Id", "编号"},        {"State", "状态"},    {"Source", "来源"},     {"Name", "名称"},
        {"Copies", "份数"},    {"Progress", "进度"}, {"Queued", "排队时间"}, {"Started", "开始时间"},
        {"Ended", "结束时间"}, {"Reason", "原因"}};
    m_headers.clear();
    for (const auto& [key, def] : kHeaders)
        m_headers << UiText("QUEUE", key, def);
    // The headers and every cell text come from the language file, so every cell is announced as
    // changed.
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1),
                         {Qt::DisplayRole, Qt::ToolTipRole});
}

bool CQueueModel::canFetchMore(const QModelIndex& parent) const {
    // Stays true until a page comes back shorter than asked.
    return !parent.isValid() && !m_endedComplete;
}

void CQueueModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || m_endedComplete)
        return;
    // Each page starts below the key of the last fetched row; with no rows yet it starts from the
    // latest ended job.
    const std::optional<EndedKey> after =
        m_ended.empty() ? std::nullopt : std::optional(EndedKey::Of(m_ended.back()));
    std::vector<JobRecord> page = m_control.EndedJobs(after, kPageSize);
    // Example: 200 asked and 150 returned marks the history complete; exactly 200 returned leaves
    // one more fetch, which may return none.
    m_endedComplete = page.size() < std::size_t(kPageSize);
    // A job shown already (told of its end before its page came) is not shown twice.
    std::erase_if(page, [this](const JobRecord& r) { return IsEndedListed(r.id); });
    // Every record of the page may already be listed; then no rows are inserted, though
    // m_endedComplete may still have been set.
    if (page.empty())
        return;
    const int first = rowCount();
    // A page always joins below every row listed so far.
    beginInsertRows({}, first, first + int(page.size()) - 1);
    for (JobRecord& record : page) {
        // The key is stored with the row so that IsEndedListed, RowOf and EndedPosition can find
        // it.
        m_endedKey[record.id] = EndedKey::Of(record);
        m_ended.push_back(std::move(record));
    }
    endInsertRows();
}

bool CQueueModel::CanAct(int row, IJobControl::Action action) const {
    if (row < 0 || row >= rowCount())
        return false;
    const JobRecord& record = Record(row);
    JobPlace place;
    if (row < LiveCount()) {
        // Only live rows get these two flags; an ended row keeps them as JobPlace starts them.
        place.waitingAbove = std::any_of(m_live.begin(), m_live.begin() + row, IsWaitingQueueJob);
        place.waitingBelow = std::any_of(m_live.begin() + row + 1, m_live.end(), IsWaitingQueueJob);
    }
    // The file system is asked only for Reprint; the record's name is the file's path.
    place.fileKept =
        action == IJobControl::Action::Reprint && QFileInfo(QString::fromStdString(record.name)).isFile();
    return Offers(record, action, place);
}

IJobControl::Result CQueueModel::Act(std::uint64_t id, IJobControl::Action action) {
    // The live jobs are re-read whatever the result, so the rows match what the control now holds.
    IJobControl::Result result = m_control.Act(id, action);
    RefreshLive();
    return result;
}

void CQueueModel::OnRecords(const std::vector<JobRecord>& records) {
    bool reread = false;
    for (const JobRecord& record : records) {
        // An ended record never updates a live row; TakeEnded moves or places it.
        if (record.HasEnded()) {
            TakeEnded(record);
            continue;
        }
        const int row = LiveRow(record);
        // An unknown job, or a changed status or hot-folder flag, can move rows, so it is left to
        // the re-read.
        if (row < 0 || m_live[std::size_t(row)].status != record.status ||
            m_live[std::size_t(row)].inHotFolder != record.inHotFolder) {
            reread = true; // a new job or a status change may move rows
            continue;
        }
        // Only the live list says which job the station took for the printer: the row keeps that.
        const bool inHand = m_live[std::size_t(row)].inHand;
        // The newer record replaces the row wholesale, except for the inHand flag.
        m_live[std::size_t(row)] = record;
        m_live[std::size_t(row)].inHand = inHand;
        EmitRowChanged(row);
    }
    // One re-read for the whole batch, however many records asked for it.
    if (reread)
        RefreshLive();
}

void CQueueModel::RefreshLive() {
    std::vector<JobRecord> live = m_control.LiveJobs();
    // The same filter as the constructor: a job already listed as ended is not shown as live too.
    std::erase_if(live, [this](const JobRecord& r) { return r.HasEnded() || IsEndedListed(r.id); });
    // A job that left the live jobs has ended, though its record may still be on its way: it is at the top
    // of the ended jobs, and moves to its ended row now rather than vanish and come back.
    std::vector<std::uint64_t> left;
    // Only rows with an id can be looked up among the ended jobs by id.
    for (const JobRecord& shown : m_live)
        if (shown.id != 0 &&
            std::none_of(live.begin(), live.end(), [&](const JobRecord& r) { return SameJob(r, shown); }))
            left.push_back(shown.id);
    if (!left.empty())
        for (const JobRecord& ended : m_control.EndedJobs({}, kPageSize))
            if (std::find(left.begin(), left.end(), ended.id) != left.end())
                TakeEnded(ended);
    // TakeEnded has already moved the jobs that ended, so ApplyLive removes only those that are
    // gone without an ended record.
    ApplyLive(std::move(live));
}

void CQueueModel::ApplyLive(std::vector<JobRecord> live) {
    auto listed = [](const std::vector<JobRecord>& rows, const JobRecord& record) {
        return std::any_of(rows.begin(), rows.end(), [&](const JobRecord& r) { return SameJob(r, record); });
    };
    // Rows are removed from the bottom up, so the rows not yet checked keep their indices.
    for (int row = LiveCount() - 1; row >= 0; --row) {
        if (listed(live, m_live[std::size_t(row)]))
            continue;
        beginRemoveRows({}, row, row);
        m_live.erase(m_live.begin() + row);
        endRemoveRows();
    }
    // Every row left is wanted: bring each wanted job to its place, moving or inserting one row at a time.
    for (int row = 0; row < int(live.size()); ++row) {
        const JobRecord& wanted = live[std::size_t(row)];
        // This job already stands in its place.
        if (row < LiveCount() && SameJob(m_live[std::size_t(row)], wanted))
            continue;
        // The search starts at row, since every row above is already placed; std::min keeps the
        // start inside m_live when rows have run out.
        const auto found = std::find_if(m_live.begin() + std::min(row, LiveCount()), m_live.end(),
                                        [&](const JobRecord& r) { return SameJob(r, wanted); });
        if (found != m_live.end()) {
            const int from = int(found - m_live.begin());
            // The job is found below row, so this moves it up to row, the destination counted
            // before the move.
            beginMoveRows({}, from, from, {}, row);
            // Brings the found job to row and shifts the rows between it and row down by one.
            std::rotate(m_live.begin() + row, found, found + 1);
            endMoveRows();
        } else {
            beginInsertRows({}, row, row);
            m_live.insert(m_live.begin() + row, wanted);
            endInsertRows();
        }
    }
    // The rows now match live job for job; the assignment brings in the fresher record of every
    // job.
    m_live = std::move(live);
    if (!m_live.empty())
        emit dataChanged(index(0, 0), index(LiveCount() - 1, kColumns - 1));
}

int CQueueModel::LiveRow(const JobRecord& record) const {
    const auto it =
        std::find_if(m_live.begin(), m_live.end(), [&](const JobRecord& r) { return SameJob(r, record); });
    return it == m_live.end() ? -1 : int(it - m_live.begin());
}

std::size_t CQueueModel::EndedPosition(const EndedKey& key) const {
    // m_ended is ordered by descending key, so the search finds the first row whose key is not
    // above the given one. Example: row keys 9, 7, 4 and key 5 give position 2.
    return std::size_t(
        std::lower_bound(m_ended.begin(), m_ended.end(), key,
                         [](const JobRecord& r, const EndedKey& k) { return EndedKey::Of(r) > k; }) -
        m_ended.begin());
}

bool CQueueModel::IsEndedListed(std::uint64_t id) const {
    // Id 0 is never looked up, so id-less hot-folder files never count as listed.
    return id != 0 && m_endedKey.contains(id);
}

void CQueueModel::TakeEnded(const JobRecord& record) {
    const EndedKey key = EndedKey::Of(record);
    // Where the job is listed now: a live row, or an ended row when it ended before (a retried file).
    int from = LiveRow(record);
    std::optional<std::size_t> endedAt;
    if (const auto listed = m_endedKey.find(record.id); listed != m_endedKey.end()) {
        endedAt = EndedPosition(listed->second);
        // An equal key means the job is already in its ended place; only its contents change.
        if (listed->second == key) {
            m_ended[*endedAt] = record;
            EmitRowChanged(LiveCount() + int(*endedAt));
            return;
        }
        // A job listed as ended before under another key is moved from that ended row.
        from = LiveCount() + int(*endedAt);
    }
    const std::size_t at = EndedPosition(key);
    // Past the rows fetched so far it comes with its page.
    const bool shown = at < m_ended.size() || m_endedComplete;
    const auto take = [&] {
        if (endedAt) {
            m_ended.erase(m_ended.begin() + std::ptrdiff_t(*endedAt));
            m_endedKey.erase(record.id);
        } else {
            m_live.erase(m_live.begin() + from);
        }
    };
    if (from >= 0 && shown) {
        // One move from where it was, so that a view's selection stays on the job.
        const int to = LiveCount() + int(at);
        const bool moved = beginMoveRows({}, from, from, {}, to); // false: it stays where it is
        take();
        // Removing an ended row above the target shifts it up by one: from ended row 2 to position
        // 5, the record lands at 4.
        const std::size_t place = endedAt && *endedAt < at ? at - 1 : at;
        m_ended.insert(m_ended.begin() + std::ptrdiff_t(place), record);
        // The new key replaces any old one, so later lookups find the job at its new place.
        m_endedKey[record.id] = key;
        if (moved)
            endMoveRows();
        // The record's contents may differ from the row it came from, so its cells are announced
        // too.
        EmitRowChanged(LiveCount() + int(place));
        return;
    }
    if (from >= 0) {
        // The job is not yet placed among the fetched rows, so it leaves the view until its page
        // arrives.
        beginRemoveRows({}, from, from);
        take();
        endRemoveRows();
    }
    if (!shown)
        return;
    // A job not listed before is inserted straight at its sorted place.
    const int row = LiveCount() + int(at);
    beginInsertRows({}, row, row);
    m_ended.insert(m_ended.begin() + std::ptrdiff_t(at), record);
    m_endedKey[record.id] = key;
    endInsertRows();
}

void CQueueModel::EmitRowChanged(int row) {
    // The whole row, covering every column.
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

} // namespace inkora
