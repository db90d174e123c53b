/*
 * Hosts the job list and the queue view as two bottom tabs in a fixed dock. Job updates go to the
 * list; language changes go to the list, to the queue tab's text and to the queue view.
 */
#include "gui/PrintPane.h"

#include "gui/PrintList.h"
#include "gui/QueueView.h"
#include "gui/UiText.h"

#include <QTabWidget>

namespace inkora {

CPrintPane::CPrintPane(std::string iniFile, QWidget* parent)
    : QDockWidget(parent), m_tabs(new QTabWidget(this)), m_list(new CPrintList(std::move(iniFile), m_tabs)),
      m_queue(new CQueueView(m_tabs)) {
    setObjectName(QStringLiteral("printPane"));
    setWindowTitle(QStringLiteral("Print Job"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_tabs->setObjectName(QStringLiteral("printTabs"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(m_list, QStringLiteral("Progress"));
    m_tabs->addTab(m_queue, UiText("QUEUE", "Tab", "队列"));
    setWidget(m_tabs);
}

void CPrintPane::SetPrintJob(const std::shared_ptr<CPrintJob>& job, int copy) {
    m_list->SetPrintJob(job, copy);
}

void CPrintPane::ApplyLanguage() {
    m_list->ApplyLanguage();
    // kQueueTab is 1 because the queue tab was added second.
    m_tabs->setTabText(kQueueTab, UiText("QUEUE", "Tab", "队列"));
    m_queue->ApplyLanguage();
}

} // namespace inkora
