/*
 * Checks the rules for what may stand in an entry field. IsValidEntry judges a finished value by
 * its characters, length and numeric range, FitEntry turns an offered text into what the field
 * accepts or refuses it, and DecimalOf converts digits to a number with an upper limit.
 */
#include "servpara/EntryRule.h"

#include <gtest/gtest.h>

namespace pst {
namespace {

TEST(EntryRuleTest, FinishedValuesFollowCharactersLengthAndRange) {
    struct Case {
        const char* name;
        EntryRule rule;
        std::string text;
        bool valid;
    };
    // Many rows come in pairs around a limit, such as 2047 and 2048 for the channel. An empty
    // channel is valid although 0 is not, so emptiness is not treated as a number. The nid row
    // 000001 has the permitted value 1 and fails on its six characters, which shows that length is
    // checked apart from range.
    const Case cases[] = {
        {"channel", entry::kChannel, "", true},
        {"channel", entry::kChannel, "1", true},
        {"channel", entry::kChannel, "2047", true},
        {"channel", entry::kChannel, "0", false},
        {"channel", entry::kChannel, "2048", false},
        {"channel", entry::kChannel, "12a", false},
        {"aoc", entry::kAoc, "15", true},
        {"aoc", entry::kAoc, "16", false},
        {"sid", entry::kSid, "32767", true},
        {"sid", entry::kSid, "32768", false},
        {"nid", entry::kNid, "65535", true},
        {"nid", entry::kNid, "65536", false},
        {"nid", entry::kNid, "000001", false},
        {"mcc", entry::kImsiMcc, "460", true},
        {"mcc", entry::kImsiMcc, "4600", false},
        {"msin", entry::kImsiMsin, "0912345678", true},
        {"mdn", entry::kMdn, "*123#4567890123", true},
        {"mdn", entry::kMdn, "1234567890123456", false},
        {"mdn", entry::kMdn, "123-4", false},
        {"spi", entry::kSpi, "00aB12fF", true},
        {"spi", entry::kSpi, "00ab12ff0", false},
        {"spi", entry::kSpi, "12g", false},
        {"retry", entry::kRetryCount, "2", true},
        {"retry", entry::kRetryCount, "3", false},
        {"rra", entry::kRraTime, "63", true},
        {"rra", entry::kRraTime, "64", false},
        {"sci", entry::kSci, "7", true},
        {"sci", entry::kSci, "8", false},
        {"ds code", entry::kDsCode, "12*#5", true},
        {"ds code", entry::kDsCode, "12*#56", false},
        {"emergency", entry::kEmergencyNumber, "12#", true},
        {"emergency", entry::kEmergencyNumber, "1234567", false},
        {"akey dec", entry::kAKeyDecimal, "12345678901234567890", true},
        {"akey dec", entry::kAKeyDecimal, "1234567890123456789a", false},
        {"akey hex", entry::kAKeyHex, "0123456789abcdef", true},
        {"akey hex", entry::kAKeyHex, "0123456789abcdef0", false},
        {"nam name", entry::kNamName, "Home Net", true},
        {"nam name", entry::kNamName, std::string("a\x01", 2), false},
        {"nam name", entry::kNamName, "caf\xc3\xa9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidEntry(c.rule, c.text), c.valid) << c.name << " " << c.text;
}

// Sixteen letters are shortened to the twelve that a name can hold, but a number that is too long
// gives an empty result, since its first digits would be a different number. A character that is
// not permitted refuses the whole text and is not dropped from it.
TEST(EntryRuleTest, PlainTextIsCutNumbersAreRefused) {
    EXPECT_EQ(FitEntry(entry::kNamName, "ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKL");
    EXPECT_EQ(FitEntry(entry::kNai, std::string(600, 'n')), std::string(72, 'n'));
    EXPECT_EQ(FitEntry(entry::kSharedSecret, std::string(20, 's')), std::string(16, 's'));
    EXPECT_EQ(FitEntry(entry::kAuthText, std::string(200, 'u')), std::string(127, 'u'));
    EXPECT_FALSE(FitEntry(entry::kMdn, "1234567890123456"));
    EXPECT_FALSE(FitEntry(entry::kNamName, "bad\tname"));
}

TEST(EntryRuleTest, DecimalValueSaturates) {
    EXPECT_EQ(DecimalOf(""), 0u);
    EXPECT_EQ(DecimalOf("0042"), 42u);
    // Twenty nines do not fit into 32 bits. The result stops at the largest value, so a range
    // check still sees a number that is too big, where a wrapped one might pass.
    EXPECT_EQ(DecimalOf("99999999999999999999"), 4294967295u);
}

}  // namespace
}  // namespace pst
