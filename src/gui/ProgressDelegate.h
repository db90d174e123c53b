#pragma once

#include <QStyledItemDelegate>

namespace inkora {

// Draws the job list's progress cell: a framed white box with the cell's text centred on one line, and a
// blue bar over the job's progress as a share of the width, mixed so that blue covers white and the text
// under the bar turns white. The share comes from the cell's kProgressRole (0 to 100); no bar without it.
class CProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kProgressRole = Qt::UserRole + 2;

    using QStyledItemDelegate::QStyledItemDelegate;
    // The cell width that shows text whole, box and margins included.
    static int TextWidth(const QFontMetrics& metrics, const QString& text);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace inkora
