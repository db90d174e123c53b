/*
 * Simulates the head board as stored strings. Receive files each well-formed setting message in
 * slot 4 * group + letter. The query instead triggers AnswerQuery, which steps each group's
 * temperatures toward the set point read from its A message and queues 32 replies for NextReply to
 * hand out one at a time.
 */
#include "device/SimulatedHeadBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace inkora {

namespace {

constexpr std::size_t kFieldOffset = 4;
constexpr std::size_t kFieldSize = 3;
constexpr double kHeaterStep = 2.0;     // degrees per query the heads move toward their set point
constexpr double kBasePlateShare = 0.5; // the base plate follows at half the pace

std::string EmptySetting(int slot) {
    std::string m = "$P";
    m += static_cast<char>('0' + slot / 4);
    m += static_cast<char>('A' + slot % 4);
    // Seven fields of "000" until the first message for the slot arrives.
    m += std::string(21, '0');
    m += '\r';
    return m;
}

std::string Tenths(double value) {
    char buf[16];
    // 25.0 gives "250"; values are clamped to 0 to 999 tenths.
    std::snprintf(buf, sizeof buf, "%03d", std::clamp(static_cast<int>(std::lround(value * 10)), 0, 999));
    return buf;
}

double Approach(double value, double target, double step) {
    // Moves at most step toward target: 25 toward 60 by 2 gives 27, and 59 toward 60 gives 60.
    return value + std::clamp(target - value, -step, step);
}

} // namespace

CSimulatedHeadBoard::CSimulatedHeadBoard() {
    for (int slot = 0; slot < kMessages; ++slot)
        m_settings[slot] = EmptySetting(slot);
    m_current.fill(kAmbient);
    m_basePlate.fill(kAmbient);
}

void CSimulatedHeadBoard::Receive(const std::uint8_t* data, std::size_t length) {
    const std::string text(reinterpret_cast<const char*>(data), length);
    // Matched before the length check, which a 4-byte query would fail.
    if (text == "$PC\r") {
        AnswerQuery();
        return;
    }
    if (length != kMessageSize || text.compare(0, 2, "$P") != 0 || text.back() != '\r')
        return; // the board ignores what it does not understand
    const int group = text[2] - '0';
    const int letter = text[3] - 'A';
    if (group < 0 || group >= kGroups || letter < 0 || letter > 3)
        return;
    m_settings[group * 4 + letter] = text;
}

std::optional<std::vector<std::uint8_t>> CSimulatedHeadBoard::NextReply() {
    if (m_replies.empty())
        return std::nullopt;
    std::vector<std::uint8_t> reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

double CSimulatedHeadBoard::SetTemperature(int group) const {
    const std::string& a = m_settings[group * 4];
    // Field 4 starts at byte 16: "600" gives 60.0.
    const std::string field = a.substr(kFieldOffset + 4 * kFieldSize, kFieldSize);
    return std::atoi(field.c_str()) / 10.0;
}

void CSimulatedHeadBoard::AnswerQuery() {
    // Unread replies from an earlier query are dropped, so each query leaves exactly 32.
    m_replies.clear();
    for (int group = 0; group < kGroups; ++group) {
        const double target = SetTemperature(group);
        m_current[group] = Approach(m_current[group], target, kHeaterStep);
        // The step is 1.0, so the base plate lags the heads.
        m_basePlate[group] = Approach(m_basePlate[group], target, kHeaterStep * kBasePlateShare);
        for (int letter = 0; letter < 4; ++letter) {
            std::string reply = m_settings[group * 4 + letter];
            if (letter == 0) {
                reply.replace(kFieldOffset + 5 * kFieldSize, kFieldSize, Tenths(m_current[group]));
                reply.replace(kFieldOffset + 6 * kFieldSize, kFieldSize, Tenths(m_basePlate[group]));
            }
            m_replies.emplace_back(reply.begin(), reply.end());
        }
    }
}

} // namespace inkora
