/*
 * Emulates one USB device for the simulated printer. Its descriptors come from the ini's IDs and
 * endpoint addresses, a CSimulatedHeadBoard sits behind the main OUT endpoint, and the device
 * counts as plugged while no unplug file exists beside the ini. Refresh compares the file with
 * m_plugged and, on a change, wakes waiters and posts an arrival or removal; a watcher thread
 * calls it every 100 ms once a listener exists. Connections share the backend's mutex and
 * m_changed, whose notifications end blocked IN transfers.
 */
#include "device/SimulatorBackend.h"

#include "shell/IniFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace inkora {

namespace {

constexpr auto kWatchInterval = std::chrono::milliseconds(100);
constexpr std::uint8_t kManufacturer = 1;
constexpr std::uint8_t kProduct = 2;
constexpr std::uint8_t kSerial = 3;

std::uint8_t ReadAddress(const std::string& ini, const char* key) {
    // Keeps the low byte; a missing key gives 0, which the constructor drops.
    return static_cast<std::uint8_t>(CIniFile::ReadInt(ini, "USB", key, 0) & 0xFF);
}

} // namespace

// An open handle on the simulated board. Dies when the board is unplugged.
class CSimulatorBackend::CConnection : public IUsbConnection {
public:
    // Records the generation at opening. Once an unplug bumps the bus's count, this connection
    // stays dead, even after a replug.
    CConnection(CSimulatorBackend& bus, unsigned generation) : m_bus(bus), m_generation(generation) {}

    UsbDeviceInfo Info() const override {
        UsbDeviceInfo info;
        info.path = "simulator:" + m_bus.m_unplugFile;
        info.deviceName = "simulated-head-board";
        info.friendlyName = "Simulated head board";
        info.address = 1;
        info.driverVersion = kDirectTransferVersion;
        info.interfaceVersion = 1;
        return info;
    }

    UsbTransferResult Control(const UsbControlSetup& setup, std::uint8_t* data, std::uint16_t length,
                              unsigned) override {
        std::lock_guard lock(m_bus.m_mutex);
        if (!AliveLocked())
            return {UsbStatus::NoDevice, 0, ENODEV};
        return m_bus.m_descriptors.Answer(setup, data, length);
    }

    UsbTransferResult Transfer(UsbTransferKind kind, std::uint8_t address, std::uint8_t* data,
                               std::size_t length, std::size_t, unsigned timeoutMs) override {
        std::unique_lock lock(m_bus.m_mutex);
        if (!AliveLocked())
            return {UsbStatus::NoDevice, 0, ENODEV};
        // Only bulk transfers on an endpoint of the configuration are served; anything else
        // stalls.
        if (kind != UsbTransferKind::Bulk || !HasEndpoint(address))
            return {UsbStatus::Stall, 0, EPIPE};
        // Bit 7 clear marks an OUT endpoint. Writes to other OUT endpoints are accepted and
        // dropped. The notify wakes IN readers, since a query may have queued replies.
        if ((address & 0x80) == 0) {
            if (address == m_bus.m_epOut)
                m_bus.m_board.Receive(data, length);
            m_bus.m_changed.notify_all();
            return {UsbStatus::Ok, length, 0};
        }
        // Snapshot of the abort count: an Abort on this address after this point ends the wait.
        const unsigned aborts = m_bus.m_aborts[address];
        const auto done = [&] {
            return !AliveLocked() || m_bus.m_aborts[address] != aborts || m_bus.m_board.HasReply();
        };
        // Times out only when none of the three conditions became true within timeoutMs.
        if (!m_bus.m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done))
            return {UsbStatus::TimedOut, 0, ETIMEDOUT};
        // Unplug is checked before abort, and abort before a reply, so an aborted transfer does
        // not consume a queued reply.
        if (!AliveLocked())
            return {UsbStatus::NoDevice, 0, ENODEV};
        if (m_bus.m_aborts[address] != aborts)
            return {UsbStatus::Aborted, 0, ECANCELED};
        const std::vector<std::uint8_t> reply = *m_bus.m_board.NextReply();
        const std::size_t n = std::min(reply.size(), length);
        std::memcpy(data, reply.data(), n);
        // A reply longer than the buffer is cut to length bytes; the rest is lost and Overflow is
        // returned.
        if (reply.size() > length)
            return {UsbStatus::Overflow, n, EOVERFLOW};
        return {UsbStatus::Ok, n, 0};
    }

    void Abort(std::uint8_t address) override {
        std::lock_guard lock(m_bus.m_mutex);
        ++m_bus.m_aborts[address];
        m_bus.m_changed.notify_all();
    }

    void SetTransferSize(std::uint8_t address, std::uint32_t bytes) override {
        std::lock_guard lock(m_bus.m_mutex);
        m_bus.m_transferSizes[address] = bytes;
    }

    int AlternateSetting(std::uint8_t) override { return 0; }

private:
    static constexpr std::uint32_t kDirectTransferVersion = 0x01050500;

    bool AliveLocked() const { return m_bus.m_plugged && m_bus.m_generation == m_generation; }
    bool HasEndpoint(std::uint8_t address) const {
        const auto& endpoints = m_bus.m_descriptors.m_configurations[0];
        // Reads the configuration as 18 bytes of configuration and interface descriptors, followed
        // by 7-byte endpoint descriptors whose third byte is the endpoint address.
        for (std::size_t pos = 18; pos + 2 < endpoints.size(); pos += 7)
            if (endpoints[pos + 2] == address)
                return true;
        return false;
    }

    CSimulatorBackend& m_bus;
    unsigned m_generation;
};

CSimulatorBackend::CSimulatorBackend(const std::string& iniPath)
    : m_unplugFile((std::filesystem::path(iniPath).parent_path() / kUnplugFile).string()) {
    const auto vendor = static_cast<std::uint16_t>(CIniFile::ReadInt(iniPath, "USB", "VendorID", 0) & 0xFFFF);
    const auto product =
        static_cast<std::uint16_t>(CIniFile::ReadInt(iniPath, "USB", "ProductID", 0) & 0xFFFF);
    m_epIn = ReadAddress(iniPath, "EPInAddr");
    m_epOut = ReadAddress(iniPath, "EPOutAddr");
    std::vector<std::uint8_t> addresses{m_epIn, m_epOut, ReadAddress(iniPath, "EPOutAddr1"),
                                        ReadAddress(iniPath, "EPOutAddr2")};
    // An address of 0 is endpoint 0 and cannot be a data endpoint; duplicates would be one endpoint.
    std::erase(addresses, std::uint8_t{0});
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());

    m_descriptors.m_device =
        CUsbDescriptorSet::DeviceDescriptor(vendor, product, 64, kManufacturer, kProduct, kSerial);
    m_descriptors.m_configurations.push_back(CUsbDescriptorSet::BulkConfiguration(addresses, kMaxPacketSize));
    m_descriptors.m_strings = {
        {kManufacturer, "Inkora"}, {kProduct, "Simulated head board"}, {kSerial, "SIM-0001"}};
    // Sets the initial state without posting a change; Refresh reports only later transitions.
    m_plugged = !std::filesystem::exists(m_unplugFile);
}

CSimulatorBackend::~CSimulatorBackend() {
    // The listeners stop first; then the watcher is woken from its wait and joined.
    m_listeners.Stop();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }
    if (m_watcher.joinable())
        m_watcher.join();
}

bool CSimulatorBackend::Refresh() {
    std::error_code error;
    // An error from exists counts as no file, which means plugged.
    const bool plugged = !std::filesystem::exists(m_unplugFile, error);
    std::lock_guard lock(m_mutex);
    if (plugged == m_plugged)
        return plugged;
    m_plugged = plugged;
    // Only removal bumps the generation, so a replug leaves older connections dead.
    if (!plugged)
        ++m_generation;
    m_changed.notify_all();
    const auto vendor =
        static_cast<std::uint16_t>(m_descriptors.m_device[8] | (m_descriptors.m_device[9] << 8));
    const auto product =
        static_cast<std::uint16_t>(m_descriptors.m_device[10] | (m_descriptors.m_device[11] << 8));
    // Queued under the lock, so two threads that notice changes report them in the order they happened.
    m_listeners.Post(
        {plugged ? UsbDeviceChange::Kind::Arrival : UsbDeviceChange::Kind::Removal, vendor, product});
    return plugged;
}

std::size_t CSimulatorBackend::DeviceCount() {
    return Refresh() ? 1 : 0;
}

std::unique_ptr<IUsbConnection> CSimulatorBackend::Open(std::size_t index) {
    // Refreshes first, so an open during an unplug fails even before the watcher notices.
    if (index != 0 || !Refresh())
        return nullptr;
    std::lock_guard lock(m_mutex);
    return std::make_unique<CConnection>(*this, m_generation);
}

bool CSimulatorBackend::AddListener(IUsbDeviceListener* listener) {
    m_listeners.Add(listener);
    std::lock_guard lock(m_mutex);
    // The watcher starts with the first listener, and only once.
    if (!m_watcher.joinable())
        m_watcher = std::thread([this] { Watch(); });
    return true;
}

void CSimulatorBackend::RemoveListener(IUsbDeviceListener* listener) {
    m_listeners.Remove(listener);
}

void CSimulatorBackend::Watch() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // The lock is released around Refresh, which locks m_mutex itself.
        lock.unlock();
        Refresh();
        lock.lock();
        // Any notify of m_changed returns early; only m_stop ends the loop.
        m_changed.wait_for(lock, kWatchInterval, [this] { return m_stop; });
    }
}

std::uint32_t CSimulatorBackend::TransferSize(std::uint8_t address) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_transferSizes.find(address);
    return it == m_transferSizes.end() ? 0 : it->second;
}

CSimulatedHeadBoard CSimulatorBackend::Board() const {
    std::lock_guard lock(m_mutex);
    // Copied under the lock, so the caller gets one consistent state.
    return m_board;
}

} // namespace inkora
