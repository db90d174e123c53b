/*
 * Implements the endpoint base: the constructor decodes the descriptor bytes, Transfer hands the
 * caller's buffer to the subclass's BeginTransfer, and FinishTransfer records the outcome. Every
 * call to Transfer ends in FinishTransfer, even one refused for lack of a connection, so
 * LastStatus, LastSystemError and BytesTransferred always describe the latest call.
 */
#include "device/USBEndpoint.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace inkora {

CUSBEndpoint::CUSBEndpoint(IUsbConnection* connection, const std::uint8_t* descriptor)
    : m_connection(connection), m_length(descriptor[0]), m_type(descriptor[1]), m_address(descriptor[2]),
      m_attributes(descriptor[3]), m_interval(descriptor[6]) {
    // Example: 0x1400 has 2 in bits 11-12, so 3 packets of 0x400 = 1024 bytes each, and
    // MaxPacketSize becomes 3072.
    const unsigned wMaxPacketSize = descriptor[4] | (descriptor[5] << 8);
    // High-bandwidth endpoints move up to three packets per microframe (bits 11-12 hold the extra ones).
    m_packetsPerMicroframe = static_cast<std::uint16_t>(((wMaxPacketSize >> 11) & 0x03) + 1);
    m_maxPacketSize = static_cast<std::uint16_t>((wMaxPacketSize & 0x07FF) * m_packetsPerMicroframe);
}

std::uint32_t CUSBEndpoint::SetTransferSize(std::uint32_t bytes) {
    // A zero packet size would divide by zero below; both early returns announce nothing and
    // report 0.
    if (m_maxPacketSize == 0 || !m_connection)
        return 0;
    // Rounds up to whole packets in 64 bits so the addition cannot wrap: 1000 bytes at 512 per
    // packet make 2 packets, 1024 bytes.
    const std::uint64_t packets = (std::uint64_t{bytes} + m_maxPacketSize - 1) / m_maxPacketSize;
    const auto size = static_cast<std::uint32_t>(packets * m_maxPacketSize);
    m_connection->SetTransferSize(m_address, size);
    return size;
}

bool CUSBEndpoint::Transfer(std::uint8_t* buffer, std::size_t& length) {
    UsbTransferResult result;
    result.status = UsbStatus::NoDevice;
    if (m_connection)
        result = BeginTransfer(buffer, length);
    FinishTransfer(result, length);
    return result.status == UsbStatus::Ok;
}

void CUSBEndpoint::Abort() {
    if (m_connection)
        m_connection->Abort(m_address);
}

UsbTransferResult CUSBEndpoint::BeginDirectTransfer(std::uint8_t* buffer, std::size_t length) {
    return m_connection->Transfer(Kind(), m_address, buffer, length, m_maxPacketSize, m_timeoutMs);
}

UsbTransferResult CUSBEndpoint::BeginBufferedTransfer(std::uint8_t* buffer, std::size_t length) {
    // The block starts as a copy of the caller's data, so OUT transfers send it; IN data is copied
    // back, never more than length bytes.
    std::vector<std::uint8_t> block(buffer, buffer + length);
    UsbTransferResult result =
        m_connection->Transfer(Kind(), m_address, block.data(), block.size(), m_maxPacketSize, m_timeoutMs);
    if (IsIn() && result.bytes > 0)
        std::memcpy(buffer, block.data(), std::min(result.bytes, length));
    return result;
}

UsbTransferResult CUSBEndpoint::BeginDataTransfer(std::uint8_t* buffer, std::size_t length) {
    return m_mode == TransferMode::Direct ? BeginDirectTransfer(buffer, length)
                                          : BeginBufferedTransfer(buffer, length);
}

void CUSBEndpoint::FinishTransfer(const UsbTransferResult& result, std::size_t& length) {
    // Clamped to the requested length so a backend reporting more never enlarges the caller's
    // count.
    m_bytesTransferred = std::min(result.bytes, length);
    length = m_bytesTransferred;
    m_usbStatus = result.status;
    m_systemStatus = result.systemError;
}

} // namespace inkora
