#pragma once

#include <QStyledItemDelegate>

namespace inkora {

// Draws an entry of the file list in one cell of a fixed size: the icon (a thumbnail, whatever its shape, or
// nothing while it is being made) in a square of the icon size at the top, the name below it on up to two
// lines. Every entry thus takes the same room whether its icon exists yet or not, so the list lays out
// without asking any entry for its icon. UI thread only.
class CFileEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CFileEntryDelegate(QSize iconSize, QSize cellSize, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QSize m_iconSize;
    QSize m_cellSize;
};

} // namespace inkora
