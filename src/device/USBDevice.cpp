/*
 * Opens the printer link. It reads the vendor and product identifiers and four endpoint addresses
 * from section USB of the ini file, then creates a driver device on the backend. It tries each
 * device index until one opens with matching identifiers, then binds the four endpoint pointers by
 * address. Every failure path calls Drop, so a failed Open leaves no driver device and no endpoint
 * pointers. Probe runs an open and a close on a throwaway link.
 */
#include "device/USBDevice.h"

#include "shell/IniFile.h"
#include "shell/Trace.h"

#include <cstdio>
#include <new>

namespace inkora {

namespace {

// The link's texts go to the trace whole, without the prefix line.
template <typename... Args> void Say(const char* format, Args... args) {
    // With tracing off, the formatting is skipped; the one-argument overload below has no such
    // check and always calls CTrace::Raw.
    if (!CTrace::Enabled())
        return;
    char buf[CTrace::kBufferSize];
    // Text longer than the buffer is cut short by snprintf.
    std::snprintf(buf, sizeof buf, format, args...);
    CTrace::Raw(buf);
}

void Say(const char* text) {
    CTrace::Raw(text);
}

} // namespace

CUSBDevice::~CUSBDevice() {
    Drop();
}

bool CUSBDevice::Open(const std::string& iniPath) {
    Say("Statr to open USB devece!\n");
    // An open link returns at once without rereading the ini file, so changed settings take effect
    // only after Close.
    if (IsOpen())
        return true;

    // Each key is read with 0 as its default; identifiers are masked to 16 bits and addresses to
    // 8, so 0x1234A becomes 0x234A.
    const auto key = [&](const char* name) { return CIniFile::ReadInt(iniPath, "USB", name, 0); };
    const auto vendorId = static_cast<unsigned>(key("VendorID") & 0xFFFF);
    const auto productId = static_cast<unsigned>(key("ProductID") & 0xFFFF);
    const auto epInAddr = static_cast<unsigned>(key("EPInAddr") & 0xFF);
    const auto epOutAddr = static_cast<unsigned>(key("EPOutAddr") & 0xFF);
    const auto epOutAddr1 = static_cast<unsigned>(key("EPOutAddr1") & 0xFF);
    const auto epOutAddr2 = static_cast<unsigned>(key("EPOutAddr2") & 0xFF);

    Drop();
    // With openNow true the constructor already opens index 0; the loop below opens again from
    // index 0, and each Open closes the previous device first.
    Device.reset(new (std::nothrow) CUSBDriverDevice(m_backend, true));
    if (!Device) {
        Say("Fail to new CUSBDriverDevice!\n\n");
        return false;
    }
    Say("Success to new CUSBDriverDevice!\n");

    const int count = Device->DeviceCount();
    if (count == 0) {
        Say("DeviceCount = 0!\n\n");
        Drop();
        return false;
    }
    Say("DeviceCount = %d\n", count);

    bool found = false;
    // A device can be open yet have no selected interface; it then counts as found, but binds no
    // endpoints, and the check below drops it.
    for (int i = 0; i < count && !found; ++i) {
        Device->Open(static_cast<std::uint8_t>(i));
        found = Device->IsOpen() && Device->VendorID() == vendorId && Device->ProductID() == productId;
        if (!found)
            Device->Close();
    }
    if (!found) {
        Say("Fail to open the USB!\nVendorId = 0x%x, ProductId = 0x%x, error!\n\n", vendorId, productId);
        Drop();
        return false;
    }
    Say("Success to open the USB!\n");
    Say("EndPointCount = %d\n", static_cast<int>(Device->EndPointCount()));

    // Endpoint 0 is skipped, so an address of 0 in the settings never binds anything.
    for (std::uint8_t j = 1; j < Device->EndPointCount(); ++j) {
        CUSBEndpoint* endpoint = Device->EndPoint(j);
        const unsigned address = endpoint->Address();
        // The four tests are independent: when settings repeat an address, one endpoint fills
        // several names, and a later endpoint with the same address replaces an earlier one.
        if (address == epInAddr)
            EpIn = endpoint;
        if (address == epOutAddr)
            EpOut = endpoint;
        if (address == epOutAddr1)
            EpOut1 = endpoint;
        if (address == epOutAddr2)
            EpOut2 = endpoint;
    }
    // All four must bind; a device with the right identifiers but missing endpoints is closed
    // rather than left half open.
    if (EpIn && EpOut && EpOut1 && EpOut2) {
        Say("Success to open the USB of VendorId = 0x%x, ProductId = 0x%x\nEpIn = 0x%x, EpOut = 0x%x, "
            "EpOut1 = 0x%x, EpOut2 = 0x%x\n\n",
            static_cast<unsigned>(Device->VendorID()), static_cast<unsigned>(Device->ProductID()),
            static_cast<unsigned>(EpIn->Address()), static_cast<unsigned>(EpOut->Address()),
            static_cast<unsigned>(EpOut1->Address()), static_cast<unsigned>(EpOut2->Address()));
        return true;
    }
    Say("But the endpoint number error, EPIn = 0x%x, EPOut = 0x%x, EPOut1 = 0x%x, EPOut2 = 0x%x\n\n",
        epInAddr, epOutAddr, epOutAddr1, epOutAddr2);
    Drop();
    return false;
}

void CUSBDevice::Close() {
    Drop();
}

void CUSBDevice::Drop() {
    // The endpoints belong to Device, so the pointers are cleared before it is destroyed.
    EpIn = EpOut = EpOut1 = EpOut2 = nullptr;
    Device.reset();
}

bool CUSBDevice::Probe(const std::shared_ptr<IUsbBackend>& backend, const std::string& iniPath) {
    CUSBDevice link(backend);
    const bool online = link.Open(iniPath) && link.IsOpen();
    link.Close();
    return online;
}

} // namespace inkora
