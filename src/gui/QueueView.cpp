/*
 * Shows the queue model through a sort proxy and turns the operator's commands into control
 * actions on the selected job. Each command has one QAction, shared by the context menu and
 * keyPressEvent; UpdateActions enables each from the model's CanAct, or from a failed outcome for
 * ShowReason. The selection is remembered by job id, not row: after every row insert, remove, move
 * or layout change FollowSelection selects that job's row again, and m_following keeps those
 * changes from overwriting the id. Until SetJobControl gives a model, SelectedRow is -1 and every
 * command stays disabled.
 */
#include "gui/QueueView.h"

#include "engine/JobOutcome.h"
#include "gui/MessageBox.h"
#include "gui/ProgressDelegate.h"
#include "gui/QueueModel.h"
#include "gui/QueueSortModel.h"
#include "gui/UiText.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

namespace inkora {

namespace {

// key and def name the menu text in the language file and its default; keys is the command's
// shortcut.
struct CommandEntry {
    const char* key;
    const char* def;
    QKeySequence keys;
};

// In the order of CQueueView::Command.
const CommandEntry& Entry(int command) {
    static const CommandEntry kEntries[CQueueView::kCommands] = {
        {"Hold", "保持(&H)", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"Release", "释放(&R)", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"Cancel", "取消任务(&C)", QKeySequence(Qt::Key_Delete)},
        {"Up", "上移(&U)", QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {"Down", "下移(&D)", QKeySequence(Qt::CTRL | Qt::Key_Down)},
        {"Top", "移到最前(&T)", QKeySequence(Qt::CTRL | Qt::Key_Home)},
        {"Reprint", "重新打印(&P)", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"ShowReason", "显示原因(&E)", QKeySequence(Qt::CTRL | Qt::Key_I)},
    };
    return kEntries[command];
}

// The control's action behind a command; ShowReason has none.
IJobControl::Action ControlAction(CQueueView::Command command) {
    using Action = IJobControl::Action;
    static constexpr Action kActions[] = {Action::Hold, Action::Release, Action::Cancel, Action::Up,
                                          Action::Down, Action::Top,     Action::Reprint};
    // Holds the first seven commands in order; UpdateActions and Carry deal with kShowReason
    // before asking for an action.
    return kActions[command];
}

QString JobName(const JobRecord& record) {
    return QString::fromStdString(record.name);
}

// Why the control refused: its own reason, or what its answer says when it gave none.
QString RefusalText(const JobRecord& record, const IJobControl::Result& result) {
    const QString id = QString::number(record.id);
    // The control's own reason first, then a vanished job, then a plain refusal.
    if (!result.reason.empty())
        return QString::fromStdString(result.reason);
    if (result.unknownId)
        return UiText("QUEUE", "Gone", "任务 %1 已不在队列或历史记录中。").arg(id);
    return UiText("QUEUE", "Refused", "任务 %1 现在不能执行此操作。").arg(id);
}

} // namespace

CQueueView::CQueueView(QWidget* parent) : QTableView(parent), m_sort(new CQueueSortModel(this)) {
    setObjectName(QStringLiteral("queueView"));
    setModel(m_sort);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle); // a long path keeps its file name in sight
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows of one text line plus 8 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsMovable(true);
    // Unsorted first: the queue's own order. A third click on a header goes back to it.
    horizontalHeader()->setSortIndicatorClearable(true);
    // Column -1 means no sort column, so rows start in the queue's own order.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    setItemDelegateForColumn(CQueueModel::kProgress, new CProgressDelegate(this));

    for (int c = 0; c < kCommands; ++c) {
        auto* action = new QAction(this);
        action->setShortcut(Entry(c).keys);
        action->setData(c);
        // Each action carries its command, so the menu and the shortcuts both end in Carry.
        connect(action, &QAction::triggered, this, [this, c] { Carry(Command(c)); });
        m_actions[c] = action;
    }
    // Carry ignores the double click unless the selected job failed, because that action is
    // disabled otherwise.
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { Carry(kShowReason); });
    connect(m_sort, &QAbstractItemModel::rowsInserted, this, &CQueueView::FollowSelection);
    connect(m_sort, &QAbstractItemModel::rowsRemoved, this, &CQueueView::FollowSelection);
    connect(m_sort, &QAbstractItemModel::rowsMoved, this, &CQueueView::FollowSelection);
    connect(m_sort, &QAbstractItemModel::layoutChanged, this, &CQueueView::FollowSelection);
    connect(m_sort, &QAbstractItemModel::modelReset, this, &CQueueView::FollowSelection);
    // A changed status can change which commands are allowed.
    connect(m_sort, &QAbstractItemModel::dataChanged, this, &CQueueView::UpdateActions);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selections made by FollowSelection leave the remembered id as it is.
        if (!m_following) {
            const int row = SelectedRow();
            m_selectedId = row >= 0 ? m_model->Record(row).id : 0;
        }
        UpdateActions();
    });
    ApplyLanguage();
}

void CQueueView::SetJobControl(IJobControl* control) {
    m_selectedId = 0;
    CQueueModel* old = m_model;
    m_model = control ? new CQueueModel(*control, this) : nullptr;
    // The proxy takes the new model before the old one is deleted, so it never refers to a deleted
    // model.
    m_sort->setSourceModel(m_model);
    delete old;
    if (m_model) {
        // Widths in pixels, in Column order.
        const int widths[CQueueModel::kColumns] = {50, 90, 170, 260, 55, 290, 140, 140, 140, 200};
        for (int c = 0; c < CQueueModel::kColumns; ++c)
            setColumnWidth(c, widths[c]);
    }
    UpdateActions();
}

int CQueueView::SelectedRow() const {
    if (!m_model)
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Single selection, so the first selected row is the one; it is mapped to the model's row.
    return rows.isEmpty() ? -1 : m_sort->mapToSource(rows.first()).row();
}

void CQueueView::UpdateActions() {
    const int row = SelectedRow();
    for (int c = 0; c < kCommands; ++c) {
        const bool enabled =
            row >= 0 && (c == kShowReason ? m_model->Record(row).outcome == JobOutcome::Failed
                                          : m_model->CanAct(row, ControlAction(Command(c))));
        m_actions[c]->setEnabled(enabled);
    }
}

void CQueueView::Carry(Command command) {
    // Enabled states are refreshed first, since a shortcut or double click may arrive before any
    // change was reflected.
    UpdateActions();
    const int row = SelectedRow();
    if (row < 0 || !m_actions[command]->isEnabled())
        return;
    // Copied, because the question dialog runs an event loop in which the rows can change.
    const JobRecord record = m_model->Record(row);
    if (command == kShowReason) {
        ShowReason(record);
        return;
    }
    if (command == kCancel && !CMessageBox::Question(this, QStringLiteral("Inkora"),
                                                     UiText("QUEUE", "ConfirmCancel", "取消任务 %1（%2）？")
                                                         .arg(QString::number(record.id), JobName(record))))
        return;
    if (!m_model) // the window closed while the question was open
        return;
    // The question may have let the rows move: the job is named by its id from here on.
    const IJobControl::Result result = m_model->Act(record.id, ControlAction(command));
    if (!result.ok)
        CMessageBox::Information(this, QStringLiteral("Inkora"), RefusalText(record, result));
    else if (command == kReprint && result.newId != 0)
        SelectJob(result.newId);
    UpdateActions();
}

void CQueueView::SelectJob(std::uint64_t id) {
    // A job not listed, or not fetched yet, leaves the selection alone.
    if (const int row = m_model->RowOf(id); row >= 0) {
        const QModelIndex at = m_sort->mapFromSource(m_model->index(row, 0));
        selectRow(at.row());
        scrollTo(at);
    }
}

void CQueueView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Set before Qt adjusts the selection for the rows going away, so the remembered id survives
    // their removal.
    m_following = true; // until the rows are gone (FollowSelection)
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void CQueueView::FollowSelection() {
    m_following = true;
    // The remembered job's model row, or -1 when there is none.
    const int row = m_model && m_selectedId != 0 ? m_model->RowOf(m_selectedId) : -1;
    if (row < 0) {
        m_selectedId = 0;
        // Cleared only when something is selected or current, which avoids needless selection
        // signals.
        if (selectionModel()->hasSelection() || selectionModel()->currentIndex().isValid())
            selectionModel()->clear();
    } else if (const QModelIndex at = m_sort->mapFromSource(m_model->index(row, 0));
               !selectionModel()->isRowSelected(at.row(), {}) || SelectedRow() != row) {
        // Reselected only when the proxy row is not selected or the selection maps to another
        // model row.
        selectionModel()->setCurrentIndex(at,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Reset before UpdateActions, so later selections by the operator update the id again.
    m_following = false;
    UpdateActions();
}

void CQueueView::ShowReason(const JobRecord& record) {
    CMessageBox::Information(this, QStringLiteral("Inkora"),
                             UiText("QUEUE", "Failed", "任务 %1（%2）未打印：%3")
                                 .arg(QString::number(record.id), JobName(record),
                                      QString::fromStdString(FailureReasonText(record.reason))));
}

QMenu* CQueueView::CreateContextMenu(QWidget* parent) {
    UpdateActions();
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("queueMenu"));
    for (int c = 0; c < kCommands; ++c) {
        // Separators before the move commands and before Reprint.
        if (c == kUp || c == kReprint)
            menu->addSeparator();
        menu->addAction(m_actions[c]);
    }
    return menu;
}

void CQueueView::contextMenuEvent(QContextMenuEvent* event) {
    // The row under the mouse is the one the menu acts on.
    if (const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos())); at.isValid())
        selectRow(at.row());
    QMenu* menu = CreateContextMenu(this);
    // The menu deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CQueueView::keyPressEvent(QKeyEvent* event) {
    // The key and its modifiers are compared with each action's shortcut.
    const QKeySequence pressed(event->keyCombination());
    UpdateActions();
    for (QAction* action : m_actions) {
        if (action->shortcut() == pressed && action->isEnabled()) {
            action->trigger();
            event->accept();
            return;
        }
    }
    // Keys without an enabled command keep the table's own handling, such as arrows and paging.
    QTableView::keyPressEvent(event);
}

void CQueueView::ApplyLanguage() {
    for (int c = 0; c < kCommands; ++c)
        m_actions[c]->setText(UiText("QUEUE", Entry(c).key, Entry(c).def));
    if (m_model)
        m_model->ApplyLanguage();
}

} // namespace inkora
