#pragma once

#include "engine/JobControl.h"

#include <QTableView>
#include <array>

class QMenu;

namespace inkora {

class CQueueModel;
class CQueueSortModel;

// The queue tab: a table of the station's jobs (CQueueModel, sortable by a click on a column header through
// CQueueSortModel) and the operator's actions on the selected job, from the context menu and from keys:
// hold, release, cancel (after a question), move up, down and to the top, print again, and show the reason
// of a failed job (also a double click). An action the job cannot take is disabled; one the control refuses
// shows its reason; a job printed again is selected. The selection is the operator's choice of a job: it
// follows that job's id through every change of the rows (a move, its end, a sort) and is cleared, never
// moved to another job, when the job leaves the table. UI thread only.
class CQueueView : public QTableView {
    Q_OBJECT
public:
    enum Command { kHold, kRelease, kCancel, kUp, kDown, kTop, kReprint, kShowReason, kCommands };

    explicit CQueueView(QWidget* parent = nullptr);

    // Lists the jobs of control, which must outlive the view or be replaced (null: no jobs) before it goes.
    void SetJobControl(IJobControl* control);
    // Null while no control is set.
    CQueueModel* QueueModel() const { return m_model; }
    QAction* CommandAction(Command command) const { return m_actions[command]; }
    // The model row of the selected job; -1 when none is selected.
    int SelectedRow() const;
    // Carries out the command on the selected job when it is enabled.
    void Carry(Command command);
    // The context menu with the commands enabled as the selected job allows now.
    QMenu* CreateContextMenu(QWidget* parent);
    // Headers, cells and command texts in the current language.
    void ApplyLanguage();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A command's key carries it out when the command is enabled; other keys move through the table.
    void keyPressEvent(QKeyEvent* event) override;
    // Qt moves the selection to a neighbour of a removed row; the selected job's id decides instead.
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void UpdateActions();
    void ShowReason(const JobRecord& record);
    // Selects the job's row and scrolls to it, when it is listed.
    void SelectJob(std::uint64_t id);
    // After a change of the rows: selects the chosen job's row again, or clears the selection when it is
    // no longer listed.
    void FollowSelection();

    CQueueSortModel* m_sort;
    CQueueModel* m_model = nullptr;
    std::array<QAction*, kCommands> m_actions{};
    std::uint64_t m_selectedId = 0; // the job the operator chose; 0: none
    bool m_following = false;       // the rows are changing: selection changes are not the operator's
};

} // namespace inkora
