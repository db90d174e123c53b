#pragma once

#include <QDockWidget>
#include <memory>
#include <string>

class QTabWidget;

namespace inkora {

class CPrintJob;
class CPrintList;
class CQueueView;

// The job list pane at the bottom of the window, two tabs: "Progress", whose page is the job list with the
// latest job (the one Stop, Pause and Resume act on), shown first; and "Queue", the table of every job of
// the station. UI thread only (the list's AddPrintJob excepted).
class CPrintPane : public QDockWidget {
    Q_OBJECT
public:
    enum Tab { kProgressTab, kQueueTab };

    explicit CPrintPane(std::string iniFile, QWidget* parent = nullptr);

    CPrintList* List() const { return m_list; }
    CQueueView* Queue() const { return m_queue; }
    QTabWidget* Tabs() const { return m_tabs; }
    // The status change of a job, passed to the list.
    void SetPrintJob(const std::shared_ptr<CPrintJob>& job, int copy);
    // The Queue tab's text, the list's and the table's texts in the current language.
    void ApplyLanguage();

private:
    QTabWidget* m_tabs;
    CPrintList* m_list;
    CQueueView* m_queue;
};

} // namespace inkora
