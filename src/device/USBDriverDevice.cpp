/*
 * Opens a backend device and reads its descriptors with standard GET_DESCRIPTOR requests: the
 * device descriptor, the language list, three strings and up to two configurations. Each
 * configuration is read twice, first the header for wTotalLength and then the whole, and is then
 * parsed. Next it builds the control endpoint from bMaxPacketSize0 and selects the first
 * configuration's interface whose alternate setting matches the device's current one. The endpoint
 * table keeps the control endpoint at entry 0. Every request stores its status in m_lastStatus and
 * m_lastSystemError.
 */
#include "device/USBDriverDevice.h"

#include "shell/TextEncoding.h"

#include <algorithm>
#include <string_view>

namespace inkora {

namespace {

constexpr std::uint8_t kGetDescriptor = 6;
constexpr std::uint8_t kSetInterface = 11;
constexpr std::uint16_t kDeviceDescriptor = 0x0100;
constexpr std::uint16_t kConfigurationDescriptor = 0x0200;
constexpr std::uint16_t kStringDescriptor = 0x0300;
constexpr unsigned kDescriptorTimeoutMs = 5000;
constexpr std::size_t kMaxPathLength = 255;

} // namespace

CUSBDriverDevice::CUSBDriverDevice(std::shared_ptr<IUsbBackend> backend, bool openNow)
    : m_backend(std::move(backend)) {
    if (openNow)
        Open(0);
}

CUSBDriverDevice::~CUSBDriverDevice() {
    Close();
}

std::uint8_t CUSBDriverDevice::DeviceCount() {
    m_deviceCount =
        static_cast<std::uint8_t>(std::min<std::size_t>(m_backend ? m_backend->DeviceCount() : 0, 255));
    return m_deviceCount;
}

bool CUSBDriverDevice::Open(std::uint8_t index) {
    if (IsOpen())
        Close();
    const std::uint8_t count = DeviceCount();
    // For example, a count of 3 accepts indices 0 to 2.
    if (count == 0 || index > count - 1) {
        m_deviceIndex = 0;
        return false;
    }
    m_connection = m_backend->Open(index);
    if (!m_connection) {
        m_deviceIndex = 0;
        return false;
    }
    m_deviceIndex = index;

    const std::vector<std::uint8_t> device = GetDescriptor(kDeviceDescriptor, 0, 18);
    // A short or failed read leaves the descriptor all zeros. The identifiers then read 0, string
    // indexes 0 skip the string reads, and no configuration is read.
    if (device.size() == m_deviceDescriptor.size())
        std::copy(device.begin(), device.end(), m_deviceDescriptor.begin());

    ReadLanguage();
    // Offsets 14, 15 and 16 hold the string indexes; offset 7 holds bMaxPacketSize0 and offset 17
    // bNumConfigurations.
    m_manufacturer = ReadString(m_deviceDescriptor[14]);
    m_product = ReadString(m_deviceDescriptor[15]);
    m_serialNumber = ReadString(m_deviceDescriptor[16]);
    m_info = m_connection->Info();
    if (m_info.path.size() > kMaxPathLength)
        m_info.path.resize(kMaxPathLength);

    ReadConfigurations();
    m_control = std::make_unique<CUSBControlEndpoint>(m_connection.get(), m_deviceDescriptor[7]);

    // The device stays open here with no endpoints selected, so EndPointCount is 0.
    if (m_configurations.empty() || m_configurations[0].parsed->InterfaceCount() == 0)
        return false;
    const CUSBConfiguration& first = *m_configurations[0].parsed;
    const int current = m_connection->AlternateSetting(first.Interface(0)->m_interfaceNumber);
    // A negative answer becomes 255, so only an interface object with alternate setting 255 can
    // match. With no match, Open still returns true with no endpoints.
    const int alternate = current < 0 ? 255 : current;
    for (std::size_t i = 0; i < first.InterfaceCount(); ++i) {
        if (first.Interface(i)->m_alternateSetting == alternate) {
            SelectEndpoints(*first.Interface(i));
            break;
        }
    }
    return true;
}

void CUSBDriverDevice::Close() {
    // Raw endpoint pointers are cleared before their owners (control endpoint, configurations) go.
    // The connection goes last, since those objects were given its raw pointer.
    m_endpoints.fill(nullptr);
    m_endpointCount = 0;
    m_selected = nullptr;
    m_control.reset();
    m_configurations.clear();
    m_connection.reset();
    m_deviceDescriptor.fill(0);
    m_deviceCount = 0;
    m_language = 0;
    m_manufacturer.clear();
    m_product.clear();
    m_serialNumber.clear();
    m_info = {};
}

CUSBEndpoint* CUSBDriverDevice::FirstEndpoint(UsbTransferKind kind, bool in) const {
    // Starts at 1 to skip the control endpoint in entry 0.
    for (std::uint8_t j = 1; j < m_endpointCount; ++j)
        if (m_endpoints[j]->Kind() == kind && m_endpoints[j]->IsIn() == in)
            return m_endpoints[j];
    return nullptr;
}

bool CUSBDriverDevice::SelectInterface(std::size_t configuration, std::size_t interfaceObject) {
    if (!IsOpen() || configuration >= m_configurations.size() ||
        interfaceObject >= m_configurations[configuration].parsed->InterfaceCount())
        return false;
    const CUSBInterface& iface = *m_configurations[configuration].parsed->Interface(interfaceObject);
    if (m_connection->AlternateSetting(iface.m_interfaceNumber) != iface.m_alternateSetting) {
        // 0x01 is a standard, host-to-device request to an interface with no data stage; it is
        // sent only when the device reports a different alternate setting.
        const UsbControlSetup setup{0x01, kSetInterface, iface.m_alternateSetting, iface.m_interfaceNumber};
        const UsbTransferResult result = m_connection->Control(setup, nullptr, 0, kDescriptorTimeoutMs);
        m_lastStatus = result.status;
        m_lastSystemError = result.systemError;
        if (result.status != UsbStatus::Ok)
            return false;
    }
    // Endpoints switch only after the device accepted the request; on failure the previous
    // selection stays.
    SelectEndpoints(iface);
    return true;
}

void CUSBDriverDevice::SelectEndpoints(const CUSBInterface& iface) {
    m_selected = &iface;
    m_endpoints = iface.Select(m_control.get());
    // The + 1 counts the control endpoint at entry 0.
    m_endpointCount = static_cast<std::uint8_t>(iface.EndpointCount() + 1);
    // Older stacks buffer every endpoint, control included; for example, 0x01050400 is below
    // 0x01050500.
    if (m_info.driverVersion < kDirectTransferDriverVersion)
        for (std::uint8_t j = 0; j < m_endpointCount; ++j)
            m_endpoints[j]->SetTransferMode(CUSBEndpoint::TransferMode::Buffered);
}

std::vector<std::uint8_t> CUSBDriverDevice::GetDescriptor(std::uint16_t value, std::uint16_t index,
                                                          std::uint16_t length) {
    std::vector<std::uint8_t> data(length);
    const UsbControlSetup setup{0x80, kGetDescriptor, value, index};
    const UsbTransferResult result = m_connection->Control(setup, data.data(), length, kDescriptorTimeoutMs);
    m_lastStatus = result.status;
    m_lastSystemError = result.systemError;
    // A failed request yields an empty vector; on success, the result is cut to the bytes sent,
    // never beyond length.
    data.resize(result.status == UsbStatus::Ok ? std::min<std::size_t>(result.bytes, length) : 0);
    return data;
}

std::vector<std::uint8_t> CUSBDriverDevice::GetStringDescriptor(std::uint8_t stringIndex,
                                                                std::uint16_t language) {
    // The high byte is the string type and the low byte the index; for example, index 2 gives
    // 0x0302.
    const auto value = static_cast<std::uint16_t>(kStringDescriptor + stringIndex);
    const std::vector<std::uint8_t> head = GetDescriptor(value, language, 2);
    // The first read asks only for bLength; a bLength below 2 cannot hold its own header.
    if (head.size() < 2 || head[0] < 2)
        return {};
    std::vector<std::uint8_t> whole = GetDescriptor(value, language, head[0]);
    if (whole.size() < 2)
        return {};
    // The data is cut to bLength when more arrived, then rounded down to even so UTF-16 units stay
    // whole; for example, 11 bytes become 10.
    whole.resize(std::min<std::size_t>(whole.size(), whole[0]) & ~std::size_t{1});
    return whole;
}

void CUSBDriverDevice::ReadLanguage() {
    const std::vector<std::uint8_t> languages = GetStringDescriptor(0, 0);
    m_language = 0;
    // Entries follow the two-byte header. The first is kept unless 1033 appears later; for
    // example, a list 0x0407, 0x0409 gives 0x0409.
    for (std::size_t i = 2; i + 1 < languages.size(); i += 2) {
        const auto id = static_cast<std::uint16_t>(languages[i] | (languages[i + 1] << 8));
        if (i == 2 || id == kEnglishUs)
            m_language = id;
        if (id == kEnglishUs)
            break;
    }
}

std::string CUSBDriverDevice::ReadString(std::uint8_t stringIndex) {
    // Index 0 means no string; language 0 means the language list was not read.
    if (stringIndex == 0 || m_language == 0)
        return {};
    const std::vector<std::uint8_t> bytes = GetStringDescriptor(stringIndex, m_language);
    if (bytes.size() < 2)
        return {};
    // The two header bytes stand where a byte-order mark would, which the decoder skips.
    return CTextEncoding::Decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                 TextEncoding::Utf16LeBom);
}

void CUSBDriverDevice::ReadConfigurations() {
    // bNumConfigurations is capped at two.
    const std::size_t count = std::min<std::size_t>(m_deviceDescriptor[17], kMaxConfigurations);
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::uint16_t>(kConfigurationDescriptor + i);
        const std::vector<std::uint8_t> header = GetDescriptor(value, 0, 9);
        // A failed read ends the list; later configurations are not read.
        if (header.size() < 9)
            break;
        const auto total = static_cast<std::uint16_t>(header[2] | (header[3] << 8));
        StoredConfiguration config;
        // Taking the larger with 9 still asks for the header when wTotalLength is below 9.
        config.raw = GetDescriptor(value, 0, std::max<std::uint16_t>(total, 9));
        if (config.raw.size() < 9)
            break;
        config.parsed = std::make_unique<CUSBConfiguration>(m_connection.get(), config.raw);
        m_configurations.push_back(std::move(config));
    }
}

} // namespace inkora
