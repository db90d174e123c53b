#include "gui/ProgressDelegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

namespace inkora {

void CProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The item's own background and selection, without its text.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    painter->save();
    QRect box = option.rect.adjusted(2, 2, -2, -2);
    painter->setPen(QApplication::palette().color(QPalette::Button));
    painter->setBrush(Qt::white);
    painter->drawRect(box.adjusted(0, 0, -1, -1));

    QString text = index.data(Qt::DisplayRole).toString();
    text.replace(QLatin1Char('\t'), QStringLiteral("  "));
    painter->setPen(Qt::black);
    painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text.left(255));

    const QVariant share = index.data(kProgressRole);
    if (share.isValid()) {
        const QRect inner = box.adjusted(1, 1, -1, -1);
        const int percent = std::clamp(share.toInt(), 0, 100);
        const int width = inner.width() * percent / 100;
        if (width > 0) {
            // Blue where the box is white, white where the text is black.
            painter->setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
            painter->fillRect(QRect(inner.left(), inner.top(), width, inner.height()), QColor(0, 0, 255));
        }
    }
    painter->restore();
}

} // namespace inkora
