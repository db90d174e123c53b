/*
 * Tests the nozzle voltage dialog: loading and saving the temp-vol settings file, editing fields
 * with the up-down control, checking input before a send, and running send and read against either
 * the simulated head board or a fake USB bus with queued replies. The fixture copies the staged
 * printer settings and Align folder into the work folder, then builds the USB backend from that
 * settings file. FakeBoard swaps in a fake bus, and every dialog built afterwards uses it, so it
 * must run before Dialog. Send and Read work in the background, so tests poll Busy through
 * WaitIdle before they check messages, fields or what the bus received.
 */
#include "gui/NozzleVoltage.h"

#include "GuiFixture.h"
#include "device/FakeUsbBackend.h"
#include "device/NozzleSettingsFile.h"
#include "device/SimulatorBackend.h"
#include "device/UsbBackends.h"
#include "gui/CommandIds.h"
#include "gui/MainFrame.h"
#include "gui/UpDown.h"
#include "shell/IniFile.h"
#include "shell/Trace.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <array>
#include <chrono>
#include <filesystem>

namespace inkora::test {
namespace {

class NozzleVoltageTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        // The staged work folder's printer settings and Align files: the simulated head board and its curve.
        const std::string staged = StageDir() + "Inkora_K4C/";
        // The backend is created only after the staged settings file is in place, because Create
        // is given that file's path.
        std::filesystem::copy_file(staged + "Inkora.ini", m_settings.m_strIniFile,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy(staged + "Align", m_settings.m_strWorkDir + "/Align",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
        m_backend = CUsbBackends::Create(m_settings.m_strIniFile);
    }
    // Each dialog takes whichever backend m_backend holds when it is built; default Timeouts
    // unless a test passes shorter or longer ones.
    std::unique_ptr<CNozzleVoltage> Dialog(CNozzleLink::Timeouts timeouts = {}) {
        return std::make_unique<CNozzleVoltage>(CNozzleVoltage::Setup{
            m_settings.m_strWorkDir, m_settings.m_strIniFile, m_backend, nullptr, timeouts});
    }
    std::string TempVol() const { return CNozzleSettingsFile::TempVolPath(m_settings.m_strWorkDir); }
    static void WaitIdle(const CNozzleVoltage& dialog) {
        // A fatal assertion here ends only this helper, so a dialog still busy after 10000 ms
        // records a failure but does not return from the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Busy(); }, 10000));
    }
    static QString Shown() {
        // The most recent message box text, or an empty QString when no box has been shown.
        return CMessageBox::ShownTexts().isEmpty() ? QString() : CMessageBox::ShownTexts().back();
    }
    std::shared_ptr<test::FakeUsbBackend> FakeBoard() {
        // The fake board takes the ProductID from the settings file (0 when the key is absent), so
        // the dialog finds the board it expects.
        const auto product = CIniFile::ReadInt(m_settings.m_strIniFile, "USB", "ProductID", 0);
        auto bus = test::FakeUsbBackend::WithBoard(4660, static_cast<std::uint16_t>(product));
        m_backend = bus;
        return bus;
    }

    // Shared by every dialog the fixture builds; FakeBoard replaces it.
    std::shared_ptr<IUsbBackend> m_backend;
};

TEST_F(NozzleVoltageTest, ShowsTempVolAndWritesItBackOnExit) {
    // 56 numbers, which are 8 groups of 7 fields starting with 21.5 and followed by 55 ones, and
    // then 8 colour indices; so Field(7, kBasePlateTemperature) is the 56th number.
    std::string content = "21.5";
    for (int i = 1; i < 56; ++i)
        content += " 1";
    WriteFile(TempVol(), content + " 0 1 2 3 3 2 1 7");
    auto dialog = Dialog();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "喷头电压");
    EXPECT_EQ(dialog->Field(0, kLeftVoltage)->text(), "21.5");
    EXPECT_EQ(dialog->Field(7, kBasePlateTemperature)->text(), "1.0");
    EXPECT_EQ(dialog->Colour(1)->currentText(), "M");
    // The colour list ends in 7, which matches no entry, so the combo shows no selection.
    EXPECT_EQ(dialog->Colour(7)->currentIndex(), -1); // 7 is no colour
    EXPECT_TRUE(dialog->Field(0, kCurrentTemperature)->isReadOnly());

    dialog->Field(0, kRightVoltage)->setText("21.50");
    dialog->Field(0, kLeftAdjust)->setText("");
    // An empty adjust is saved as 0, and 99999999 is saved with six significant digits as 1e+08;
    // reopening then shows 100000000.0 rather than the original.
    dialog->Field(0, kRightAdjust)->setText("99999999");
    dialog->reject(); // Exit, the close box and Escape
    const std::string saved = ReadFile(TempVol());
    EXPECT_EQ(saved.substr(0, 22), "21.5 21.5 0 1e+08 1 1 ");
    // The last colour, shown as no selection, is written back as -1, and each number keeps its
    // trailing space.
    EXPECT_EQ(saved.substr(saved.size() - 17), "0 1 2 3 3 2 1 -1 ");
    EXPECT_EQ(Dialog()->Field(0, kRightAdjust)->text(), "100000000.0");
}

TEST_F(NozzleVoltageTest, EnterClosesWithoutWritingEscapeWrites) {
    const std::string before = ReadFile(TempVol());
    auto dialog = Dialog();
    dialog->show();
    dialog->Field(0, kLeftVoltage)->setText("30");
    dialog->Field(0, kLeftVoltage)->setFocus();
    // Return accepts the dialog, and accepting does not save the edit, so the file stays byte for
    // byte as before.
    QTest::keyClick(dialog->Field(0, kLeftVoltage), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(ReadFile(TempVol()), before);

    dialog = Dialog();
    dialog->show();
    dialog->Field(0, kLeftVoltage)->setText("30");
    // Escape goes through reject, which does save, so the file now starts with the edited left
    // voltage.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(ReadFile(TempVol()).substr(0, 3), "30 ");
}

TEST_F(NozzleVoltageTest, UpDownWritesItsPositionAndWraps) {
    auto dialog = Dialog();
    QLineEdit* field = dialog->Field(2, kSetTemperature);
    auto* upDown = dialog->findChild<CUpDown*>("upDown3_4");
    ASSERT_NE(upDown, nullptr);
    // The control holds its own integer position, and a step writes that position over the field's
    // decimal text.
    upDown->findChild<QToolButton*>("up")->click();
    EXPECT_EQ(field->text(), "1"); // the control's own position replaces the decimal text
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->text(), "-1");
    // Stepping up from 2000 wraps to -2000.
    upDown->SetPosition(2000);
    upDown->Step(1);
    EXPECT_EQ(field->text(), "-2000");
}

TEST_F(NozzleVoltageTest, WithoutThePrinterSendAndReadSayToCheckTheConnection) {
    // The unplug file makes the simulator report no printer; Send and Read each show their own
    // connection message.
    WriteFile(m_settings.m_strWorkDir + "/" + CSimulatorBackend::kUnplugFile, "");
    auto dialog = Dialog();
    dialog->Send();
    WaitIdle(*dialog);
    EXPECT_EQ(Shown().toStdString(), "发送失败，请检查是否联机！");
    dialog->Read();
    WaitIdle(*dialog);
    EXPECT_EQ(Shown().toStdString(), "请检查是否联机！");
}

TEST_F(NozzleVoltageTest, SendRefusesBadInputAndSendsNothing) {
    auto bus = FakeBoard();
    auto dialog = Dialog();
    // The message numbers groups from 1, so index 5 is reported as group 6.
    dialog->Colour(5)->setCurrentIndex(-1);
    dialog->Send();
    EXPECT_FALSE(dialog->Busy());
    EXPECT_EQ(Shown().toStdString(), "第6组没有选择颜色，没有发送任何数据！");

    dialog->Colour(5)->setCurrentIndex(0);
    // A letter l in place of the digit 1 is refused as not a number, and the message names group
    // 4's right voltage.
    dialog->Field(3, kRightVoltage)->setText("2l.5");
    dialog->Send();
    EXPECT_TRUE(Shown().startsWith(QString::fromUtf8("请输入一个数字。")));
    EXPECT_TRUE(Shown().contains(QString::fromUtf8("第4组右电压")));

    dialog->Field(3, kRightVoltage)->setText("21.5");
    // A curve file holding only three numbers is refused as well; across all three refusals the
    // bus receives nothing.
    WriteFile(CNozzleSettingsFile::CurvePath(m_settings.m_strWorkDir), "1 2 3");
    dialog->Send();
    EXPECT_TRUE(Shown().contains(QString::fromUtf8("只有 3 个数字")));
    EXPECT_TRUE(bus->Written().empty());
    EXPECT_EQ(CMessageBox::ShownTexts().size(), 3);
}

// Every field the setting message cannot carry as shown stops the whole send, with one message naming the
// group and the field; nothing reaches the board.
TEST_F(NozzleVoltageTest, SendRefusesWhatTheMessageCannotCarry) {
    // Each case sets one field of group index 2 and gives the opening of the refusal message it
    // expects.
    const struct {
        int field;
        const char* text;
        const char* shown; // the start of the message
    } refused[] = {
        {kLeftVoltage, "99999999", "99999999 表示读取时与打印机不一致"},
        {kRightAdjust, "-5000", "-5000 无法按原值发送：只能发送 -9.9 至 +9.9"},
        {kLeftAdjust, "10", "10 无法按原值发送：只能发送 -9.9 至 +9.9"},
        {kRightVoltage, "100", "100 无法按原值发送：只能发送 0 至 99.9"},
        {kSetTemperature, "21.55", "21.55 无法按原值发送：只能发送 0 至 99.9"},
        {kSetTemperature, "-1.5", "-1.5 无法按原值发送：只能发送 0 至 99.9"},
        {kBasePlateTemperature, "123", "123 无法按原值发送：只能发送 0 至 99.9"},
    };
    // One fake bus serves every case, so Written gathers anything any of the dialogs might send.
    auto bus = FakeBoard();
    for (const auto& c : refused) {
        auto dialog = Dialog();
        dialog->Field(2, c.field)->setText(QString::fromUtf8(c.text));
        CMessageBox::SetNextAnswers({});
        dialog->Send();
        EXPECT_FALSE(dialog->Busy()) << c.text;
        ASSERT_EQ(CMessageBox::ShownTexts().size(), 1) << c.text;
        EXPECT_TRUE(Shown().startsWith(QString::fromUtf8(c.shown))) << Shown().toStdString();
        // The last line names group 3 and the field; the array is indexed by the field constant,
        // so it depends on the constants running from kLeftVoltage to kBasePlateTemperature in
        // this order.
        EXPECT_TRUE(Shown().endsWith(
            QStringLiteral("\n第3组%1：没有发送任何数据。")
                .arg(QString::fromUtf8(std::array{"左电压", "右电压", "左调整", "右调整", "设定温度",
                                                  "当前温度", "底板温度"}[c.field]))))
            << Shown().toStdString();
    }
    EXPECT_TRUE(bus->Written().empty());

    // The edges of what travels go.
    auto dialog = Dialog();
    // 99.9 and -9.9 sit exactly on the limits and "-0" is accepted, so the send goes through with
    // no message and 32 writes reach the bus.
    dialog->Field(0, kLeftVoltage)->setText("99.9");
    dialog->Field(0, kLeftAdjust)->setText("-9.9");
    dialog->Field(0, kRightAdjust)->setText("-0");
    CMessageBox::SetNextAnswers({});
    dialog->Send();
    WaitIdle(*dialog);
    EXPECT_TRUE(CMessageBox::ShownTexts().isEmpty()) << Shown().toStdString();
    ASSERT_EQ(bus->Written().size(), 32u);
}

// No printer: Send says so before it looks at the fields; the trace names the dialog's operations.
TEST_F(NozzleVoltageTest, WithoutThePrinterSendSaysSoFirst) {
    WriteFile(m_settings.m_strWorkDir + "/" + CSimulatorBackend::kUnplugFile, "");
    auto dialog = Dialog();
    // A missing colour and an out-of-range voltage are both present, yet only the connection
    // message appears, because the printer is checked first.
    dialog->Colour(0)->setCurrentIndex(-1);
    dialog->Field(0, kLeftVoltage)->setText("99999999");
    dialog->Send();
    EXPECT_EQ(CMessageBox::ShownTexts(), QStringList{QString::fromUtf8("发送失败，请检查是否联机！")});
}

TEST_F(NozzleVoltageTest, TheTraceNamesSendAndTheReader) {
    const std::string trace = m_dir / "trace.txt";
    // The trace goes to this file until an empty sink path switches it off again.
    CTrace::SetSink(trace);
    auto dialog = Dialog();
    dialog->Send();
    WaitIdle(*dialog);
    dialog->Read();
    WaitIdle(*dialog);
    CTrace::SetSink("");
    const std::string text = ReadFile(trace);
    EXPECT_NE(text.find("<          CNozzleVoltage::Send>: Start send data!"), std::string::npos) << text;
    EXPECT_NE(text.find("<     CNozzleVoltage::ThreadFun>: 接收32组数据结束!"), std::string::npos) << text;
}

TEST_F(NozzleVoltageTest, ABoardThatStopsAnsweringEndsTheReadNotTheProgram) {
    auto bus = FakeBoard();
    // One full reply and two truncated ones; with timeouts of 200, 200 and 50 the read gives up
    // waiting on the fourth group.
    bus->QueueReplies({"$P0A215215+00+00400270260\r", "$P0B", "$P0C"});
    auto dialog = Dialog({200, 200, 50});
    const QString before = dialog->Field(0, kCurrentTemperature)->text();
    dialog->Read();
    EXPECT_TRUE(dialog->Busy());
    WaitIdle(*dialog);
    EXPECT_EQ(Shown().toStdString(), "数据接收失败：已收到 3/32 组数据，第 4 组未收到（超时），读取已停止！");
    // The fields are updated only after a complete read, so the three groups that did arrive
    // change nothing.
    EXPECT_EQ(dialog->Field(0, kCurrentTemperature)->text(), before); // nothing half-checked
    EXPECT_TRUE(dialog->findChild<QWidget*>("readButton")->isEnabled());
}

TEST_F(NozzleVoltageTest, ASecondReadOrASendWhileReadingIsRefusedAndClosingEndsTheRead) {
    // The fake board answers nothing, and with 60000 timeouts the read stays busy for the whole
    // test.
    FakeBoard(); // answers nothing: the read waits for its first reply
    auto dialog = Dialog({60000, 60000, 60000});
    dialog->Read();
    dialog->Read();
    EXPECT_EQ(Shown().toStdString(), "正在读取数据，请等待读取结束！");
    dialog->Send();
    EXPECT_EQ(CMessageBox::ShownTexts().size(), 2);
    EXPECT_EQ(Shown().toStdString(), "正在读取数据，请等待读取结束！");
    EXPECT_FALSE(dialog->findChild<QWidget*>("sendButton")->isEnabled());
    const auto start = std::chrono::steady_clock::now();
    // Destroying the dialog has to stop the reader without waiting out the 60-second timeouts, so
    // it must finish within five seconds.
    dialog.reset(); // the reader is cancelled and joined before the dialog goes
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(NozzleVoltageTest, SendAndReadEndToEndAgainstTheSimulatedBoard) {
    auto dialog = Dialog();
    dialog->show();
    // Values travel without the decimal point as three digits of tenths: 22.5 goes as 225, the
    // staged 21.5 right voltage as 215 and 45.0 as 450, giving "$P0A225215+00+00450".
    dialog->Field(0, kLeftVoltage)->setText("22.5");
    dialog->Field(0, kSetTemperature)->setText("45.0");
    dialog->findChild<QPushButton*>("sendButton")->click();
    EXPECT_TRUE(dialog->Busy());
    WaitIdle(*dialog);
    EXPECT_TRUE(CMessageBox::ShownTexts().isEmpty());
    // The backend built from the staged settings is the simulator here, which the cast relies on.
    const CSimulatedHeadBoard board = static_cast<CSimulatorBackend&>(*m_backend).Board();
    EXPECT_EQ(board.Setting(0).substr(0, 19), "$P0A225215+00+00450");
    EXPECT_EQ(board.Setting(1).substr(0, 4), "$P0B");

    // A value changed after sending disagrees with the board's echo.
    dialog->Field(1, kRightVoltage)->setText("20.0");
    std::vector<int> progress;
    auto* bar = dialog->findChild<QProgressBar*>("progressBar");
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { progress.push_back(value); });
    dialog->findChild<QPushButton*>("readButton")->click();
    WaitIdle(*dialog);
    EXPECT_TRUE(CMessageBox::ShownTexts().isEmpty());
    EXPECT_EQ(dialog->Field(0, kCurrentTemperature)->text(), "27"); // 25.0 warming toward 45.0
    EXPECT_EQ(dialog->Field(0, kBasePlateTemperature)->text(), "26");
    EXPECT_EQ(dialog->Field(0, kLeftVoltage)->text(), "22.5");
    // 20.0 differs from the board's echo of the value sent, so the read shows 99999999 to mark the
    // mismatch.
    EXPECT_EQ(dialog->Field(1, kRightVoltage)->text(), "99999999");
    ASSERT_FALSE(progress.empty());
    // The bar ends at 32, one step per group received.
    EXPECT_EQ(progress.back(), 32);
}

// The dialog fits the screen (here the test platform's 800 x 600, smaller than 1024 x 700), its window frame
// included; its fields keep their full width and scroll where the screen is too small.
TEST_F(NozzleVoltageTest, FitsTheScreenAndScrollsWhereItMust) {
    auto dialog = Dialog();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QSize screen = dialog->screen()->availableGeometry().size();
    // The margins of 16 and 32 pixels leave room for the window frame inside the available screen
    // area.
    EXPECT_LE(dialog->width(), screen.width() - 16);
    EXPECT_LE(dialog->height(), screen.height() - 32);
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        EXPECT_TRUE(dialog->rect().contains(QRect(button->mapTo(dialog.get(), QPoint()), button->size())))
            << button->objectName().toStdString();
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        EXPECT_GE(field->width(), field->minimumSizeHint().width()) << field->objectName().toStdString();
}

TEST_F(NozzleVoltageTest, TheFileMenuOpensTheDialog) {
    CMainFrame frame(m_settings, m_layout, m_printerState);
    frame.ApplyLanguage();
    auto* file = frame.findChild<QMenu*>("fileMenu");
    ASSERT_NE(file, nullptr);
    QAction* nozzle = frame.Action(ID_NOZZLE_VOLTAGE);
    ASSERT_NE(nozzle, nullptr);
    EXPECT_TRUE(file->actions().contains(nozzle));
    // The menu label comes from the language table under MENU, key 12.
    EXPECT_EQ(nozzle->text().toStdString(), GetLanguageText("MENU", "12", "ERROR"));
}

} // namespace
} // namespace inkora::test
