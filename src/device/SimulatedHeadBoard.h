#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace inkora {

// The head-control board of the simulated printer: what it does with the bytes written to its main OUT
// endpoint. It keeps the last of each of the 32 setting messages ("$P", group digit, letter A-D, seven
// three-character fields, carriage return) and answers the 4-byte query "$PC\r" with 32 replies in setting
// order: each echoes the stored message, and a group's first reply carries its current head and base-plate
// temperatures (tenths, three digits), which move toward the group's set temperature with every query.
// Not thread-safe: the simulator backend serialises access.
class CSimulatedHeadBoard {
public:
    static constexpr int kGroups = 8;
    static constexpr int kMessages = 32;
    static constexpr std::size_t kMessageSize = 26;
    static constexpr double kAmbient = 25.0;

    CSimulatedHeadBoard();

    void Receive(const std::uint8_t* data, std::size_t length);
    std::optional<std::vector<std::uint8_t>> NextReply();
    bool HasReply() const { return !m_replies.empty(); }

    // The stored setting message of a slot (4 * group + letter), as received.
    const std::string& Setting(int slot) const { return m_settings[slot]; }
    double CurrentTemperature(int group) const { return m_current[group]; }

private:
    void AnswerQuery();
    double SetTemperature(int group) const;

    std::array<std::string, kMessages> m_settings;
    std::array<double, kGroups> m_current{};
    std::array<double, kGroups> m_basePlate{};
    std::deque<std::vector<std::uint8_t>> m_replies;
};

} // namespace inkora
