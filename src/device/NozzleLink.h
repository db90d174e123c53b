#pragma once

#include "device/PrinterMessages.h"
#include "device/USBDevice.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace inkora {

// The nozzle dialog's conversation with the head-control board over the printer link: the 32 setting
// messages (Send), and the query with its 32 replies (Read). The link is opened on demand, and opened anew
// when it is closed or the board went away. Send and Read block their caller, a worker thread, for up to a
// time-out per transfer; one runs at a time (the dialog refuses a second). Cancel, from any thread, ends the
// running operation at its current transfer and every later one at once. Progress is reported after each
// message or reply, on the worker thread.
class CNozzleLink {
public:
    struct Timeouts {
        unsigned settingMs = 60000; // each setting message
        unsigned queryMs = 60000;
        unsigned replyMs = 10000; // each reply
    };
    enum class Outcome {
        Done,
        Offline,      // the printer link cannot be opened
        NotAllSent,   // Send: some messages did not reach the board (failed, firstFailed, status)
        QueryFailed,  // Read: the query did not reach the board (status)
        ReplyMissing, // Read: reply firstFailed did not arrive (status)
        Cancelled,
    };
    struct Result {
        Outcome outcome = Outcome::Done;
        int failed = 0;       // messages not sent
        int firstFailed = -1; // message or reply index
        UsbStatus status = UsbStatus::Ok;
    };
    using Progress = std::function<void(int done)>;

    static constexpr std::uint32_t kReplyBufferSize = 1000;

    CNozzleLink(std::shared_ptr<IUsbBackend> backend, std::string iniPath, Timeouts timeouts);
    CNozzleLink(std::shared_ptr<IUsbBackend> backend, std::string iniPath)
        : CNozzleLink(std::move(backend), std::move(iniPath), Timeouts{}) {}
    ~CNozzleLink();
    CNozzleLink(const CNozzleLink&) = delete;
    CNozzleLink& operator=(const CNozzleLink&) = delete;

    // Every message in order; a failed one is counted and the rest still go, unless the board is gone.
    Result Send(const SettingMessages& messages, const Progress& progress);
    // The query, then 32 replies into replies (cleared first); stops at the first reply that fails.
    Result Read(ReplyTable& replies, const Progress& progress);
    void Cancel();
    // Opens the link unless it is open: false when the printer cannot be reached. Not while Send or Read
    // runs (the dialog asks before it starts either).
    bool Open();

private:
    bool EnsureOpen();
    // One transfer on an endpoint of the link, abortable by Cancel.
    UsbStatus Transfer(CUSBEndpoint& endpoint, unsigned timeoutMs, std::uint8_t* data, std::size_t& length);
    bool Writable() const;

    std::shared_ptr<IUsbBackend> m_backend;
    const std::string m_iniPath;
    const Timeouts m_timeouts;
    std::unique_ptr<CUSBDevice> m_link; // the thread that runs Open, Send or Read, one at a time

    std::mutex m_mutex; // guards m_pending against Cancel
    CUSBEndpoint* m_pending = nullptr;
    std::atomic<bool> m_cancelled{false};
};

} // namespace inkora
