#include "gui/ProgressDelegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

namespace inkora {

namespace {

constexpr int kBoxMargin = 2;   // between the cell and the box
constexpr int kTextPadding = 6; // between the box and the text, on each side

// A tab shows as two blanks.
QString ShownText(QString text) {
    return text.replace(QLatin1Char('\t'), QStringLiteral("  ")).left(255);
}

} // namespace

int CProgressDelegate::TextWidth(const QFontMetrics& metrics, const QString& text) {
    return metrics.horizontalAdvance(ShownText(text)) + 2 * (kBoxMargin + kTextPadding);
}

void CProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The item's own background and selection, without its text.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    painter->save();
    QRect box = option.rect.adjusted(kBoxMargin, kBoxMargin, -kBoxMargin, -kBoxMargin);
    painter->setPen(QApplication::palette().color(QPalette::Button));
    painter->setBrush(Qt::white);
    painter->drawRect(box.adjusted(0, 0, -1, -1));

    painter->setPen(Qt::black);
    painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                      ShownText(index.data(Qt::DisplayRole).toString()));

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
