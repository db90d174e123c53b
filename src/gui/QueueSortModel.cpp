#include "gui/QueueSortModel.h"

#include "gui/QueueModel.h"

namespace inkora {

CQueueSortModel::CQueueSortModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(CQueueModel::kSortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

bool CQueueSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const bool leftLive = left.data(CQueueModel::kLiveRole).toBool();
    const bool rightLive = right.data(CQueueModel::kLiveRole).toBool();
    if (leftLive != rightLive) {
        // A descending sort asks with the two rows swapped; the live group stays first either way.
        return sortOrder() == Qt::AscendingOrder ? leftLive : rightLive;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace inkora
