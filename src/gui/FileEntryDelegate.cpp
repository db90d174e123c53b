#include "gui/FileEntryDelegate.h"

namespace inkora {

CFileEntryDelegate::CFileEntryDelegate(QSize iconSize, QSize cellSize, QObject* parent)
    : QStyledItemDelegate(parent), m_iconSize(iconSize), m_cellSize(cellSize) {}

QSize CFileEntryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return m_cellSize;
}

void CFileEntryDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The name stays where it is when a thumbnail arrives, and a thumbnail is drawn whole in the square.
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = m_iconSize;
    option->decorationPosition = QStyleOptionViewItem::Top;
    option->decorationAlignment = Qt::AlignCenter;
    option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    option->textElideMode = Qt::ElideMiddle;
    option->features |= QStyleOptionViewItem::WrapText;
}

} // namespace inkora
