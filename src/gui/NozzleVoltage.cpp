/*
 * Edits, sends and reads the nozzle voltage and temperature grid of eight head groups. The
 * constructor builds the grid, fills it from TempVol.txt and follows the USB monitor's online
 * state. Send checks every field, every colour and the curve file before anything goes out. Send
 * and Read then hand a job to Start, which runs it on one worker thread against the link and posts
 * progress and the result to the UI thread. There, Finished joins the thread and reports the
 * outcome. m_busy allows one job at a time, and StopWorker cancels and joins it on close and
 * destruction.
 */
#include "gui/NozzleVoltage.h"

#include "device/NozzleSettingsFile.h"
#include "gui/MessageBox.h"
#include "gui/UpDown.h"
#include "gui/UsbMonitor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>
#include <chrono>

namespace inkora {

namespace {

// Bounds handed to each up-down control, symmetric about zero.
constexpr int kUpDownRange = 2000;
// What a Read shows in a field the printer disagrees with.
constexpr const char* kDisagreeing = "99999999";
// Nine columns in grid order: the group number, the seven fields by field index, then the colour.
// kFieldNames holds the same seven fields, indexed by field, for Send's refusal message.
const char* const kHeaders[] = {"组数",     "左电压",   "右电压",   "左调整", "右调整",
                                "设定温度", "当前温度", "底板温度", "颜色"};
const char* const kFieldNames[] = {"左电压",   "右电压",   "左调整",  "右调整",
                                   "设定温度", "当前温度", "底板温度"};

QString Fixed(const char* text) {
    return QString::fromUtf8(text);
}

// How a transfer ended, in the dialog's words.
QString Reason(UsbStatus status) {
    // Error has no text of its own and shares the fallback after the switch with any value not
    // named.
    switch (status) {
    case UsbStatus::Ok:
        return Fixed("成功");
    case UsbStatus::TimedOut:
        return Fixed("超时");
    case UsbStatus::Stall:
        return Fixed("端点停止响应");
    case UsbStatus::NoDevice:
        return Fixed("设备未连接");
    case UsbStatus::Aborted:
        return Fixed("已取消");
    case UsbStatus::Overflow:
        return Fixed("数据溢出");
    case UsbStatus::Error:
        break;
    }
    return Fixed("传输错误");
}

// Why the setting message cannot carry a field's text as it stands; empty when it can.
QString Refusal(const std::string& text, int field) {
    // Checks run in order: a text that is not a number, then the exact read-disagreement marker
    // (which parses as a number but stands for no value), then whether the message can carry the
    // value. Only the last refusal names a range, signed for the two adjust fields.
    const std::optional<float> value = CNozzleSettingsFile::Number(text);
    if (!value)
        return Fixed("请输入一个数字。");
    if (text == kDisagreeing)
        return Fixed("%1 表示读取时与打印机不一致，请输入要发送的数值。").arg(Fixed(kDisagreeing));
    if (SettingFieldCarries(*value, field))
        return {};
    const bool adjust = field == kLeftAdjust || field == kRightAdjust;
    return Fixed("%1 无法按原值发送：只能发送 %2，最多一位小数。")
        .arg(QString::fromStdString(text), adjust ? Fixed("-9.9 至 +9.9") : Fixed("0 至 99.9"));
}

// "第3组B": the message or reply k of the 32.
QString MessageName(int k) {
    // The index k runs 0 to 31, four per group: k = 9 gives 9 / 4 + 1 = 3 and 'A' + 9 % 4 = 'B',
    // so "第3组B".
    return Fixed("第%1组%2").arg(k / 4 + 1).arg(QChar(u'A' + k % 4));
}

} // namespace

// m_setup is declared before m_link, so it is filled before the link is built from it. BuildGrid
// must run before Load and ShowOnline, which write into its widgets.
CNozzleVoltage::CNozzleVoltage(Setup setup, QWidget* parent)
    : QDialog(parent), m_setup(std::move(setup)),
      m_link(std::make_unique<CNozzleLink>(m_setup.backend, m_setup.iniPath, m_setup.timeouts)) {
    setObjectName(QStringLiteral("nozzleVoltageDialog"));
    setWindowTitle(Fixed(kTitle));
    BuildGrid();
    Load();
    if (m_setup.monitor)
        connect(m_setup.monitor, &CUsbMonitor::Changed, this, &CNozzleVoltage::ShowOnline);
    ShowOnline();
}

CNozzleVoltage::~CNozzleVoltage() {
    // Joins the worker first, because its thread uses this dialog and m_link.
    StopWorker();
}

void CNozzleVoltage::BuildGrid() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    // Headers take row 0. Group g takes row g + 1, with its fields in columns 1 to 7 and its
    // colour in column 8.
    for (int column = 0; column < 9; ++column) {
        auto* header = new QLabel(Fixed(kHeaders[column]), this);
        header->setAlignment(Qt::AlignCenter);
        grid->addWidget(header, 0, column);
    }
    for (int g = 0; g < kHeadGroups; ++g) {
        auto* number = new QLabel(QString::number(g + 1), this);
        number->setAlignment(Qt::AlignCenter);
        grid->addWidget(number, g + 1, 0);
        for (int n = 0; n < kGroupFields; ++n) {
            auto* edit = new QLineEdit(QStringLiteral("0"), this);
            edit->setObjectName(QStringLiteral("field%1_%2").arg(g + 1).arg(n));
            edit->setMinimumWidth(64);
            m_fields[g][n] = edit;
            // From kCurrentTemperature on, fields are filled by Read only and get no up-down.
            // m_upDowns has just kCurrentTemperature columns, one for each editable field.
            if (n >= kCurrentTemperature) {
                edit->setReadOnly(true); // read from the printer
                grid->addWidget(edit, g + 1, n + 1);
                continue;
            }
            auto* cell = new QHBoxLayout;
            cell->setSpacing(0);
            cell->addWidget(edit);
            auto* upDown = new CUpDown(edit, -kUpDownRange, kUpDownRange, this);
            upDown->setObjectName(QStringLiteral("upDown%1_%2").arg(g + 1).arg(n));
            cell->addWidget(upDown);
            m_upDowns[g][n] = upDown;
            grid->addLayout(cell, g + 1, n + 1);
        }
        auto* colour = new QComboBox(this);
        colour->setObjectName(QStringLiteral("colour%1").arg(g + 1));
        colour->addItems(
            {QStringLiteral("C"), QStringLiteral("M"), QStringLiteral("Y"), QStringLiteral("K")});
        // No colour is chosen until Load sets one; Send refuses a group still at -1.
        colour->setCurrentIndex(-1);
        colour->setMinimumWidth(56);
        m_colours[g] = colour;
        grid->addWidget(colour, g + 1, 8);
    }

    auto* curve = new QPushButton(Fixed("电压曲线"), this);
    curve->setObjectName(QStringLiteral("curveButton"));
    curve->setEnabled(false); // the curve is edited in Align/default.txt
    curve->setToolTip(Fixed("电压曲线取自 Align/default.txt"));
    m_sendButton = new QPushButton(Fixed("发送"), this);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_readButton = new QPushButton(Fixed("读取"), this);
    m_readButton->setObjectName(QStringLiteral("readButton"));
    auto* exit = new QPushButton(Fixed("退出"), this);
    exit->setObjectName(QStringLiteral("exitButton"));
    for (QPushButton* button : {curve, m_sendButton, m_readButton, exit})
        button->setAutoDefault(false); // Enter is the dialog's own OK, not a button's
    connect(m_sendButton, &QPushButton::clicked, this, &CNozzleVoltage::Send);
    connect(m_readButton, &QPushButton::clicked, this, &CNozzleVoltage::Read);
    connect(exit, &QPushButton::clicked, this, &CNozzleVoltage::reject);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    // The range matches the message count that ShowProgress receives as done.
    m_progress->setRange(0, kSettingMessages);
    m_progress->setValue(0);
    m_progress->setVisible(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_online = new QLabel(this);
    m_online->setObjectName(QStringLiteral("onlineLabel"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(curve);
    buttons->addWidget(m_online);
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_progress);
    buttons->addWidget(m_sendButton);
    buttons->addWidget(m_readButton);
    buttons->addWidget(exit);

    // The grid scrolls on a screen too small for it; the buttons stay in view below it.
    auto* fields = new QWidget;
    fields->setLayout(grid);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fieldsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(fields);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The whole grid where the screen has room for it, the screen's room (less the window frame, the
    // margins and the buttons) where not.
    const QSize room = screen()->availableGeometry().size() - QSize(32, 64);
    const QMargins margins = layout->contentsMargins();
    const QSize gridRoom = room - QSize(margins.left() + margins.right(),
                                        margins.top() + margins.bottom() + buttons->sizeHint().height() + 8);
    // The grid's wish plus a vertical scroll bar's width, so the grid still fits across when that
    // bar shows.
    const QSize whole = fields->sizeHint() + QSize(scroll->verticalScrollBar()->sizeHint().width(), 0);
    // Each side is bounded on its own. With the grid wanting 900 by 700 and room for 1000 by 600,
    // the scroll area asks for 900 by 600 and scrolls only vertically.
    scroll->setMinimumSize(whole.boundedTo(gridRoom));
    resize(sizeHint().boundedTo(room));
}

void CNozzleVoltage::Load() {
    // Fills each field through Show and each colour as a combo index. A missing or short file only
    // adds a status message; the grid shows whatever LoadTempVol returned.
    const std::string path = CNozzleSettingsFile::TempVolPath(m_setup.workDir);
    const CNozzleSettingsFile::TempVol saved = CNozzleSettingsFile::LoadTempVol(path);
    for (int g = 0; g < kHeadGroups; ++g) {
        for (int n = 0; n < kGroupFields; ++n)
            m_fields[g][n]->setText(QString::fromStdString(CNozzleSettingsFile::Show(saved.values[g][n])));
        m_colours[g]->setCurrentIndex(saved.colours[g]);
    }
    if (!saved.found)
        m_status->setText(Fixed("未找到 %1，数值显示为 0").arg(QString::fromStdString(path)));
    else if (saved.numbersRead < CNozzleSettingsFile::kTempVolNumbers)
        m_status->setText(Fixed("%1 不完整：读到 %2 个数字（应为 %3 个），其余显示为 0")
                              .arg(QString::fromStdString(path))
                              .arg(saved.numbersRead)
                              .arg(CNozzleSettingsFile::kTempVolNumbers));
}

FieldTexts CNozzleVoltage::Texts() const {
    // A snapshot of the grid as text, the form taken by Save, Refusal and CheckReplyTable.
    FieldTexts texts;
    for (int g = 0; g < kHeadGroups; ++g)
        for (int n = 0; n < kGroupFields; ++n)
            texts[g][n] = m_fields[g][n]->text().toStdString();
    return texts;
}

bool CNozzleVoltage::Save() {
    // Colours are saved as combo indexes, with -1 for a group that has none.
    GroupColours colours{};
    for (int g = 0; g < kHeadGroups; ++g)
        colours[g] = m_colours[g]->currentIndex();
    const std::string path = CNozzleSettingsFile::TempVolPath(m_setup.workDir);
    std::string error;
    if (CNozzleSettingsFile::SaveTempVol(path, Texts(), colours, error))
        return true;
    Tell(Fixed("无法保存 %1：%2").arg(QString::fromStdString(path), QString::fromStdString(error)));
    return false;
}

void CNozzleVoltage::Tell(const QString& text) {
    CMessageBox::Information(this, Fixed(kTitle), text);
}

bool CNozzleVoltage::RefusedWhileBusy() {
    // Tells which job is running; the returned value alone decides whether the caller stops.
    if (m_busy == Work::Reading)
        Tell(Fixed("正在读取数据，请等待读取结束！"));
    else if (m_busy == Work::Sending)
        Tell(Fixed("正在发送数据，请等待发送结束！"));
    return Busy();
}

void CNozzleVoltage::Send() {
    if (RefusedWhileBusy())
        return;
    // Without the printer nothing else matters: say so first.
    if (!m_link->Open()) {
        Tell(Fixed("发送失败，请检查是否联机！"));
        return;
    }
    const FieldTexts texts = Texts();
    HeadGroupValues values{};
    // Fields are checked group by group, field by field. The first refusal stops the whole send
    // and selects that field's text for retyping.
    for (int g = 0; g < kHeadGroups; ++g) {
        for (int n = 0; n < kGroupFields; ++n) {
            if (const QString refusal = Refusal(texts[g][n], n); !refusal.isEmpty()) {
                // Nothing goes: a value other than the one on show would set the heads to what nobody sees.
                Tell(Fixed("%1\n第%2组%3：没有发送任何数据。")
                         .arg(refusal)
                         .arg(g + 1)
                         .arg(Fixed(kFieldNames[n])));
                m_fields[g][n]->setFocus();
                m_fields[g][n]->selectAll();
                return;
            }
            // Number has a value here: an empty refusal is reached only after it parsed.
            values[g][n] = *CNozzleSettingsFile::Number(texts[g][n]);
        }
    }
    GroupColours colours{};
    // Colours are checked only after every field passed, so a field refusal is reported first.
    for (int g = 0; g < kHeadGroups; ++g) {
        colours[g] = m_colours[g]->currentIndex();
        if (colours[g] < 0) {
            Tell(Fixed("第%1组没有选择颜色，没有发送任何数据！").arg(g + 1));
            m_colours[g]->setFocus();
            return;
        }
    }
    const std::string curvePath = CNozzleSettingsFile::CurvePath(m_setup.workDir);
    const CNozzleSettingsFile::Curve curve = CNozzleSettingsFile::LoadCurve(curvePath);
    // The curve must be complete too. The message tells a short file (found, with numbersRead
    // numbers) from a missing one.
    if (!curve.Complete()) {
        const QString path = QString::fromStdString(curvePath);
        Tell(curve.found ? Fixed("电压曲线文件 %1 只有 %2 个数字（需要 %3 个），没有发送任何数据！")
                               .arg(path)
                               .arg(curve.numbersRead)
                               .arg(kCurveValues)
                         : Fixed("找不到电压曲线文件 %1，没有发送任何数据！").arg(path));
        return;
    }
    // The messages are copied into the job, so the worker never reads the grid.
    const SettingMessages messages = BuildSettingMessages(values, colours, curve.values);
    Start(Work::Sending, [messages](CNozzleLink& link, ReplyTable&, const CNozzleLink::Progress& progress) {
        return link.Send(messages, progress);
    });
}

void CNozzleVoltage::Read() {
    if (RefusedWhileBusy())
        return;
    // Read opens nothing itself; Finished has an Offline message for a read as well.
    Start(Work::Reading, [](CNozzleLink& link, ReplyTable& replies, const CNozzleLink::Progress& progress) {
        return link.Read(replies, progress);
    });
}

template <typename Job> void CNozzleVoltage::Start(Work work, Job job) {
    if (m_worker.joinable())
        m_worker.join(); // the last worker has posted its result and is ending
    // Busy is set and both buttons are turned off before the thread starts, so no second click can
    // start another job.
    m_busy = work;
    m_sendButton->setEnabled(false);
    m_readButton->setEnabled(false);
    ShowProgress(0);
    m_progress->setVisible(true);
    // Set before the thread exists, so StopWorker waits even if the thread has not begun.
    m_workerRunning = true;
    m_worker = std::thread([this, job] {
        // Runs on the worker thread; the queued call carries each count to the UI thread.
        const auto progress = [this](int done) {
            QMetaObject::invokeMethod(
                this, [this, done] { ShowProgress(done); }, Qt::QueuedConnection);
        };
        // Filled on the worker thread and copied into the result call, so the two threads never
        // share it.
        ReplyTable replies;
        const CNozzleLink::Result result = job(*m_link, replies, progress);
        // Queued to the dialog: dropped if it has gone, and it cannot go before this thread is joined.
        QMetaObject::invokeMethod(
            this, [this, result, replies] { Finished(result, replies); }, Qt::QueuedConnection);
        // Cleared only after the result is posted; StopWorker keeps cancelling until then.
        m_workerRunning = false;
    });
}

void CNozzleVoltage::ShowProgress(int done) {
    // Progress posted after Finished or StopWorker reset m_busy is dropped, so a late count cannot
    // overwrite the final status.
    if (m_busy == Work::None)
        return;
    m_progress->setValue(done);
    m_status->setText((m_busy == Work::Sending ? Fixed("正在发送：%1/%2") : Fixed("正在接收：%1/%2"))
                          .arg(done)
                          .arg(kSettingMessages));
}

void CNozzleVoltage::Finished(CNozzleLink::Result result, const ReplyTable& replies) {
    // The job kind is kept before m_busy clears, to pick the messages below.
    const Work work = m_busy;
    m_busy = Work::None;
    // The worker posted this call as its last step, so the join waits at most for it to clear its
    // flag.
    if (m_worker.joinable())
        m_worker.join();
    m_sendButton->setEnabled(true);
    m_readButton->setEnabled(true);
    m_progress->setVisible(false);
    using Outcome = CNozzleLink::Outcome;
    switch (result.outcome) {
    case Outcome::Done:
        if (work == Work::Reading) {
            ShowReplies(replies);
        } else {
            m_status->setText(Fixed("发送完成：%1 条设置已发送。").arg(kSettingMessages));
        }
        return;
    case Outcome::Offline:
        m_status->clear();
        Tell(work == Work::Sending ? Fixed("发送失败，请检查是否联机！") : Fixed("请检查是否联机！"));
        return;
    case Outcome::NotAllSent:
        m_status->setText(Fixed("发送未完成"));
        Tell(Fixed("发送失败：%1 条设置中有 %2 条未能发送，首条为%3（%4）。")
                 .arg(kSettingMessages)
                 .arg(result.failed)
                 .arg(MessageName(result.firstFailed), Reason(result.status)));
        return;
    case Outcome::QueryFailed:
        m_status->setText(Fixed("读取已停止"));
        Tell(Fixed("发送查询命令失败（%1），读取已停止！").arg(Reason(result.status)));
        return;
    // firstFailed counts the replies received, and the next one is the missing one. For example,
    // firstFailed 5 shows 5 of 32 received and 6 as the missing one.
    case Outcome::ReplyMissing:
        m_status->setText(Fixed("读取已停止"));
        Tell(Fixed("数据接收失败：已收到 %1/%2 组数据，第 %3 组未收到（%4），读取已停止！")
                 .arg(result.firstFailed)
                 .arg(kSettingMessages)
                 .arg(result.firstFailed + 1)
                 .arg(Reason(result.status)));
        return;
    case Outcome::Cancelled:
        // A cancel ends quietly, with the status cleared.
        m_status->clear();
        return;
    }
}

void CNozzleVoltage::ShowReplies(const ReplyTable& replies) {
    // CheckReplyTable gives an optional text per field, present only for a field to change. Every
    // such field is rewritten, but only editable ones (before kCurrentTemperature) count as
    // disagreeing. Two differing voltages plus new temperatures give a count of 2.
    const FieldUpdates updates = CheckReplyTable(replies, Texts());
    int disagreeing = 0;
    for (int g = 0; g < kHeadGroups; ++g) {
        for (int n = 0; n < kGroupFields; ++n) {
            if (!updates[g][n])
                continue;
            m_fields[g][n]->setText(QString::fromStdString(*updates[g][n]));
            if (n < kCurrentTemperature)
                ++disagreeing;
        }
    }
    m_status->setText(disagreeing == 0
                          ? Fixed("读取完成：已收到 %1 组数据。").arg(kSettingMessages)
                          : Fixed("读取完成：%1 个数值与打印机不一致，已标记为 99999999。").arg(disagreeing));
}

void CNozzleVoltage::ShowOnline() {
    if (!m_setup.monitor) {
        m_online->clear();
        return;
    }
    m_online->setText(m_setup.monitor->Online() ? Fixed("打印机已联机") : Fixed("打印机未联机"));
}

void CNozzleVoltage::StopWorker() {
    // Nothing to stop once the worker has been joined, or if it never started.
    if (!m_worker.joinable())
        return;
    // A cancel that lands between two transfers is seen by the next; repeating it covers one that lands
    // just before a transfer starts waiting.
    while (m_workerRunning) {
        m_link->Cancel();
        // Cancel is repeated every 10 ms until the worker clears m_workerRunning.
        QThread::msleep(10);
    }
    m_worker.join();
    m_busy = Work::None;
}

void CNozzleVoltage::reject() {
    // Stops the job, writes TempVol.txt, then closes.
    StopWorker();
    Save();
    QDialog::reject();
}

void CNozzleVoltage::done(int result) {
    // accept reaches here without Save. So does QDialog::reject, where StopWorker finds the worker
    // already joined and returns.
    StopWorker();
    QDialog::done(result);
}

void CNozzleVoltage::keyPressEvent(QKeyEvent* event) {
    // Only a bare Return or Enter accepts; with a modifier the key goes to QDialog as usual.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        accept(); // the dialog's OK: ends it without writing TempVol.txt
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace inkora
