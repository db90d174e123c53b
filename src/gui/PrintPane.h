#pragma once

#include <QDockWidget>
#include <memory>
#include <string>

class QTabWidget;

namespace inkora {

class CPrintJob;
class CPrintList;

// The job list pane at the bottom of the window: one tab, "Progress", whose page is the job list.
// UI thread only (the list's AddPrintJob excepted).
class CPrintPane : public QDockWidget {
    Q_OBJECT
public:
    explicit CPrintPane(std::string iniFile, QWidget* parent = nullptr);

    CPrintList* List() const { return m_list; }
    // The status change of a job, passed to the list.
    void SetPrintJob(const std::shared_ptr<CPrintJob>& job, int copy);

private:
    QTabWidget* m_tabs;
    CPrintList* m_list;
};

} // namespace inkora
