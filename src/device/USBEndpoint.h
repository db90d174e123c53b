#pragma once

#include "device/UsbBackend.h"

#include <cstddef>
#include <cstdint>

namespace inkora {

// One endpoint of an opened device, built from its 7-byte endpoint descriptor. Owned by the device object
// (CUSBDriverDevice) and destroyed by its Close. Callers set Timeout and call Transfer, which blocks until
// the data moved, the time-out passed (the pending request is aborted first) or Abort was called from
// another thread. One thread transfers on an endpoint at a time; the results of the last transfer are
// kept for inspection.
class CUSBEndpoint {
public:
    enum class TransferMode { Direct, Buffered };
    static constexpr unsigned kDefaultTimeoutMs = 10000;

    virtual ~CUSBEndpoint() = default;
    CUSBEndpoint(const CUSBEndpoint&) = delete;
    CUSBEndpoint& operator=(const CUSBEndpoint&) = delete;

    std::uint8_t Address() const { return m_address; }
    std::uint8_t Attributes() const { return m_attributes; }
    UsbTransferKind Kind() const { return static_cast<UsbTransferKind>(m_attributes & 0x03); }
    std::uint16_t MaxPacketSize() const { return m_maxPacketSize; }
    std::uint16_t PacketsPerMicroframe() const { return m_packetsPerMicroframe; }
    std::uint8_t Interval() const { return m_interval; }
    bool IsIn() const { return (m_address & 0x80) != 0; }

    unsigned Timeout() const { return m_timeoutMs; }
    void SetTimeout(unsigned milliseconds) { m_timeoutMs = milliseconds; }
    TransferMode Mode() const { return m_mode; }
    void SetTransferMode(TransferMode mode) { m_mode = mode; }

    // Announces the largest transfer, rounded up to whole packets; returns the size announced.
    std::uint32_t SetTransferSize(std::uint32_t bytes);

    // Moves up to length bytes; length then holds the bytes moved. True only when the transfer completed
    // with status 0.
    bool Transfer(std::uint8_t* buffer, std::size_t& length);
    // Ends the transfer pending on this endpoint; safe from any thread.
    void Abort();

    UsbStatus LastStatus() const { return m_usbStatus; }
    int LastSystemError() const { return m_systemStatus; }
    std::size_t BytesTransferred() const { return m_bytesTransferred; }

protected:
    // descriptor points at 7 bytes: length, type, address, attributes, wMaxPacketSize (LE), interval.
    CUSBEndpoint(IUsbConnection* connection, const std::uint8_t* descriptor);

    virtual UsbTransferResult BeginTransfer(std::uint8_t* buffer, std::size_t length) = 0;
    // The caller's buffer goes to the stack as it is.
    UsbTransferResult BeginDirectTransfer(std::uint8_t* buffer, std::size_t length);
    // The data travels in a block of the endpoint's own and is copied back for IN transfers.
    UsbTransferResult BeginBufferedTransfer(std::uint8_t* buffer, std::size_t length);
    // Direct or buffered, as the transfer mode says.
    UsbTransferResult BeginDataTransfer(std::uint8_t* buffer, std::size_t length);

    IUsbConnection* Connection() const { return m_connection; }

private:
    void FinishTransfer(const UsbTransferResult& result, std::size_t& length);

    IUsbConnection* m_connection;
    std::uint8_t m_length;
    std::uint8_t m_type;
    std::uint8_t m_address;
    std::uint8_t m_attributes;
    std::uint16_t m_maxPacketSize;
    std::uint16_t m_packetsPerMicroframe;
    std::uint8_t m_interval;
    unsigned m_timeoutMs = kDefaultTimeoutMs;
    UsbStatus m_usbStatus = UsbStatus::Ok;
    int m_systemStatus = 0;
    std::size_t m_bytesTransferred = 0;
    TransferMode m_mode = TransferMode::Direct;
};

} // namespace inkora
