#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inkora {

// The ASCII messages the nozzle dialog exchanges with the printer's head-control board, as pure data: 32
// setting messages ("$P", group digit "0"-"7", letter "A"-"D", seven three-character fields, carriage
// return) carrying eight head groups' voltages, adjusts and temperatures (letter A) and the voltage curve of
// each group's ink colour (letters B to D), the 4-byte query, and the check of the 32 replies against what
// the dialog shows. No I/O, no state: any thread.

inline constexpr int kHeadGroups = 8;
inline constexpr int kGroupFields =
    7; // left/right voltage, left/right adjust, set, current, base-plate temp.
inline constexpr int kCurveValues = 84; // 4 colours x 3 messages x 7 values
inline constexpr int kSettingMessages = 32;
inline constexpr std::size_t kSettingMessageSize = 26;
inline constexpr std::size_t kReplySlotSize = 27;

// Field indexes of GroupValues; the dialog's field list and TempVol.txt use the same order.
enum GroupField {
    kLeftVoltage,
    kRightVoltage,
    kLeftAdjust,
    kRightAdjust,
    kSetTemperature,
    kCurrentTemperature,
    kBasePlateTemperature
};

using GroupValues = std::array<float, kGroupFields>;
using HeadGroupValues = std::array<GroupValues, kHeadGroups>;
// Colour index of each group: 0 C, 1 M, 2 Y, 3 K.
using GroupColours = std::array<int, kHeadGroups>;
// Entry 21 * colour + 7 * (letter - 1) + n: value n of message B, C or D (letter 1 to 3) of that colour.
using VoltageCurveTable = std::array<float, kCurveValues>;
using SettingMessage = std::array<char, kSettingMessageSize>;
using SettingMessages = std::array<SettingMessage, kSettingMessages>;

inline constexpr std::array<std::uint8_t, 4> kQueryMessage{0x24, 0x50, 0x43, 0x0D}; // "$PC\r"

// Three characters for field n of message A: "%2.1f" without its point; adjusts always carry a sign,
// the other fields are padded to three with a leading "0"; anything beyond three characters is dropped.
std::string SettingField(float value, int field);
// Whether SettingField carries value exactly, so that the board gets the number shown: a whole number of
// tenths, from -9.9 to +9.9 for the adjusts and from 0 to 99.9 for the other fields, which carry no sign.
// Anything else would reach the board cut or with its sign dropped (100 travels as "100", that is 10.0).
bool SettingFieldCarries(float value, int field);
// Three characters for a voltage curve value: "%1.2f" without its point, cut to three.
std::string CurveField(float value);

// The 32 messages in sending order (group 1 A, B, C, D, ... group 8 D). Every colour must be 0 to 3: the
// caller refuses groups without a colour first (std::invalid_argument otherwise).
SettingMessages BuildSettingMessages(const HeadGroupValues& groups, const GroupColours& colours,
                                     const VoltageCurveTable& curve);

// The 32 replies of one query, in arrival order, each cut to its slot of 27 bytes; all zero to begin with.
class ReplyTable {
public:
    void Store(int reply, const std::uint8_t* data, std::size_t length);
    const std::array<std::uint8_t, kReplySlotSize>& Slot(int reply) const { return m_slots[reply]; }

private:
    std::array<std::array<std::uint8_t, kReplySlotSize>, kSettingMessages> m_slots{};
};

using FieldTexts = std::array<std::array<std::string, kGroupFields>, kHeadGroups>;
// For each group and field: a new text, or none when the field keeps its text.
using FieldUpdates = std::array<std::array<std::optional<std::string>, kGroupFields>, kHeadGroups>;

// The texts the dialog shows after a read. The first reply of each group (slots 0, 4, ... 28) counts: its
// current and base-plate temperatures are shown in whole degrees; each other field whose text (without
// its points) does not read as the reply's integer becomes "99999999".
FieldUpdates CheckReplyTable(const ReplyTable& replies, const FieldTexts& texts);

// An integer read as atoi reads it: leading blanks, a sign, digits up to the first other character or a
// zero byte; no digits give 0. Values beyond the int range saturate.
int LeadingInteger(std::string_view text);

} // namespace inkora
