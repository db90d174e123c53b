/*
 * Builds the strip's controls at template rectangles in dialog units, sends each operator action
 * to one CPrintControlModel call, and redraws everything from the model's snapshot in Refresh.
 * Place records every control, so Relayout can lay them out again in template order and push the
 * rest right when a caption needs more room. The model reaches the dialog through SetView and
 * OnPrintControlChanged, which only queues a Refresh; the destructor detaches the view.
 */
#include "gui/ToolDialog.h"

#include "engine/PrintControlModel.h"
#include "gui/StaticText.h"
#include "gui/UiText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace inkora {

namespace {

// Width of the strip and of the USB indicator that is pinned to its right edge.
constexpr int kTemplateWidth = 692;
constexpr int kTemplateHeight = 22;
constexpr int kUsbIndicatorWidth = 180;
constexpr int kUsbPointSize = 20;

// Unpacks 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0; any bits above the low 24 are
// ignored.
QColor Rgb(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Controls are created in template order, the order Relayout walks, so reordering these calls
// changes which controls a wide caption pushes.
CToolDialog::CToolDialog(CPrintControlModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_metrics(font()) {
    setObjectName(QStringLiteral("toolDialog"));
    m_feedCaption = AddLabel("feedCaption", {}, DialogRect(0, 4, 66, 8));
    m_feedPlus = AddStepLabel("feedPlus", QStringLiteral("+"), DialogRect(68, 0, 12, 16));
    m_feedEdit = AddEdit("feedEdit", DialogRect(80, 0, 39, 16), true);
    m_feedMinus = AddStepLabel("feedMinus", QStringLiteral("_"), DialogRect(119, 0, 12, 16));
    m_bidCaption = AddLabel("bidCaption", {}, DialogRect(138, 4, 37, 8));
    m_bidPlus = AddStepLabel("bidPlus", QStringLiteral("+"), DialogRect(175, 0, 12, 16));
    m_bidEdit = AddEdit("bidEdit", DialogRect(188, 0, 36, 16), true);
    m_bidMinus = AddStepLabel("bidMinus", QStringLiteral("_"), DialogRect(222, 0, 12, 16));
    m_marginCaption = AddLabel("marginCaption", {}, DialogRect(241, 2, 40, 14));
    m_marginEdit = AddEdit("marginEdit", DialogRect(279, 1, 44, 15), false);
    AddLabel("marginUnit", QStringLiteral("mm"), DialogRect(331, 4, 23, 12));
    m_feedMarginCaption = AddLabel("feedMarginCaption", {}, DialogRect(354, 2, 60, 14));
    m_feedMarginEdit = AddEdit("feedMarginEdit", DialogRect(404, 1, 44, 15), false);
    m_feedMarginUnit = AddLabel("feedMarginUnit", QStringLiteral("mm"), DialogRect(453, 4, 23, 12));
    m_taskBox = AddCheckBox("taskBox", DialogRect(491, 3, 55, 13));
    m_originBox = AddCheckBox("originBox", DialogRect(557, 4, 58, 10));
    m_usbIndicator = new CStaticText(QString(), this);
    m_usbIndicator->setObjectName(QStringLiteral("usbIndicator"));
    m_usbIndicator->setAlignment(Qt::AlignCenter);
    m_usbIndicator->setGeometry(DialogRect(616, 0, 76, 16));
    setMinimumHeight(DialogRect(0, 0, 0, kTemplateHeight).height());

    // textEdited fires only for the operator's typing, not for setText in ShowText, so Refresh
    // echoing the model's text back cannot feed it into the model again.
    connect(m_feedEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.SetFeedText(text.toStdString());
        Refresh();
    });
    connect(m_bidEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.SetBidText(text.toStdString());
        Refresh();
    });
    connect(m_feedPlus, &QToolButton::clicked, this, [this] {
        m_model.StepFeed(+1);
        Refresh();
    });
    connect(m_feedMinus, &QToolButton::clicked, this, [this] {
        m_model.StepFeed(-1);
        Refresh();
    });
    connect(m_bidPlus, &QToolButton::clicked, this, [this] {
        m_model.StepBid(+1);
        Refresh();
    });
    connect(m_bidMinus, &QToolButton::clicked, this, [this] {
        m_model.StepBid(-1);
        Refresh();
    });
    // The margin edits only mark the text valid or not and skip Refresh, so an invalid entry stays
    // as typed, with its red border, until the next Refresh.
    connect(m_marginEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        MarkValid(m_marginEdit, m_model.SetMarginText(text.toStdString()));
    });
    connect(m_feedMarginEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        MarkValid(m_feedMarginEdit, m_model.SetFeedMarginText(text.toStdString()));
    });
    // clicked, unlike toggled, is not emitted by setChecked, so Refresh setting the box from the
    // model does not toggle the mode again.
    connect(m_taskBox, &QCheckBox::clicked, this, [this] {
        m_model.ToggleTaskMode();
        Refresh();
    });
    connect(m_originBox, &QCheckBox::clicked, this, [this] {
        m_model.ToggleBackToOrigin();
        Refresh();
    });

    // The view is set before Initialise so any change the model reports meanwhile reaches this
    // dialog; the direct Refresh shows the state at once.
    m_model.SetView(this);
    m_model.Initialise();
    Refresh();
}

CToolDialog::~CToolDialog() {
    m_model.SetView(nullptr);
}

QRect CToolDialog::DialogRect(int x, int y, int width, int height) const {
    // Dialog units: a quarter of the font's average character width across, an eighth of its height down.
    const int bx = m_metrics.averageCharWidth();
    const int by = m_metrics.height();
    // Integer division truncates: with an average width of 7 and a height of 16, DialogRect(68, 0,
    // 12, 16) is x 119, y 0, width 21, height 32.
    return QRect(x * bx / 4, y * by / 8, width * bx / 4, height * by / 8);
}

QSize CToolDialog::sizeHint() const {
    // m_shift adds the width the captions gained in Relayout, so the layout holding the strip
    // offers that much more room.
    return DialogRect(0, 0, kTemplateWidth, kTemplateHeight).size() + QSize(m_shift, 0);
}

QLabel* CToolDialog::AddLabel(const char* name, const QString& text, QRect rect) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    Place(label, rect, true);
    return label;
}

void CToolDialog::Place(QWidget* control, QRect rect, bool fitsText) {
    control->setGeometry(rect);
    m_placed.push_back({control, rect, fitsText});
}

void CToolDialog::Relayout() {
    // The template's places, except that a caption wider than its place (a longer translation) widens it
    // and moves what follows to the right, so that no caption is clipped.
    int shift = 0;
    for (const Placed& p : m_placed) {
        QRect rect = p.rect.translated(shift, 0);
        // A hidden control never widens the strip but still moves with the shift. E.g. a caption
        // placed 100 wide with a size hint of 130 takes 130 and moves every later control 30
        // pixels right.
        if (p.fitsText && !p.control->isHidden()) {
            const int needed = p.control->sizeHint().width();
            if (needed > rect.width()) {
                shift += needed - rect.width();
                rect.setWidth(needed);
            }
        }
        p.control->setGeometry(rect);
    }
    // updateGeometry only when the total changed, so the new sizeHint reaches the layout without a
    // recomputation on every refresh.
    if (shift != m_shift) {
        m_shift = shift;
        updateGeometry();
    }
}

QToolButton* CToolDialog::AddStepLabel(const char* name, const QString& text, QRect rect) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setAutoRaise(true);
    Place(button, rect, false);
    return button;
}

QLineEdit* CToolDialog::AddEdit(const char* name, QRect rect, bool centred) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    Place(edit, rect, false);
    // Whole numbers only; a leading minus so that negative corrections can be typed.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,9}")), edit));
    if (centred)
        edit->setAlignment(Qt::AlignCenter);
    // The validator, parented to the edit, goes with it; besides up to nine digits it also admits
    // an empty text or a lone minus, so the model can be handed those.
    return edit;
}

QCheckBox* CToolDialog::AddCheckBox(const char* name, QRect rect) {
    auto* box = new QCheckBox(this);
    box->setObjectName(QString::fromLatin1(name));
    Place(box, rect, true);
    return box;
}

void CToolDialog::ShowText(QLineEdit* edit, const std::string& text) {
    const QString shown = Text(text);
    // setText moves the cursor to the end and drops the selection, so an unchanged text is left
    // alone while the operator types and Refresh echoes it back.
    if (edit->text() != shown)
        edit->setText(shown);
}

void CToolDialog::MarkValid(QLineEdit* edit, bool valid) {
    // An empty style sheet and tool tip restore the edit's default look once the value is valid
    // again.
    edit->setStyleSheet(valid ? QString() : QStringLiteral("QLineEdit { border: 1px solid red; }"));
    edit->setToolTip(valid ? QString() : UiText("SYSTEM", "EnterInteger", "Please enter an integer."));
}

void CToolDialog::OnPrintControlChanged() {
    // With this dialog as the context, the queued call runs on the dialog's thread whichever
    // thread reports the change.
    QMetaObject::invokeMethod(
        this, [this] { Refresh(); }, Qt::QueuedConnection);
}

void CToolDialog::PlaceUsbIndicator(int width, int height) {
    // The indicator is not in m_placed, so Relayout never moves it; this is the only place that
    // fits it to the strip's size.
    m_usbIndicator->setGeometry(width - kUsbIndicatorWidth, 0, kUsbIndicatorWidth, height);
}

void CToolDialog::Refresh() {
    const CPrintControlModel::State state = m_model.Snapshot();

    for (QWidget* control : {static_cast<QWidget*>(m_feedEdit), static_cast<QWidget*>(m_bidEdit),
                             static_cast<QWidget*>(m_feedPlus), static_cast<QWidget*>(m_feedMinus),
                             static_cast<QWidget*>(m_bidPlus), static_cast<QWidget*>(m_bidMinus)})
        control->setEnabled(state.correctionsEnabled);
    ShowText(m_feedEdit, state.feedText);
    ShowText(m_bidEdit, state.bidText);
    ShowText(m_marginEdit, state.marginText);
    ShowText(m_feedMarginEdit, state.feedMarginText);

    // Captions and visibility are set before Relayout, which measures their size hints and skips
    // hidden controls.
    for (const auto& [label, text] :
         {std::pair{m_feedCaption, &state.feedCaption}, std::pair{m_bidCaption, &state.bidCaption},
          std::pair{m_marginCaption, &state.marginCaption},
          std::pair{m_feedMarginCaption, &state.feedMarginCaption}})
        label->setText(Text(*text));

    for (QWidget* control :
         {static_cast<QWidget*>(m_feedMarginCaption), static_cast<QWidget*>(m_feedMarginEdit),
          static_cast<QWidget*>(m_feedMarginUnit)})
        control->setVisible(state.feedMarginVisible);
    m_taskBox->setVisible(state.taskBoxVisible);
    m_taskBox->setChecked(state.taskChecked);
    m_taskBox->setText(Text(state.taskCaption));
    m_originBox->setVisible(state.originBoxVisible);
    m_originBox->setChecked(state.originChecked);
    m_originBox->setText(Text(state.originCaption));
    Relayout();

    // A face of one space trims to blank, so only the point size changes; no repaint here because
    // SetTextColor below schedules one.
    m_usbIndicator->SetFont(kUsbPointSize, QStringLiteral(" "), false);
    m_usbIndicator->setText(Text(state.usbText));
    m_usbIndicator->SetTextColor(Rgb(state.usbTextColour));
    // Without a background in the state the indicator keeps the last one set, at first the
    // palette's Button colour.
    if (state.usbBackground)
        m_usbIndicator->SetBackgroundColor(Rgb(*state.usbBackground));
}

} // namespace inkora
