#include "gui/ExplorerMenu.h"

namespace inkora {

CExplorerMenu::CExplorerMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("explorerMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Fixed texts in every language, as the file browser's own menu has always shown them.
    setTitle(QString::fromUtf8("资源管理器"));
    const struct {
        const char* text;
        QKeySequence shortcut;
        bool separatorAfter;
    } entries[] = {{"打开(&O)", {}, false},
                   {"打开方式(&W)....", {}, true},
                   {"编译(&C)", {}, true},
                   {"剪切(&T)", QKeySequence(Qt::CTRL | Qt::Key_X), false},
                   {"复制(&C)", QKeySequence(Qt::CTRL | Qt::Key_C), false},
                   {"删除(&R)", {}, true},
                   {"属性(&R)", {}, false}};
    for (const auto& entry : entries) {
        QAction* action = addAction(QString::fromUtf8(entry.text));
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
