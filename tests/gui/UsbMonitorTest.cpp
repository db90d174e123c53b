/*
 * Tests that a USB monitor over the simulator backend keeps the shared printer state's usbOnline
 * flag current and emits Changed, which the main frame turns into indicator refreshes. The fixture
 * writes an ini that selects the simulator backend and its identifiers. Creating or deleting the
 * unplug file in the work folder toggles the simulated board, and each test waits up to five
 * seconds for the monitor to notice.
 */
#include "gui/UsbMonitor.h"

#include "GuiFixture.h"
#include "device/SimulatorBackend.h"
#include "device/UsbBackends.h"
#include "gui/MainFrame.h"

#include <QTest>
#include <filesystem>
#include <vector>

namespace inkora {
namespace {

class UsbMonitorTest : public test::GuiFixture {
protected:
    void UseSimulator(const std::string& productId) {
        // Replaces the whole ini, so each test sets its own product id. The monitor and the
        // backend read this same path.
        test::WriteFile(m_settings.m_strIniFile, "[setting]\nPrinterDll=Printer\n[USB]\nBackend=simulator\n"
                                                 "VendorID=4660\nProductID=" +
                                                     productId +
                                                     "\nEPInAddr=129\nEPOutAddr=1\nEPOutAddr1=2\n"
                                                     "EPOutAddr2=3\n");
    }
    std::string UnplugFile() const { return m_settings.m_strWorkDir + CSimulatorBackend::kUnplugFile; }
    std::unique_ptr<CUsbMonitor> Monitor() {
        const std::string ini = m_settings.m_strIniFile;
        // The monitor writes into m_printerState, which it shares with any frame built on that
        // state.
        return std::make_unique<CUsbMonitor>(CUsbBackends::Create(ini), ini, m_printerState);
    }
};

TEST_F(UsbMonitorTest, PluggingTheSimulatedBoardFlipsTheIndicator) {
    UseSimulator("22017");
    CMainFrame frame(m_settings, m_layout, m_printerState);
    std::vector<bool> indicator;
    frame.SetPrintControlBar(
        new QWidget, [&] { indicator.push_back(m_printerState.usbOnline); }, [] {});
    // Drops any refresh recorded while the bar was installed, so only monitor-driven refreshes are
    // counted.
    indicator.clear();

    const auto monitor = Monitor();
    QObject::connect(monitor.get(), &CUsbMonitor::Changed, &frame, &CMainFrame::RefreshUsbIndicator);
    EXPECT_TRUE(monitor->Start());
    EXPECT_TRUE(m_printerState.usbOnline.load()); // the probe found the board
    EXPECT_EQ(indicator, std::vector<bool>{true});

    test::WriteFile(UnplugFile(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_printerState.usbOnline.load(); }, 5000));
    EXPECT_EQ(indicator.back(), false);

    std::filesystem::remove(UnplugFile());
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_printerState.usbOnline.load(); }, 5000));
    EXPECT_EQ(indicator, (std::vector<bool>{true, false, true}));
}

TEST_F(UsbMonitorTest, AnotherDeviceRefreshesTheIndicatorWithoutChangingTheFlag) {
    // The board has other identifiers than the printer this work folder names.
    UseSimulator("22017");
    const std::string ini = m_settings.m_strIniFile;
    std::vector<bool> shown;
    test::WriteFile(UnplugFile(), "");
    const auto monitor = Monitor();
    // Records Online() at each Changed, since the shared flag is expected to stay false.
    QObject::connect(monitor.get(), &CUsbMonitor::Changed, [&] { shown.push_back(monitor->Online()); });
    ASSERT_TRUE(monitor->Start());
    EXPECT_TRUE(shown.empty()); // nothing found at start: the indicator keeps its offline state
    // Rewrites the ids before the board reappears. The board then no longer matches, so Changed
    // fires but stays offline.
    test::WriteFile(ini, "[USB]\nBackend=simulator\nVendorID=1\nProductID=2\n");
    std::filesystem::remove(UnplugFile());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 5000));
    EXPECT_EQ(shown, std::vector<bool>{false});
    EXPECT_FALSE(m_printerState.usbOnline.load());
}

} // namespace
} // namespace inkora
