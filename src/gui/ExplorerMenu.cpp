#include "gui/ExplorerMenu.h"

#include "gui/UiText.h"

namespace inkora {

CExplorerMenu::CExplorerMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("explorerMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(UiText("EXPLORER", "0"));
    const struct {
        const char* key;
        QKeySequence shortcut;
        bool separatorAfter;
    } entries[] = {{"1", {}, false},
                   {"2", {}, true},
                   {"3", {}, true},
                   {"4", QKeySequence(Qt::CTRL | Qt::Key_X), false},
                   {"5", QKeySequence(Qt::CTRL | Qt::Key_C), false},
                   {"6", {}, true},
                   {"7", {}, false}};
    for (const auto& entry : entries) {
        QAction* action = addAction(UiText("EXPLORER", entry.key));
        // The key is only shown beside the entry, as the menu lists it; it does nothing.
        action->setShortcut(entry.shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(false);
        if (entry.separatorAfter)
            addSeparator();
    }
}

CExplorerMenu* CExplorerMenu::Popup(QWidget* control, const QPoint& globalPos) {
    control->setFocus(Qt::PopupFocusReason);
    auto* menu = new CExplorerMenu(control);
    menu->popup(globalPos);
    return menu;
}

} // namespace inkora
