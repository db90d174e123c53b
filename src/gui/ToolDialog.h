#pragma once

#include "engine/PrintControlView.h"

#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace inkora {

class CPrintControlModel;
class CStaticText;

// The print control bar's one-line strip: the feed and bidirectional correction edits with their "+" and
// "_" labels, the two margins, the task mode boxes and the USB indicator, placed as the bar's template
// places them (in dialog units of its font), a caption that needs more room pushing the rest to the right. It
// shows CPrintControlModel's state and hands every operator action to the model; the model tells it of
// changes from any thread and it refreshes on the UI thread.
class CToolDialog : public QWidget, public IPrintControlView {
    Q_OBJECT
public:
    // Runs the model's initialisation and shows its state; the model outlives the dialog.
    explicit CToolDialog(CPrintControlModel& model, QWidget* parent = nullptr);
    ~CToolDialog() override;

    // Any thread: queues a refresh on the UI thread.
    void OnPrintControlChanged() override;
    // Shows the model's state as it is now.
    void Refresh();
    // The USB indicator takes the right-most 180 pixels of a strip of this size.
    void PlaceUsbIndicator(int width, int height);

    QSize sizeHint() const override;

private:
    QRect DialogRect(int x, int y, int width, int height) const;
    QLabel* AddLabel(const char* name, const QString& text, QRect rect);
    QToolButton* AddStepLabel(const char* name, const QString& text, QRect rect);
    QLineEdit* AddEdit(const char* name, QRect rect, bool centred);
    QCheckBox* AddCheckBox(const char* name, QRect rect);
    // control takes rect of the template; fitsText: it may widen to show its text whole.
    void Place(QWidget* control, QRect rect, bool fitsText);
    void Relayout();
    static void ShowText(QLineEdit* edit, const std::string& text);
    static void MarkValid(QLineEdit* edit, bool valid);

    struct Placed {
        QWidget* control;
        QRect rect;
        bool fitsText;
    };

    CPrintControlModel& m_model;
    QFontMetrics m_metrics;
    std::vector<Placed> m_placed; // in template order
    int m_shift = 0;              // how much wider than the template the captions made the strip
    QLabel* m_feedCaption;
    QToolButton* m_feedPlus;
    QLineEdit* m_feedEdit;
    QToolButton* m_feedMinus;
    QLabel* m_bidCaption;
    QToolButton* m_bidPlus;
    QLineEdit* m_bidEdit;
    QToolButton* m_bidMinus;
    QLabel* m_marginCaption;
    QLineEdit* m_marginEdit;
    QLabel* m_feedMarginCaption;
    QLineEdit* m_feedMarginEdit;
    QLabel* m_feedMarginUnit;
    QCheckBox* m_taskBox;
    QCheckBox* m_originBox;
    CStaticText* m_usbIndicator;
};

} // namespace inkora
