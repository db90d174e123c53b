/*
 * Tests for formatting printer messages and checking replies. SettingField and CurveField turn
 * numbers into three-character fields, and SettingFieldCarries says which values survive that.
 * BuildSettingMessages assembles the 32 fixed-length "$P" messages from the group values, colours
 * and voltage curve. CheckReplyTable compares stored board replies against the field texts, using
 * ReplyTable slots and LeadingInteger to read the replies. The fixtures build known inputs so that
 * each expected message or update can be traced by hand.
 */
#include "device/PrinterMessages.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <stdexcept>
#include <string>

namespace inkora {
namespace {

// Copies the message bytes into a string so that whole messages compare as text.
std::string Text(const SettingMessage& m) {
    return std::string(m.begin(), m.end());
}

struct FieldCase {
    float value;
    int field;
    const char* expected;
};

class SettingFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(SettingFieldTest, FormatsThreeCharacters) {
    EXPECT_EQ(SettingField(GetParam().value, GetParam().field), GetParam().expected);
}

// Values are scaled by ten and shown in three characters: 21.5 gives "215", 9.5 is zero-padded to
// "095", and 123.4 gives "1234" cut to "123". Adjust fields always carry a sign, so 12.5 gives
// "+125" cut to "+12", and -0.0 shows as "+00".
INSTANTIATE_TEST_SUITE_P(
    Table, SettingFieldTest,
    testing::Values(FieldCase{21.5f, kLeftVoltage, "215"}, FieldCase{9.5f, kRightVoltage, "095"},
                    FieldCase{0.0f, kSetTemperature, "000"}, FieldCase{45.0f, kSetTemperature, "450"},
                    FieldCase{100.0f, kLeftVoltage, "100"}, FieldCase{123.4f, kLeftVoltage, "123"},
                    FieldCase{-1.5f, kLeftVoltage, "-15"}, FieldCase{1.5f, kLeftAdjust, "+15"},
                    FieldCase{-1.5f, kRightAdjust, "-15"}, FieldCase{0.0f, kLeftAdjust, "+00"},
                    FieldCase{-0.0f, kLeftAdjust, "+00"}, FieldCase{12.5f, kRightAdjust, "+12"},
                    FieldCase{-0.04f, kLeftAdjust, "-00"}));

struct CarryCase {
    float value;
    int field;
    bool carried;
};

class SettingFieldCarriesTest : public testing::TestWithParam<CarryCase> {};

// Exactly what SettingField can put into three characters and the board reads back as the same number.
TEST_P(SettingFieldCarriesTest, OnlyWholeTenthsInTheFieldsRange) {
    EXPECT_EQ(SettingFieldCarries(GetParam().value, GetParam().field), GetParam().carried)
        << GetParam().value << " in field " << GetParam().field;
}

// Voltage and temperature fields take 0 to 99.9 and adjust fields take -9.9 to 9.9. 21.55 and
// -0.04 fall between tenths, and infinity and NaN are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingFieldCarriesTest,
    testing::Values(CarryCase{21.5f, kLeftVoltage, true}, CarryCase{0.0f, kSetTemperature, true},
                    CarryCase{99.9f, kRightVoltage, true}, CarryCase{0.1f, kLeftVoltage, true},
                    CarryCase{100.0f, kLeftVoltage, false}, CarryCase{99999999.0f, kLeftVoltage, false},
                    CarryCase{21.55f, kLeftVoltage, false}, CarryCase{-1.5f, kSetTemperature, false},
                    CarryCase{-0.0f, kLeftVoltage, true}, CarryCase{9.9f, kLeftAdjust, true},
                    CarryCase{-9.9f, kRightAdjust, true}, CarryCase{-0.0f, kLeftAdjust, true},
                    CarryCase{10.0f, kLeftAdjust, false}, CarryCase{-5000.0f, kRightAdjust, false},
                    CarryCase{-0.04f, kLeftAdjust, false}, CarryCase{INFINITY, kLeftVoltage, false},
                    CarryCase{NAN, kLeftAdjust, false}));

TEST(CurveField, TwoDecimalsWithoutThePointCutToThree) {
    // 0.85 prints as "0.85" and drops the point to give "085". 12.34 gives "1234", cut to "123".
    EXPECT_EQ(CurveField(0.85f), "085");
    EXPECT_EQ(CurveField(1.2f), "120");
    EXPECT_EQ(CurveField(12.34f), "123");
}

class BuildSettingMessagesTest : public testing::Test {
protected:
    BuildSettingMessagesTest() {
        // Entry i holds i, so each curve field in a message shows which entry it came from.
        std::iota(m_curve.begin(), m_curve.end(), 0.0f); // entry i holds i, so "%1.2f" shows the index
        // Group 1's fields in order: left and right voltage, left and right adjust, set
        // temperature, current temperature and base plate temperature.
        m_groups[0] = {9.5f, 21.5f, -1.5f, 0.0f, 45.0f, 25.3f, 0.0f};
    }
    HeadGroupValues m_groups{};
    // Colours cycle from 0 to 3 over the eight groups, so every colour has two groups.
    GroupColours m_colours{0, 1, 2, 3, 0, 1, 2, 3};
    VoltageCurveTable m_curve{};
};

TEST_F(BuildSettingMessagesTest, GroupOneMessageAIsTheDocumentedExample) {
    const SettingMessages messages = BuildSettingMessages(m_groups, m_colours, m_curve);
    // Message A is "$P", the group digit, the letter, seven three-character fields and a carriage
    // return, giving 4 + 21 + 1 = 26 bytes.
    EXPECT_EQ(Text(messages[0]), "$P0A095215-15+00450253000\r");
    EXPECT_EQ(messages[0].size(), 26u);
}

TEST_F(BuildSettingMessagesTest, GroupsAndLettersRunInSendingOrder) {
    const SettingMessages messages = BuildSettingMessages(m_groups, m_colours, m_curve);
    for (int k = 0; k < kSettingMessages; ++k) {
        // Message k belongs to group k / 4 and letter k % 4, so k = 31 is group 7, letter D.
        EXPECT_EQ(messages[k][2], '0' + k / 4) << k;
        EXPECT_EQ(messages[k][3], 'A' + k % 4) << k;
        EXPECT_EQ(messages[k][25], '\r') << k;
    }
    EXPECT_EQ(Text(messages[31]).substr(0, 4), "$P7D");
}

TEST_F(BuildSettingMessagesTest, ColourMTakesCurveEntries21To41) {
    const SettingMessages messages = BuildSettingMessages(m_groups, m_colours, m_curve);
    // Group 2 is colour M: B carries entries 21-27, C 28-34, D 35-41 ("%1.2f" of 21 is "21.00" -> "210").
    EXPECT_EQ(Text(messages[5]), "$P1B210220230240250260270\r");
    EXPECT_EQ(Text(messages[6]), "$P1C280290300310320330340\r");
    EXPECT_EQ(Text(messages[7]), "$P1D350360370380390400410\r");
}

TEST_F(BuildSettingMessagesTest, AGroupWithoutColourIsRefused) {
    // A colour of -1 in any single group makes the whole build throw instead of producing a
    // partial set.
    m_colours[6] = -1;
    EXPECT_THROW(BuildSettingMessages(m_groups, m_colours, m_curve), std::invalid_argument);
}

class CheckReplyTableTest : public testing::Test {
protected:
    CheckReplyTableTest() {
        // Every setting text starts as "0.0", so only the texts a test changes can disagree with a
        // zero reply.
        for (auto& group : m_texts)
            group = {"0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"};
    }
    // Stores the text's bytes in a slot as if the board had sent them.
    void Reply(int slot, const std::string& text) {
        m_replies.Store(slot, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    ReplyTable m_replies;
    FieldTexts m_texts;
};

TEST_F(CheckReplyTableTest, ComparesSettingsAndShowsTemperaturesInWholeDegrees) {
    m_texts[0] = {"21", "1.5", "1.5", "21.50", "45.0", "", ""};
    // Fields in order: left 215, right 015, left adjust +15, right adjust 215, set temperature
    // 450, current temperature 253 and base plate -07.
    Reply(0, "$P0A215015+15215450253-07\r");
    const FieldUpdates updates = CheckReplyTable(m_replies, m_texts);
    EXPECT_EQ(updates[0][kLeftVoltage], "99999999"); // "21" against 215
    EXPECT_EQ(updates[0][kRightVoltage], std::nullopt);
    EXPECT_EQ(updates[0][kLeftAdjust], std::nullopt); // "1.5" agrees with "+15"
    EXPECT_EQ(updates[0][kRightAdjust], "99999999");  // "21.50" against 215
    EXPECT_EQ(updates[0][kSetTemperature], std::nullopt);
    // 253 tenths show as 25 whole degrees.
    EXPECT_EQ(updates[0][kCurrentTemperature], "25");
    EXPECT_EQ(updates[0][kBasePlateTemperature], "0"); // -7 tenths truncate toward zero
}

TEST_F(CheckReplyTableTest, AnEmptySlotReadsAsZeroAndOnlyEveryFourthSlotCounts) {
    m_texts[1] = {"0.0", "21.5", "0", "", "abc", "30", "30"};
    for (int slot = 0; slot < kSettingMessages; ++slot)
        if (slot % 4 != 0)
            Reply(slot, "$P9A999999999999999999999\r");
    Reply(4, ""); // group 2's first reply arrived empty
    const FieldUpdates updates = CheckReplyTable(m_replies, m_texts);
    EXPECT_EQ(updates[1][kLeftVoltage], std::nullopt);
    // "21.5" disagrees with the zero that the empty reply reads as.
    EXPECT_EQ(updates[1][kRightVoltage], "99999999");
    EXPECT_EQ(updates[1][kLeftAdjust], std::nullopt);
    EXPECT_EQ(updates[1][kRightAdjust], std::nullopt); // an empty text reads as 0
    EXPECT_EQ(updates[1][kSetTemperature], std::nullopt);
    EXPECT_EQ(updates[1][kCurrentTemperature], "0");
    EXPECT_EQ(updates[1][kBasePlateTemperature], "0");
    // Every group's setting fields are checked. Slots never stored read as zero and agree with the
    // "0.0" texts, so group 2's right voltage is the only mismatch.
    for (int g = 0; g < kHeadGroups; ++g)
        for (int n = 0; n < kCurrentTemperature; ++n)
            EXPECT_EQ(updates[g][n],
                      g == 1 && n == kRightVoltage ? std::optional<std::string>("99999999") : std::nullopt)
                << g << " " << n;
}

TEST(ReplyTable, KeepsAtMostTwentySevenBytesAndClearsTheRest) {
    ReplyTable table;
    const std::string longReply(40, '7');
    table.Store(3, reinterpret_cast<const std::uint8_t*>(longReply.data()), longReply.size());
    // A 40-byte reply is cut to 27 bytes, indexes 0 to 26.
    EXPECT_EQ(table.Slot(3)[26], '7');
    table.Store(3, reinterpret_cast<const std::uint8_t*>("$P"), 2);
    EXPECT_EQ(table.Slot(3)[1], 'P');
    // A shorter second reply clears what the first one left behind, from its own end onward.
    EXPECT_EQ(table.Slot(3)[2], 0);
}

TEST(LeadingInteger, ReadsAsAtoiDoes) {
    EXPECT_EQ(LeadingInteger("  -12x"), -12);
    EXPECT_EQ(LeadingInteger("+15"), 15);
    // The embedded NUL ends the number after "2", as it would end a C string.
    EXPECT_EQ(LeadingInteger(std::string_view("2\0"
                                              "5",
                                              3)),
              2);
    EXPECT_EQ(LeadingInteger("x1"), 0);
    // Values beyond the int range saturate at 2147483647.
    EXPECT_EQ(LeadingInteger("99999999999999"), 2147483647);
    EXPECT_EQ(LeadingInteger("1000000000"), 1000000000);
}

} // namespace
} // namespace inkora
