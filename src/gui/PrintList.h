#pragma once

#include <QTreeWidget>
#include <memory>
#include <string>

class QMenu;

namespace inkora {

class CPrintJob;

// The job list: the job most recently handed to the window, one row with its file, status word and
// progress (drawn as a bar). Rows hold shared references to their jobs, so a row never outlives its job's
// memory; the list never changes the print queue. AddPrintJob may be called from any thread: it hops to the
// UI thread, where additions run one after the other. Everything else runs on the UI thread.
class CPrintList : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { kFileColumn, kStateColumn, kScheduleColumn, kDetailsColumn };
    // The copy number of the job's last report, on the schedule column.
    static constexpr int kCopyRole = Qt::UserRole + 3;

    // iniFile: the settings file holding setting/DeleteList and setting/DeleteListSource.
    explicit CPrintList(std::string iniFile, QWidget* parent = nullptr);

    // Shows the job as the only row.
    void AddPrintJob(const std::shared_ptr<CPrintJob>& job);
    // Refreshes the job's row with its status word, "copies: N\tprogress: P% " and, for a failed job, the
    // reason in "Details"; removes the row at 100 % of the last copy when DeleteList is set. A job no
    // longer listed changes nothing.
    void SetPrintJob(const std::shared_ptr<CPrintJob>& job, int copy);
    // Selects the first row and returns its job (the one the Stop, Pause and Resume commands act on).
    std::shared_ptr<CPrintJob> GetSelectedJob();
    std::shared_ptr<CPrintJob> JobAt(int row) const;

    // Column headers from PANE "21" to "24"; each row's state and reason in the current language.
    void ApplyLanguage();
    // The context menu with its six commands, texts and check marks as of now.
    QMenu* CreateContextMenu(QWidget* parent);

signals:
    // The context menu's job commands, carried out by the window like its own menu commands.
    void StopRequested();
    void PauseRequested();
    void ResumeRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void InsertPrintJob(int index, const std::shared_ptr<CPrintJob>& job);
    // The row's state and, for a failed job, its reason.
    static void ShowState(QTreeWidgetItem* row);
    // The progress text, "copies: N\tprogress: P% ", in the current language, once the job has reported.
    static void ShowSchedule(QTreeWidgetItem* row);
    void ToggleSetting(const char* key);
    void DeleteSelectedRows();
    // The progress column becomes wide enough to show text whole.
    void FitScheduleColumn(const QString& text);

    std::string m_iniFile;
};

} // namespace inkora
