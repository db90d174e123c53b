#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace inkora {

// How a transfer ended. The endpoints keep it as their USB status; 0 means success.
enum class UsbStatus : std::uint32_t { Ok = 0, TimedOut, Stall, NoDevice, Aborted, Overflow, Error };

struct UsbTransferResult {
    UsbStatus status = UsbStatus::Error;
    std::size_t bytes = 0; // bytes moved, also on failure
    int systemError = 0;   // errno-style detail from the stack, 0 when none
};

enum class UsbTransferKind : std::uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

struct UsbControlSetup {
    std::uint8_t requestType = 0; // bit 7 set: data flows to the host
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
};

// What a stack knows about an opened device beyond its descriptors.
struct UsbDeviceInfo {
    std::string path;         // where the device lives ("/dev/bus/usb/001/004", "simulator:...")
    std::string deviceName;   // the stack's name for the device
    std::string friendlyName; // a name for people
    std::uint8_t address = 0; // address on the bus
    std::uint32_t driverVersion = 0;
    std::uint32_t interfaceVersion = 0;
};

// One opened USB device of a backend. Transfers block the calling thread until they end, time out (after the
// pending request has been cancelled and has ended) or are aborted; transfers on different endpoints may run
// on different threads at once, and Abort may be called from any thread.
class IUsbConnection {
public:
    virtual ~IUsbConnection() = default;

    virtual UsbDeviceInfo Info() const = 0;
    virtual UsbTransferResult Control(const UsbControlSetup& setup, std::uint8_t* data, std::uint16_t length,
                                      unsigned timeoutMs) = 0;
    // Bulk, interrupt or isochronous transfer; the direction is bit 7 of address. packetSize is the
    // endpoint's maximum packet size (isochronous transfers are cut into packets of it).
    virtual UsbTransferResult Transfer(UsbTransferKind kind, std::uint8_t address, std::uint8_t* data,
                                       std::size_t length, std::size_t packetSize, unsigned timeoutMs) = 0;
    // Ends every transfer pending on the endpoint with UsbStatus::Aborted.
    virtual void Abort(std::uint8_t address) = 0;
    // The largest transfer the caller will make on the endpoint, in whole packets.
    virtual void SetTransferSize(std::uint8_t address, std::uint32_t bytes) = 0;
    // The device's current alternate setting of the interface, or -1 when it cannot be learnt.
    virtual int AlternateSetting(std::uint8_t interfaceNumber) = 0;
};

struct UsbDeviceChange {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Told of devices that arrive on or leave the bus. Called on a thread of the backend.
class IUsbDeviceListener {
public:
    virtual ~IUsbDeviceListener() = default;
    virtual void OnUsbDeviceChange(const UsbDeviceChange& change) = 0;
};

// A USB stack: the devices it can reach, opening them, and arrival/removal notifications. Shared by every
// device object of the process; all operations are thread-safe.
class IUsbBackend {
public:
    virtual ~IUsbBackend() = default;

    // Devices present now; indexes stay valid until a device arrives or leaves.
    virtual std::size_t DeviceCount() = 0;
    // Null when the index is out of range or the device cannot be opened.
    virtual std::unique_ptr<IUsbConnection> Open(std::size_t index) = 0;
    // False when the stack cannot notify; no calls then reach the listener.
    virtual bool AddListener(IUsbDeviceListener* listener) = 0;
    // After it returns the listener is not called again.
    virtual void RemoveListener(IUsbDeviceListener* listener) = 0;
};

} // namespace inkora
