/*
 * Builds the 32 setting messages from field values, colours and the curve table, and checks a
 * read's replies against the texts shown. Fields go into fixed 3-byte positions after a 4-byte
 * head of "$P", group digit and letter. Number text goes through to_chars, so the process locale
 * has no effect. LeadingInteger reads reply fields and shown texts the way atoi does.
 */
#include "device/PrinterMessages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace inkora {

namespace {

constexpr std::size_t kFieldOffset = 4;
// Field n occupies bytes 4 + 3n to 6 + 3n; after seven fields, byte 25 is the carriage return of a
// 26-byte message.
constexpr std::size_t kFieldSize = 3;

// printf's "%.Nf" in the "C" locale whatever the process's locale, without the decimal point.
std::string FixedWithoutPoint(double value, int decimals) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string text(buf, result.ptr);
    // 12.5 with one decimal gives "12.5", then "125".
    std::erase(text, '.');
    return text;
}

void PutField(SettingMessage& message, int n, const std::string& field) {
    // Copies exactly three characters; both field builders resize their text to three first.
    std::copy_n(field.begin(), kFieldSize, message.begin() + kFieldOffset + kFieldSize * n);
}

SettingMessage Frame(int group, int letter) {
    SettingMessage message{};
    message[0] = '$';
    message[1] = 'P';
    message[2] = static_cast<char>('0' + group);
    message[3] = static_cast<char>('A' + letter);
    message[kSettingMessageSize - 1] = '\r';
    return message;
}

} // namespace

std::string SettingField(float value, int field) {
    // A typed "-0" would otherwise become "+-0": zero travels as "+00" whatever its sign bit.
    const double v = value == 0 ? 0.0 : static_cast<double>(value);
    std::string text = FixedWithoutPoint(v, 1);
    if (field == kLeftAdjust || field == kRightAdjust) {
        // Adjusts: 1.5 travels as "+15" and -1.5 as "-15". Other fields: 5.0 gives "50", padded to
        // "050", and 100 gives "1000", cut below to "100".
        if (v >= 0)
            text.insert(0, 1, '+');
    } else if (text.size() < kFieldSize) {
        text.insert(0, 1, '0');
    }
    text.resize(kFieldSize, '0'); // "%2.1f" never gives fewer than three characters here
    return text;
}

bool SettingFieldCarries(float value, int field) {
    // Works in tenths: 99.9 gives 999 and fits, while 100 gives 1000 and does not.
    const double tenths = static_cast<double>(value) * 10;
    if (!std::isfinite(tenths))
        return false;
    const double whole = std::nearbyint(tenths);
    if (std::fabs(tenths - whole) > 1e-3) // a float of one decimal is a few millionths off
        return false;
    if (field == kLeftAdjust || field == kRightAdjust)
        return whole >= -99 && whole <= 99;
    return whole >= 0 && whole <= 999;
}

std::string CurveField(float value) {
    // 1.25 gives "125", 0.5 gives "050", and 12.34 gives "1234", cut to "123".
    std::string text = FixedWithoutPoint(static_cast<double>(value), 2);
    text.resize(kFieldSize, '0');
    return text;
}

SettingMessages BuildSettingMessages(const HeadGroupValues& groups, const GroupColours& colours,
                                     const VoltageCurveTable& curve) {
    SettingMessages messages{};
    for (int g = 0; g < kHeadGroups; ++g) {
        const int colour = colours[g];
        // Checked per group before that group's messages are built; the throw discards everything
        // built so far.
        if (colour < 0 || colour > 3)
            throw std::invalid_argument("group " + std::to_string(g + 1) + " has no ink colour");
        SettingMessage& a = messages[4 * g] = Frame(g, 0);
        for (int n = 0; n < kGroupFields; ++n)
            PutField(a, n, SettingField(groups[g][n], n));
        for (int letter = 1; letter <= 3; ++letter) {
            SettingMessage& m = messages[4 * g + letter] = Frame(g, letter);
            for (int n = 0; n < kGroupFields; ++n)
                PutField(m, n, CurveField(curve[21 * colour + 7 * (letter - 1) + n]));
        }
    }
    return messages;
}

void ReplyTable::Store(int reply, const std::uint8_t* data, std::size_t length) {
    auto& slot = m_slots[reply];
    // Zeroed first so that a short reply leaves no bytes of an earlier one.
    slot.fill(0);
    std::copy_n(data, std::min(length, kReplySlotSize), slot.begin());
}

int LeadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\0' && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

FieldUpdates CheckReplyTable(const ReplyTable& replies, const FieldTexts& texts) {
    FieldUpdates updates;
    for (int g = 0; g < kHeadGroups; ++g) {
        const auto& slot = replies.Slot(4 * g);
        for (int n = 0; n < kGroupFields; ++n) {
            const char* field = reinterpret_cast<const char*>(slot.data()) + kFieldOffset + kFieldSize * n;
            const int reply = LeadingInteger(std::string_view(field, kFieldSize));
            if (n == kCurrentTemperature || n == kBasePlateTemperature) {
                // Integer division: "253" shows as 25.
                updates[g][n] = std::to_string(reply / 10);
                continue;
            }
            std::string shown = texts[g][n];
            std::erase(shown, '.');
            // The shown "12.5" reads as 125 and matches a reply of 125; "12.50" reads as 1250 and
            // does not.
            if (LeadingInteger(shown) != reply)
                updates[g][n] = "99999999";
        }
    }
    return updates;
}

} // namespace inkora
