/*
 * Builds the fixed dock with an empty title bar and, after each resize, passes the pane's new size
 * to its CToolDialog so the USB indicator stays at the right edge.
 */
#include "gui/ToolPane.h"

#include "gui/ToolDialog.h"

#include <QResizeEvent>

namespace inkora {

CToolPane::CToolPane(QWidget* parent) : QDockWidget(QStringLiteral("实用工具栏"), parent) {
    setObjectName(QStringLiteral("printControlPane"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setTitleBarWidget(new QWidget(this));
}

void CToolPane::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // qobject_cast gives null when the pane holds no CToolDialog, and then nothing is placed.
    if (auto* dialog = qobject_cast<CToolDialog*>(widget()))
        dialog->PlaceUsbIndicator(event->size().width(), event->size().height());
}

} // namespace inkora
