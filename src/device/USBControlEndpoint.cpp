/*
 * Endpoint 0 is built from a made-up seven-byte endpoint descriptor (control type, address 0).
 * Each transfer is sent as a control request whose setup packet comes from the public request
 * fields. The data stage always passes through a copy of its own, and only an IN request copies
 * the bytes back to the caller.
 */
#include "device/USBControlEndpoint.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace inkora {

namespace {

// The descriptor has bLength 7, type 5 (endpoint), address 0 and attributes 0 (control); only the
// low byte of wMaxPacketSize is filled, from bMaxPacketSize0.
std::array<std::uint8_t, 7> ControlDescriptor(std::uint8_t maxPacketSize) {
    return {7, 5, 0, 0, maxPacketSize, 0, 0};
}

} // namespace

CUSBControlEndpoint::CUSBControlEndpoint(IUsbConnection* connection, std::uint8_t maxPacketSize)
    : CUSBEndpoint(connection, ControlDescriptor(maxPacketSize).data()) {
    SetTransferMode(TransferMode::Buffered);
}

std::uint8_t CUSBControlEndpoint::RequestTypeByte() const {
    // Direction is bit 7, type bits 5-6 and target bits 0-4; for example, ToHost, Vendor,
    // Interface gives 0x80 + 0x40 + 1 = 0xC1.
    return static_cast<std::uint8_t>(static_cast<unsigned>(m_direction) * 0x80 +
                                     static_cast<unsigned>(m_requestType) * 0x20 +
                                     static_cast<unsigned>(m_target));
}

unsigned CUSBControlEndpoint::TimeoutSeconds() const {
    const unsigned ms = Timeout();
    // Rounds down to whole seconds, but 1 to 999 ms become one second; for example, 250 gives 1,
    // 1500 gives 1 and 0 stays 0.
    return ms > 0 && ms < 1000 ? 1 : ms / 1000;
}

UsbTransferResult CUSBControlEndpoint::BeginTransfer(std::uint8_t* buffer, std::size_t length) {
    UsbControlSetup setup;
    setup.requestType = RequestTypeByte();
    setup.request = m_request;
    setup.value = m_value;
    setup.index = m_index;
    // A control data stage is at most 64 KiB - 1; the data always travels in a block of its own.
    const auto stage = static_cast<std::uint16_t>(std::min<std::size_t>(length, 0xFFFF));
    // The block starts as a copy of the caller's bytes so an OUT stage carries them; lengths above
    // 65535 are cut to 65535.
    std::vector<std::uint8_t> block(buffer, buffer + stage);
    // The time-out goes back in milliseconds after rounding, so 1500 ms travels as 1000.
    UsbTransferResult result = Connection()->Control(setup, block.data(), stage, TimeoutSeconds() * 1000);
    // Never copies more than the stage length back, whatever the connection reports.
    if (m_direction == Direction::ToHost && result.bytes > 0)
        std::memcpy(buffer, block.data(), std::min<std::size_t>(result.bytes, stage));
    return result;
}

} // namespace inkora
