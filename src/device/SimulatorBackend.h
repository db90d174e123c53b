#pragma once

#include "device/SimulatedHeadBoard.h"
#include "device/UsbBackend.h"
#include "device/UsbDescriptorSet.h"
#include "device/UsbListenerList.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inkora {

// A USB stack with one device on it: the simulated head-control board, with the vendor and product
// identifiers and the four bulk endpoints that section USB of the given Inkora.ini names. The board is
// plugged in unless a file named "UsbUnplugged" exists next to that Inkora.ini; creating or deleting the
// file while the program runs unplugs or plugs it, and listeners hear the removal or arrival within a
// fraction of a second. Unplugging ends every pending transfer and leaves open connections dead.
// Thread-safe; listeners are called on a thread of their own (CUsbListenerList).
class CSimulatorBackend : public IUsbBackend {
public:
    static constexpr const char* kUnplugFile = "UsbUnplugged";
    static constexpr std::uint16_t kMaxPacketSize = 512;

    explicit CSimulatorBackend(const std::string& iniPath);
    ~CSimulatorBackend() override;

    std::size_t DeviceCount() override;
    std::unique_ptr<IUsbConnection> Open(std::size_t index) override;
    bool AddListener(IUsbDeviceListener* listener) override;
    void RemoveListener(IUsbDeviceListener* listener) override;

    // The last transfer size announced for an endpoint address (0 when none).
    std::uint32_t TransferSize(std::uint8_t address) const;
    // A copy of the board as it is now, for inspection.
    CSimulatedHeadBoard Board() const;

private:
    class CConnection;
    friend class CConnection;

    // Looks at the control file; on a change tells the listeners. True while plugged.
    bool Refresh();
    void Watch();

    std::string m_unplugFile;
    CUsbDescriptorSet m_descriptors;
    std::uint8_t m_epIn = 0;
    std::uint8_t m_epOut = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    CSimulatedHeadBoard m_board;
    bool m_plugged = false;
    unsigned m_generation = 0; // counts unplugs; a connection of an older generation is dead
    std::map<std::uint8_t, unsigned> m_aborts;
    std::map<std::uint8_t, std::uint32_t> m_transferSizes;

    CUsbListenerList m_listeners;
    bool m_stop = false;
    std::thread m_watcher;
};

} // namespace inkora
