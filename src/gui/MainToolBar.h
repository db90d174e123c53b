#pragma once

#include <QToolBar>

namespace inkora {

// The main toolbar: text under each icon, and tooltips looked up in the language file each time one is
// about to show (TOOLBAR "01", "11", "21", "31" for Open, Print, Stop and Print settings; none for any
// other button). UI thread only.
class CMainToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CMainToolBar(QWidget* parent = nullptr);

    // The tooltip of the button with this command id; empty when it has none.
    static QString TooltipFor(int commandId);

protected:
    void actionEvent(QActionEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace inkora
