/*
 * Drives the dialog's two exchanges over a CUSBDevice opened from the ini path. Send writes the 32
 * messages on the main OUT endpoint, and Read writes the query there and then takes 32 replies
 * from the IN endpoint into a ReplyTable. Every transfer goes through Transfer, which publishes
 * the endpoint in use under m_mutex so that Cancel can abort it from another thread. Only Cancel
 * sets m_cancelled and nothing here clears it, so after a Cancel every later transfer returns
 * Aborted at once.
 */
#include "device/NozzleLink.h"

#include "shell/Trace.h"

#include <string>

namespace inkora {

CNozzleLink::CNozzleLink(std::shared_ptr<IUsbBackend> backend, std::string iniPath, Timeouts timeouts)
    : m_backend(std::move(backend)), m_iniPath(std::move(iniPath)), m_timeouts(timeouts) {}

CNozzleLink::~CNozzleLink() = default;

namespace {

// The dialog's operations, as the trace has always named them.
constexpr const char* kSendOperation = "CNozzleVoltage::Send";
constexpr const char* kReadOperation = "CNozzleVoltage::ThreadFun";

} // namespace

bool CNozzleLink::Open() {
    return EnsureOpen();
}

bool CNozzleLink::EnsureOpen() {
    // Reuses a link that is still open; otherwise a fresh device replaces any old one, so a closed
    // or vanished board is reopened from the ini path.
    if (m_link && m_link->IsOpen())
        return true;
    m_link = std::make_unique<CUSBDevice>(m_backend);
    return m_link->Open(m_iniPath) && m_link->IsOpen();
}

bool CNozzleLink::Writable() const {
    return m_link && m_link->IsOpen() && m_link->EpOut && m_link->EpOut1 && m_link->EpOut2;
}

UsbStatus CNozzleLink::Transfer(CUSBEndpoint& endpoint, unsigned timeoutMs, std::uint8_t* data,
                                std::size_t& length) {
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return UsbStatus::Aborted;
        // The flag check and the publishing of the endpoint happen under the lock that Cancel
        // takes. So Cancel either finds this endpoint to abort or has already set the flag that
        // stops the transfer here.
        m_pending = &endpoint;
    }
    endpoint.SetTimeout(timeoutMs);
    const bool ok = endpoint.Transfer(data, length);
    {
        std::lock_guard lock(m_mutex);
        m_pending = nullptr;
    }
    const UsbStatus status = ok ? UsbStatus::Ok : endpoint.LastStatus();
    // A board that went away leaves the link dead; the next operation opens it anew.
    if (status == UsbStatus::NoDevice)
        m_link.reset();
    // After a Cancel, a failed transfer reports Aborted whatever its own status, so callers see
    // the cancellation. A transfer that completed stays Ok.
    return status == UsbStatus::Ok || !m_cancelled ? status : UsbStatus::Aborted;
}

void CNozzleLink::Cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_pending)
        m_pending->Abort();
}

CNozzleLink::Result CNozzleLink::Send(const SettingMessages& messages, const Progress& progress) {
    if (!EnsureOpen())
        return {Outcome::Offline};
    INKORA_TRACE_AS(kSendOperation, "Start send data!");
    for (int k = 0; k < kSettingMessages; ++k) {
        INKORA_TRACE_AS(kSendOperation, "%s", std::string(messages[k].begin(), messages[k].end()).c_str());
        // Writes a blank trace line after every fourth message (k = 3, 7, ... 27), but not after
        // the last.
        if (k % 4 == 3 && k != kSettingMessages - 1)
            INKORA_TRACE_AS(kSendOperation, "%s", "");
    }
    INKORA_TRACE_AS(kSendOperation, "发送数据结束");

    Result result;
    for (int k = 0; k < kSettingMessages; ++k) {
        if (m_cancelled)
            return {Outcome::Cancelled};
        // This is a copy because Transfer takes a writable buffer and messages is const.
        SettingMessage message = messages[k];
        std::size_t length = message.size();
        UsbStatus status = UsbStatus::NoDevice;
        if (Writable())
            status = Transfer(*m_link->EpOut, m_timeouts.settingMs,
                              reinterpret_cast<std::uint8_t*>(message.data()), length);
        if (status == UsbStatus::Aborted && m_cancelled)
            return {Outcome::Cancelled};
        if (status == UsbStatus::Ok && length != message.size())
            status = UsbStatus::Error; // the board took only part of it
        if (status != UsbStatus::Ok) {
            // failed counts every failure; only the first one sets firstFailed and status.
            if (result.failed++ == 0) {
                result.firstFailed = k;
                result.status = status;
            }
            // Without the board every further message would fail the same way.
            if (status == UsbStatus::NoDevice) {
                // Counts message k and every one after it as not sent: at k = 5 that is 27.
                result.failed = kSettingMessages - k;
                break;
            }
        }
        if (progress)
            progress(k + 1);
    }
    if (result.failed > 0)
        result.outcome = Outcome::NotAllSent;
    return result;
}

CNozzleLink::Result CNozzleLink::Read(ReplyTable& replies, const Progress& progress) {
    // Cleared first so that a read which stops early leaves no replies from an earlier read.
    replies = ReplyTable();
    if (!EnsureOpen())
        return {Outcome::Offline};
    INKORA_TRACE_AS(kReadOperation, "The data of having been received!");

    auto query = kQueryMessage;
    std::size_t length = query.size();
    UsbStatus status = UsbStatus::NoDevice;
    if (Writable())
        status = Transfer(*m_link->EpOut, m_timeouts.queryMs, query.data(), length);
    if (status == UsbStatus::Ok && length != query.size())
        status = UsbStatus::Error;
    if (status != UsbStatus::Ok) {
        INKORA_TRACE_AS(kReadOperation, "发送查询命令失败！");
        INKORA_TRACE_ERROR_SYSTEM_AS(kReadOperation);
        // firstFailed -1 marks the query rather than a reply.
        return {m_cancelled ? Outcome::Cancelled : Outcome::QueryFailed, 0, -1, status};
    }

    INKORA_TRACE_AS(kReadOperation, "开始接收32组数据:");
    std::uint8_t buffer[kReplyBufferSize];
    for (int k = 0; k < kSettingMessages; ++k) {
        INKORA_TRACE_AS(kReadOperation, "%2d组:", k);
        status = UsbStatus::NoDevice;
        // Reset for each reply, since Transfer overwrites it with the count received.
        std::size_t received = sizeof buffer;
        if (m_link && m_link->IsOpen() && m_link->EpIn) {
            m_link->EpIn->SetTransferSize(kReplyBufferSize);
            status = Transfer(*m_link->EpIn, m_timeouts.replyMs, buffer, received);
        }
        if (status != UsbStatus::Ok) {
            INKORA_TRACE_AS(kReadOperation, "数据接受失败");
            INKORA_TRACE_ERROR_SYSTEM_AS(kReadOperation);
            return {m_cancelled ? Outcome::Cancelled : Outcome::ReplyMissing, 0, k, status};
        }
        replies.Store(k, buffer, received);
        INKORA_TRACE_AS(kReadOperation, "%s",
                        std::string(reinterpret_cast<const char*>(buffer), received).c_str());
        if (k % 4 == 3 && k != kSettingMessages - 1)
            INKORA_TRACE_AS(kReadOperation, "%s", "");
        if (progress)
            progress(k + 1);
    }
    INKORA_TRACE_AS(kReadOperation, "接收32组数据结束!");
    return {};
}

} // namespace inkora
