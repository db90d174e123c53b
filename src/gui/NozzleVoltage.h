#pragma once

#include "device/NozzleLink.h"
#include "device/PrinterMessages.h"

#include <QDialog>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace inkora {

class CUpDown;
class CUsbMonitor;

// The nozzle voltage and head temperature dialog ("喷头电压"): for eight head groups the left and right
// voltages, their adjusts and the set temperature (each with an up-down control), the current and
// base-plate temperatures read from the printer, and the ink colour. Send writes the 32 setting messages
// to the head board, Read asks for the 32 replies and marks every field the board disagrees with. Both run
// on a worker thread with their progress shown; one runs at a time, and closing the dialog cancels it. The
// state is loaded from Align/TempVol.txt at start and written back on Exit, the close box and Escape (not
// on Enter). Its texts are fixed Chinese texts. UI thread only.
class CNozzleVoltage : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        std::string workDir;                  // the work folder (Align/TempVol.txt, Align/default.txt)
        std::string iniPath;                  // Inkora.ini: the printer's identifiers
        std::shared_ptr<IUsbBackend> backend; // the work folder's USB stack
        const CUsbMonitor* monitor = nullptr; // the USB-online state shown, when there is one
        CNozzleLink::Timeouts timeouts;
    };

    static constexpr const char* kTitle = "喷头电压";

    explicit CNozzleVoltage(Setup setup, QWidget* parent = nullptr);
    ~CNozzleVoltage() override;

    void Send();
    void Read();
    bool Busy() const { return m_busy != Work::None; }

    QLineEdit* Field(int group, int field) const { return m_fields[group][field]; }
    QComboBox* Colour(int group) const { return m_colours[group]; }

    void reject() override; // Exit, the close box, Escape: writes TempVol.txt
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Work { None, Sending, Reading };

    void BuildGrid();
    void Load();
    bool Save();
    FieldTexts Texts() const;
    bool RefusedWhileBusy();
    template <typename Job> void Start(Work work, Job job);
    void ShowProgress(int done);
    void Finished(CNozzleLink::Result result, const ReplyTable& replies);
    void ShowReplies(const ReplyTable& replies);
    void StopWorker();
    void ShowOnline();
    void Tell(const QString& text);

    const Setup m_setup;
    std::unique_ptr<CNozzleLink> m_link;
    std::array<std::array<QLineEdit*, kGroupFields>, kHeadGroups> m_fields{};
    std::array<std::array<CUpDown*, kCurrentTemperature>, kHeadGroups> m_upDowns{};
    std::array<QComboBox*, kHeadGroups> m_colours{};
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_readButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_online = nullptr;

    Work m_busy = Work::None;
    std::thread m_worker;
    std::atomic<bool> m_workerRunning{false};
};

} // namespace inkora
