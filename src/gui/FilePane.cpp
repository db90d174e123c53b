/*
 * Puts the file list inside a plain one-pixel box frame with no margins and sets it as the widget
 * of a dock that cannot be moved, floated or closed. The list is created here and reached through
 * List().
 */
#include "gui/FilePane.h"

#include "gui/FilterShellListCtrl.h"

#include <QFrame>
#include <QVBoxLayout>

namespace inkora {

CFilePane::CFilePane(QWidget* parent) : QDockWidget(parent) {
    setObjectName(QStringLiteral("filePane"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    QPalette palette = frame->palette();
    // The frame draws its line in WindowText, so setting that role to Dark gives the border the
    // shadow colour.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Dark));
    frame->setPalette(palette);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new CFilterShellListCtrl(frame);
    layout->addWidget(m_list);
    setWidget(frame);
    // Focus given to the pane goes on to the list.
    setFocusProxy(m_list);
}

} // namespace inkora
