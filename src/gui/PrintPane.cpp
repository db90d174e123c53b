#include "gui/PrintPane.h"

#include "gui/PrintList.h"

#include <QTabWidget>

namespace inkora {

CPrintPane::CPrintPane(std::string iniFile, QWidget* parent)
    : QDockWidget(parent), m_tabs(new QTabWidget(this)), m_list(new CPrintList(std::move(iniFile), m_tabs)) {
    setObjectName(QStringLiteral("printPane"));
    setWindowTitle(QStringLiteral("Print Job"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_tabs->setObjectName(QStringLiteral("printTabs"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(m_list, QStringLiteral("Progress"));
    setWidget(m_tabs);
}

void CPrintPane::SetPrintJob(const std::shared_ptr<CPrintJob>& job, int copy) {
    m_list->SetPrintJob(job, copy);
}

} // namespace inkora
