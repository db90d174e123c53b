#pragma once

#include <QSortFilterProxyModel>

namespace inkora {

// The queue tab's order when the operator sorts by a column: the rows CQueueModel has fetched so far, the
// live jobs always above the history (the queue is what the operator acts on; 100,000 ended jobs must not
// bury it), each group ordered by the column's CQueueModel::kSortRole value, ties kept in queue order. A
// page of history fetched later joins the order. With no sort column (the header's third click) the rows
// show in the queue's own order. UI thread only.
class CQueueSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CQueueSortModel(QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace inkora
