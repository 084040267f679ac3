/*
 * Checks the conversions between readable text and the packed forms of subscriber identity,
 * directory numbers, emergency codes and dotted addresses. Most are tested in both directions,
 * with tables of worked values and, for the identity, random round trips. The digit 0 needs care:
 * it counts as ten in the identity and directory number codes, but packs as nibble 0 in emergency
 * codes.
 */
#include "servpara/ServParaEncoding.h"

#include <gtest/gtest.h>

#include <random>

namespace pst {
namespace {

TEST(DigitValueTest, CountsZeroAsTen) {
    struct Case {
        const char* digits;
        uint32_t value;
    };
    // Each digit keeps its decimal weight with 0 taken as 10: "091" is 10*100 + 9*10 + 1 = 1091,
    // and "000" is 1000 + 100 + 10 = 1110.
    const Case cases[] = {{"", 0}, {"1", 1}, {"0", 10}, {"091", 1091}, {"000", 1110}, {"460", 470}};
    for (const auto& c : cases) EXPECT_EQ(DigitValue(c.digits), c.value) << c.digits;
}

TEST(ImsiTest, EncodesAndDecodesTheWorkedExamples) {
    struct Case {
        const char* mcc;
        const char* mnc;
        const char* msin;
        uint16_t mccField;
        uint8_t mncField;
        uint32_t min1;
        uint16_t min2;
    };
    // A group is stored as its digit value less the value of all ones: "460" gives 470 - 111 = 359
    // and "03" gives 103 - 11 = 92. In the first MSIN, "091" becomes min2 as 1091 - 111 = 980. The
    // rest, "234", "5" and "678", forms min1 as (123 << 14) | (5 << 10) | 567 = 2020919.
    const Case cases[] = {
        {"460", "03", "0912345678", 359, 92, 2020919, 980},
        {"000", "00", "0000000000", 999, 99, 16378855, 999},
        {"111", "11", "1111110111", 0, 0, 0 | (10 << 10), 0},
    };
    for (const auto& c : cases) {
        auto code = EncodeImsi(c.mcc, c.mnc, c.msin);
        ASSERT_TRUE(code) << c.msin;
        EXPECT_EQ(code->mcc, c.mccField) << c.msin;
        EXPECT_EQ(code->mnc, c.mncField) << c.msin;
        EXPECT_EQ(code->min1, c.min1) << c.msin;
        EXPECT_EQ(code->min2, c.min2) << c.msin;
        ImsiText text = DecodeImsi(*code);
        EXPECT_EQ(text.mcc, c.mcc);
        EXPECT_EQ(text.mnc, c.mnc);
        EXPECT_EQ(text.msin, c.msin);
    }
}

// The seventh ones place shows '0' because the single digit in the middle of min1 is stored
// without an offset, and 0 decodes like 10. Encoding this text again therefore gives 10 << 10 in
// min1 and not zero.
TEST(ImsiTest, AllZeroFieldsDecodeAsOnes) {
    ImsiText text = DecodeImsi(ImsiCode{});
    EXPECT_EQ(text.mcc, "111");
    EXPECT_EQ(text.mnc, "11");
    EXPECT_EQ(text.msin, "1111110111");
}

TEST(ImsiTest, EveryCompleteDigitGroupSurvivesTheRoundTrip) {
    // The fixed seed makes a failing group repeatable.
    std::mt19937 random(215);
    std::uniform_int_distribution<int> digit(0, 9);
    auto digits = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + digit(random));
        return s;
    };
    for (int i = 0; i < 2000; ++i) {
        std::string mcc = digits(3), mnc = digits(2), msin = digits(10);
        auto code = EncodeImsi(mcc, mnc, msin);
        ASSERT_TRUE(code);
        // The limits are the field widths: 10 bits for the MCC, 7 for the MNC, 10 + 4 + 10 = 24
        // for min1 and 10 for min2. The largest values, 999 and 99, fit.
        EXPECT_LT(code->mcc, 1024);
        EXPECT_LT(code->mnc, 128);
        EXPECT_LT(code->min1, 1u << 24);
        EXPECT_LT(code->min2, 1024);
        ImsiText text = DecodeImsi(*code);
        ASSERT_EQ(text.mcc + text.mnc + text.msin, mcc + mnc + msin);
    }
}

TEST(ImsiTest, IncompleteOrNonDigitGroupsAreNotEncoded) {
    // Each row spoils a single group, by a missing digit, an extra digit or a character that is
    // not a digit.
    const char* cases[][3] = {{"46", "03", "0912345678"},  {"460", "3", "0912345678"},
                              {"460", "03", "091234567"},  {"460", "03", "09123456789"},
                              {"4a0", "03", "0912345678"}, {"460", "03", "09123 5678"}};
    for (const auto& c : cases) EXPECT_FALSE(EncodeImsi(c[0], c[1], c[2])) << c[0] << c[1] << c[2];
}

TEST(DirNumberTest, EncodesDigitCodes) {
    struct Case {
        const char* text;
        uint8_t count;
        std::array<uint8_t, 15> digits;
    };
    // '0' is coded 10, '*' 11 and '#' 12. Another character is coded 0 but still takes a place and
    // counts, as in "1-2". Input past fifteen characters is cut off, and unused places stay 0.
    const Case cases[] = {
        {"13800138000", 11, {1, 3, 8, 10, 10, 1, 3, 8, 10, 10, 10}},
        {"*12#", 4, {11, 1, 2, 12}},
        {"1-2", 3, {1, 0, 2}},
        {"1234567890123456789", 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        DirNumber number = EncodeDirNumber(c.text);
        EXPECT_EQ(number.count, c.count) << c.text;
        EXPECT_EQ(number.digits, c.digits) << c.text;
    }
}

TEST(DirNumberTest, DecodesUpToTheCountOrABadCode) {
    struct Case {
        uint8_t count;
        std::array<uint8_t, 15> digits;
        const char* text;
    };
    // A count of 20 is limited to the fifteen places of the array. Codes 0 and 13 stand for no
    // character and end the text, so the digits after them are lost.
    const Case cases[] = {
        {11, {1, 3, 8, 10, 10, 1, 3, 8, 10, 10, 10}, "13800138000"},
        {20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3}, "1234567890*#123"},
        {5, {1, 2, 0, 4, 5}, "12"},
        {5, {1, 2, 13, 4, 5}, "12"},
        {2, {1, 2, 3}, "12"},
        {0, {1, 2, 3}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeDirNumber(c.count, c.digits), c.text) << c.text;
}

TEST(EmergencyCodeTest, PacksTwoDigitsAByteLowHalfFirst) {
    using Bytes = std::array<uint8_t, 5>;
    struct Case {
        const char* text;
        Bytes bytes;
    };
    // The first character goes into the low half: "112" gives 0x11, then 0xF2 with F as filler.
    // '*' is B and '#' is C. A character that cannot be coded becomes F and keeps its place, so
    // "1a2" gives 0xF1, 0xF2.
    const Case cases[] = {
        {"112", {0x11, 0xF2, 0xFF, 0xFF, 0xFF}},        {"*99#", {0x9B, 0xC9, 0xFF, 0xFF, 0xFF}},
        {"0123456789", {0x10, 0x32, 0x54, 0x76, 0x98}}, {"1a2", {0xF1, 0xF2, 0xFF, 0xFF, 0xFF}},
        {"", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        // Starting from zeros shows that the 0xFF filling is written by the function itself.
        Bytes bytes{};
        EXPECT_TRUE(PackEmergencyCode(c.text, bytes)) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

// Five bytes hold ten characters. Longer text is refused before anything is written, so the
// caller's old code survives.
TEST(EmergencyCodeTest, ElevenCharactersLeaveTheBytesAsTheyWere) {
    std::array<uint8_t, 5> bytes = {1, 2, 3, 4, 5};
    EXPECT_FALSE(PackEmergencyCode("12345678901", bytes));
    EXPECT_EQ(bytes, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
}

TEST(EmergencyCodeTest, UnpacksNibblesUntilAnEndMark) {
    using Bytes = std::array<uint8_t, 5>;
    struct Case {
        Bytes bytes;
        const char* text;
    };
    // The low half is read first: 0xE1 yields 1, then E is passed over and reading goes on with
    // the 2 of the next byte.
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ""},     {{0x11, 0xF2, 0xFF, 0xFF, 0xFF}, "112"},
        {{0x9B, 0xC9, 0xFF, 0xFF, 0xFF}, "*99#"}, {{0x10, 0x32, 0x54, 0x76, 0x98}, "0123456789"},
        {{0xA1, 0xFF, 0xFF, 0xFF, 0xFF}, "10"},  // nibble 10 is '0' too
        {{0xE1, 0xF2, 0xFF, 0xFF, 0xFF}, "12"},  // nibble 14 is skipped
        {{0xD1, 0x22, 0xFF, 0xFF, 0xFF}, "1"},   // nibble 13 ends the text
    };
    for (const auto& c : cases) EXPECT_EQ(UnpackEmergencyCode(c.bytes), c.text) << c.text;
}

TEST(DottedAddressTest, FirstPartIsTheMostSignificantByte) {
    EXPECT_EQ(FormatDottedAddress(0xC0A80001), "192.168.0.1");
    EXPECT_EQ(FormatDottedAddress(0), "0.0.0.0");
    EXPECT_EQ(ParseDottedAddress("192.168.0.1"), 0xC0A80001u);
    EXPECT_EQ(ParseDottedAddress("255.255.255.255"), 0xFFFFFFFFu);
    // Exactly four parts are required, with no empty part, outer space or trailing dot. "0001" is
    // refused even though its value would fit a byte.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.", "1.2.3.4.5", "256.0.0.1", "a.b.c.d", "1..2.3",
                            "1.2.3.0001", " 1.2.3.4"}) {
        EXPECT_FALSE(ParseDottedAddress(bad)) << bad;
    }
}

}  // namespace
}  // namespace pst
