/*
 * Gives the main toolbar its look and replaces its buttons' tooltips. Each button made for an
 * added action gets this toolbar as its event filter, which answers tooltip requests with a text
 * looked up from the action's command id.
 */
#include "gui/MainToolBar.h"

#include "gui/CommandIds.h"
#include "gui/UiText.h"

#include <QActionEvent>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

namespace inkora {

CMainToolBar::CMainToolBar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("mainToolBar"));
    setWindowTitle(QStringLiteral("标准"));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    setMovable(true);
}

QString CMainToolBar::TooltipFor(int commandId) {
    switch (commandId) {
    case ID_FILE_OPEN:
        return UiText("TOOLBAR", "01");
    case ID_PRINTMON_PRINT:
        return UiText("TOOLBAR", "11");
    case ID_PRINTMON_STOP:
        return UiText("TOOLBAR", "21");
    case ID_FILE_PRINT_SETUP:
        return UiText("TOOLBAR", "31");
    default:
        return QString();
    }
}

void CMainToolBar::actionEvent(QActionEvent* event) {
    // The base class creates the button for the action first; only after that can widgetForAction
    // find it.
    QToolBar::actionEvent(event);
    if (event->type() == QEvent::ActionAdded)
        if (QWidget* button = widgetForAction(event->action()))
            button->installEventFilter(this);
}

bool CMainToolBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QToolBar::eventFilter(watched, event);
    auto* button = qobject_cast<QToolButton*>(watched);
    const QAction* action = button ? button->defaultAction() : nullptr;
    const QString text = action ? TooltipFor(action->data().toInt()) : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, button);
    // Tooltip events are always consumed here, so a button whose command has no tooltip key shows
    // no tooltip rather than the action's own text.
    return true;
}

} // namespace inkora
