/*
 * Checks the page that holds a single OthersRecord, its fields, the A-Key in decimal or hex form,
 * and its import and export. Tests write through Record() and call Show to fill the fields, or
 * type into the fields and call Collect to fill the record; check boxes and the A-Key format reach
 * the record at once. The A-Key text follows the format, so a change of format, by hand or from a
 * file, converts it. The file tests also make sure that user names, passwords and the key stay out
 * of an export.
 */
#include "servpara/OthersPageModel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "servpara/ServParaCodes.h"
#include "servpara/ServParaEncoding.h"
#include "support/TempDir.h"
#include "tests/servpara/ServParaTestSupport.h"

namespace pst {
namespace {

using Text = OthersPageModel::Text;
using Choice = OthersPageModel::Choice;
using Check = OthersPageModel::Check;
using test::ReadFile;
using test::TempDir;
using test::ThrownCode;
using test::WriteFile;

// Bytes behind the end of a text count too, so a name stored with leftovers after its terminator
// is not equal to the same name in a fresh record.
bool SameBytes(const OthersRecord& a, const OthersRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A record whose every field the page shows, as the page would collect it.
OthersRecord SampleRecord() {
    // Starts from the fresh record and not from zeros, because an unused emergency code row is
    // filled with 0xFF bytes.
    OthersRecord r = FreshOthersRecord();
    r.scpRelease0 = 1;
    r.voicePrivacy = 1;
    r.emergencyCodesEnabled = 1;
    r.usePrlFile = 1;
    PackEmergencyCode("110", std::span<uint8_t, 5>(r.emergencyCodes[0], 5));
    // Row 3 leaves rows 1 and 2 empty on purpose. A trip through the fields keeps the gap, while a
    // trip through a file closes it.
    PackEmergencyCode("*99#", std::span<uint8_t, 5>(r.emergencyCodes[3], 5));
    r.akeyFormat = 1;
    r.hdrRxDiversity = 1;
    r.cdmaRxDiversity = 1;
    std::strcpy(r.evdoUser, "evdo-user");
    std::strcpy(r.pppUser, "ppp-user");
    r.sci = 7;
    // The five characters fill the code completely and no terminator follows, so it is read back
    // with an explicit length of 5.
    std::memcpy(r.dsCode, "12*#5", 5);
    return r;
}

TEST(OthersPageModelTest, AFreshPageShowsAFreshRecord) {
    OthersPageModel page;
    EXPECT_TRUE(SameBytes(page.Record(), FreshOthersRecord()));
    for (size_t row = 0; row < OthersPageModel::kEmergencyRows; ++row)
        EXPECT_EQ(page.EmergencyRow(row), "");
    EXPECT_EQ(page.GetAKeyFormat(), AKeyFormat::kDecimal);
    EXPECT_EQ(page.GetText(Text::kSci), "0");
    EXPECT_EQ(page.GetChoice(Choice::kVoicePriv).Selection(), 0);
}

TEST(OthersPageModelTest, RecordToFieldsToRecord) {
    OthersPageModel page;
    page.Record() = SampleRecord();
    page.Show();
    EXPECT_EQ(page.EmergencyRow(0), "110");
    EXPECT_EQ(page.EmergencyRow(3), "*99#");
    EXPECT_EQ(page.GetText(Text::kDsCode), "12*#5");
    EXPECT_EQ(page.GetText(Text::kEvdoUser), "evdo-user");
    EXPECT_EQ(page.GetAKeyFormat(), AKeyFormat::kHex);
    page.Collect();
    EXPECT_TRUE(SameBytes(page.Record(), SampleRecord()));
}

TEST(OthersPageModelTest, CollectTakesTheFields) {
    OthersPageModel page;
    ASSERT_TRUE(page.Select(Choice::kVoicePriv, 1));  // "Enhance"
    // Too long a password is accepted and cut, and 127 characters of it arrive in the record. The
    // codes and numbers below are refused instead.
    ASSERT_TRUE(page.EnterText(Text::kEvdoPassword, std::string(200, 'p')));
    ASSERT_TRUE(page.EnterEmergencyRow(9, "12#"));
    EXPECT_FALSE(page.EnterEmergencyRow(8, "1234567"));
    EXPECT_FALSE(page.EnterEmergencyRow(8, "12a"));
    EXPECT_FALSE(page.EnterEmergencyRow(10, "1"));
    EXPECT_FALSE(page.EnterText(Text::kSci, "8"));
    EXPECT_FALSE(page.EnterText(Text::kDsCode, "123456"));
    page.SetChecked(Check::kEnableEcc, true);
    EXPECT_EQ(page.Record().emergencyCodesEnabled, 1);  // stored on the click
    page.Collect();
    EXPECT_EQ(page.Record().voicePrivacy, 1);
    EXPECT_EQ(std::string(page.Record().evdoPassword, 127), std::string(127, 'p'));
    // Two characters share a byte, the first in the low half: "12" becomes 0x21. The '#' is stored
    // as 0xC with 0xF as filler in the high half, which gives 0xFC.
    EXPECT_EQ(page.Record().emergencyCodes[9][0], 0x21);
    EXPECT_EQ(page.Record().emergencyCodes[9][1], 0xFC);
    // Row 8 had two refused entries, so it is still empty and Collect stores filler bytes for it.
    EXPECT_EQ(page.Record().emergencyCodes[8][0], 0xFF);
}

TEST(OthersPageModelTest, AnEmptyDsCodeKeepsTheStoredOne) {
    OthersPageModel page;
    page.Record() = SampleRecord();
    page.Show();
    ASSERT_TRUE(page.EnterText(Text::kDsCode, ""));
    page.Collect();
    EXPECT_EQ(std::string(page.Record().dsCode, 5), "12*#5");
    ASSERT_TRUE(page.EnterText(Text::kDsCode, "9"));
    page.Collect();
    // A shorter code clears the rest of the five bytes. Otherwise "9" would be stored as "92*#5",
    // with the tail of the previous code. The length 5 makes the zeros part of the comparison.
    EXPECT_EQ(std::string(page.Record().dsCode, 5), std::string("9\0\0\0\0", 5));
}

TEST(AKeyTest, DecimalAndHexFormsConvertBothWays) {
    struct Case {
        const char* decimal;
        const char* hex;
    };
    // Decimal texts have 20 digits and hex texts 16, both padded with zeros in front. The last
    // pair is the highest value that fits in 64 bits.
    const Case cases[] = {
        {"00000000000000000000", "0000000000000000"},
        {"00000000000000000255", "00000000000000ff"},
        {"12345678901234567890", "ab54a98ceb1f0ad2"},
        {"18446744073709551615", "ffffffffffffffff"},
    };
    for (const auto& c : cases) {
        OthersPageModel page;
        ASSERT_TRUE(page.EnterText(Text::kAKey, c.decimal));
        page.SetAKeyFormat(AKeyFormat::kHex);
        EXPECT_EQ(page.GetText(Text::kAKey), c.hex);
        EXPECT_EQ(page.Record().akeyFormat, 1);
        // The format changes how the key is written, not its value: AKeyValue reads the hex text
        // and must give the number the decimal text stood for.
        EXPECT_EQ(page.AKeyValue(), ParseAKeyText(c.decimal, AKeyFormat::kDecimal));
        page.SetAKeyFormat(AKeyFormat::kDecimal);
        EXPECT_EQ(page.GetText(Text::kAKey), c.decimal);
    }
}

TEST(AKeyTest, ShortTextsArePaddedAndEmptyStaysEmpty) {
    OthersPageModel page;
    page.SetAKeyFormat(AKeyFormat::kHex);
    EXPECT_EQ(page.GetText(Text::kAKey), "");
    // Two hex digits in mixed case are enough for a conversion: "fF" is 255 and is padded to 20
    // decimal digits. AKeyValue is stricter and wants the full length.
    ASSERT_TRUE(page.EnterText(Text::kAKey, "fF"));
    page.SetAKeyFormat(AKeyFormat::kDecimal);
    EXPECT_EQ(page.GetText(Text::kAKey), "00000000000000000255");
}

TEST(AKeyTest, ADecimalAboveSixtyFourBitsIsRefused) {
    // Twenty digits can exceed 64 bits, and the first key is exactly one too high. Typing checks
    // characters and length, so the size is noticed when the text is converted or its value is
    // read.
    for (const char* key : {"18446744073709551616", "99999999999999999999"}) {
        OthersPageModel page;
        ASSERT_TRUE(page.EnterText(Text::kAKey, key));
        EXPECT_EQ(ThrownCode([&] { page.SetAKeyFormat(AKeyFormat::kHex); }), kErrAKeyTooLarge)
            << key;
        // The conversion has to fail before anything is changed, so that the format and the text
        // still belong together after the exception.
        EXPECT_EQ(page.GetAKeyFormat(), AKeyFormat::kDecimal);
        EXPECT_EQ(page.GetText(Text::kAKey), key);
        EXPECT_EQ(ThrownCode([&] { page.AKeyValue(); }), kErrAKeyTooLarge) << key;
    }
}

TEST(AKeyTest, TheFormDecidesWhatCanBeEnteredAndWritten) {
    OthersPageModel page;
    EXPECT_FALSE(page.EnterText(Text::kAKey, "abc"));
    EXPECT_FALSE(page.EnterText(Text::kAKey, "123456789012345678901"));
    // A text one digit short can be typed, since a key is entered bit by bit, but AKeyValue
    // refuses to turn it into a number.
    ASSERT_TRUE(page.EnterText(Text::kAKey, "1234567890123456789"));
    EXPECT_EQ(ThrownCode([&] { page.AKeyValue(); }), kErrAKeyLength);  // 19 digits
    ASSERT_TRUE(page.EnterText(Text::kAKey, "12345678901234567890"));
    EXPECT_EQ(page.AKeyValue(), 12345678901234567890ull);

    page.SetAKeyFormat(AKeyFormat::kHex);
    EXPECT_TRUE(page.EnterText(Text::kAKey, "ABCDEF0123456789"));
    EXPECT_EQ(page.AKeyValue(), 0xABCDEF0123456789ull);
    EXPECT_FALSE(page.EnterText(Text::kAKey, "0123456789abcdef0"));
    ASSERT_TRUE(page.EnterText(Text::kAKey, "abc"));
    EXPECT_EQ(ThrownCode([&] { page.AKeyValue(); }), kErrAKeyLength);
}

TEST(OthersPageModelTest, ActionsAreEnabledByUsePrlFileBusyAndTheTerminal) {
    OthersPageModel page;
    // Without the PRL file box checked, the terminal being ready makes no difference.
    for (bool ready : {false, true}) {
        EXPECT_FALSE(page.PrlBrowseEnabled());
        EXPECT_FALSE(page.PrlActionsEnabled(ready));
    }
    EXPECT_TRUE(page.TerminalActionsEnabled(true));
    EXPECT_FALSE(page.TerminalActionsEnabled(false));
    page.SetChecked(Check::kUsePrlFile, true);
    EXPECT_EQ(page.Record().usePrlFile, 1);
    EXPECT_TRUE(page.PrlBrowseEnabled());
    EXPECT_TRUE(page.PrlActionsEnabled(true));
    EXPECT_FALSE(page.PrlActionsEnabled(false));
    page.SetBusy(true);
    // Choosing a file needs no terminal, so browsing stays possible while the page is busy; the
    // other actions do not.
    EXPECT_TRUE(page.PrlBrowseEnabled());
    EXPECT_FALSE(page.PrlActionsEnabled(true));
    EXPECT_FALSE(page.TerminalActionsEnabled(true));
}

class OthersFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("others.hcp");
};

TEST_F(OthersFileTest, RecordToFileToRecord) {
    OthersPageModel page;
    page.Record() = SampleRecord();
    page.Show();
    ASSERT_TRUE(page.ExportFile(path));
    const std::string text = ReadFile(path);
    // The file lists the codes without their row numbers, so those of rows 0 and 3 come back in
    // rows 0 and 1.
    EXPECT_NE(text.find("EMERGENCY_CODES=|110|*99#|\n"), std::string::npos);
    EXPECT_NE(text.find("DS_CODE=12*#5\n"), std::string::npos);

    OthersPageModel loaded;
    EXPECT_TRUE(loaded.ImportFile(path).refused.empty());
    OthersRecord expected = SampleRecord();
    std::memset(expected.evdoUser, 0, sizeof expected.evdoUser);  // never in a file
    std::memset(expected.pppUser, 0, sizeof expected.pppUser);
    // Resets the rows to filler before packing the codes again, otherwise "*99#" would also remain
    // in row 3 of the expected record.
    std::memset(expected.emergencyCodes, 0xFF, sizeof expected.emergencyCodes);
    PackEmergencyCode("110", std::span<uint8_t, 5>(expected.emergencyCodes[0], 5));
    PackEmergencyCode("*99#", std::span<uint8_t, 5>(expected.emergencyCodes[1], 5));
    EXPECT_TRUE(SameBytes(loaded.Record(), expected));
    EXPECT_EQ(loaded.GetAKeyFormat(), AKeyFormat::kHex);
}

TEST_F(OthersFileTest, SecretsAndNamesAreNeverWritten) {
    OthersPageModel page;
    ASSERT_TRUE(page.EnterText(Text::kEvdoUser, "EvdoUserName"));
    ASSERT_TRUE(page.EnterText(Text::kEvdoPassword, "EvdoPassWord"));
    ASSERT_TRUE(page.EnterText(Text::kPppUser, "PppUserName"));
    ASSERT_TRUE(page.EnterText(Text::kPppPassword, "PppPassWord"));
    // This decimal exceeds 64 bits, so reading its value would throw. The export still succeeds,
    // as it does not need the key.
    ASSERT_TRUE(page.EnterText(Text::kAKey, "98765432109876543210"));
    ASSERT_TRUE(page.ExportFile(path));
    const std::string text = ReadFile(path);
    for (const char* secret : {"EvdoUserName", "EvdoPassWord", "PppUserName", "PppPassWord",
                               "98765432109876543210", "55a54008ad1ba589"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    EXPECT_FALSE(page.ExportFile(""));
}

TEST_F(OthersFileTest, EmergencyCodeValues) {
    struct Case {
        std::string value;
        std::vector<std::string> rows;  // the rows expected from the first on
        bool refused;
    };
    // Codes 100 to 110 are eleven, one more than the page has rows.
    std::string eleven = "|";
    for (int i = 0; i < 11; ++i) eleven += std::to_string(100 + i) + "|";
    // Empty items are skipped and later codes move up. One bad code refuses the list with its good
    // ones, so "911" must not appear beside a refused neighbour. A value without bars is no list,
    // even if it would be a valid code.
    const Case cases[] = {
        // The file's list replaces the whole one.
        {"|110|112|", {"110", "112", "", ""}, false},
        {"|110||112|", {"110", "112", ""}, false},
        {"|", {"", "", ""}, false},
        {"|12#|", {"12#", ""}, false},
        {"", {"000", "111"}, false},  // an empty value keeps the list
        // A refused list leaves the rows as they were.
        {"|12345678901|911|", {"000", "111"}, true},
        {"|1234567|911|", {"000", "111"}, true},
        {"|12a|911|", {"000", "111"}, true},
        {"911", {"000", "111"}, true},
        {eleven, {"000", "111", "222"}, true},
    };
    for (const auto& c : cases) {
        OthersPageModel page;
        // Gives every row its own text, "000", "111" and so on, so a cleared or shifted row is
        // recognised. The digit is computed from the row number, which works for up to ten rows.
        for (size_t row = 0; row < OthersPageModel::kEmergencyRows; ++row)
            page.EnterEmergencyRow(row, std::string(3, static_cast<char>('0' + row)));
        WriteFile(path, "[SERVICE_PARA]\nEMERGENCY_CODES=" + c.value + "\n");
        ImportResult result = page.ImportFile(path);
        for (size_t row = 0; row < c.rows.size(); ++row)
            EXPECT_EQ(page.EmergencyRow(row), c.rows[row]) << c.value;
        EXPECT_EQ(result.refused.size(), c.refused ? 1u : 0u) << c.value;
    }
}

TEST_F(OthersFileTest, BadValuesAreRefusedAndMissingKeysLeaveTheFields) {
    struct Case {
        const char* content;
        const char* refused;
    };
    const Case cases[] = {
        {"[SERVICE_PARA]\nSCI=8\n", "SERVICE_PARA/SCI"},
        {"[SERVICE_PARA]\nSCP_RELEASE0=2\n", "SERVICE_PARA/SCP_RELEASE0"},
        {"[SERVICE_PARA]\nAKEY_FORMAT=2\n", "SERVICE_PARA/AKEY_FORMAT"},
        {"[SERVICE_PARA]\nCDMA_RX_CTRL=on\n", "SERVICE_PARA/CDMA_RX_CTRL"},
        {"[SERVICE_PARA]\nCDMA_RX_CTRL=2\n", "SERVICE_PARA/CDMA_RX_CTRL"},  // no entry
        {"[SERVICE_PARA]\nVOICE_PRIV=2\n", "SERVICE_PARA/VOICE_PRIV"},
        {"[SERVICE_PARA]\nDS_CODE=123456\n", "SERVICE_PARA/DS_CODE"},
        {"[SERVICE_PARA]\nDS_CODE=12a\n", "SERVICE_PARA/DS_CODE"},
    };
    for (const auto& c : cases) {
        OthersPageModel page;
        page.Record() = SampleRecord();
        // Brings the sample into the fields, which would otherwise still hold the values of a
        // fresh page.
        page.Show();
        WriteFile(path, c.content);
        ImportResult result = page.ImportFile(path);
        EXPECT_EQ(result.refused, std::vector<std::string>{c.refused}) << c.content;
        EXPECT_TRUE(SameBytes(page.Record(), SampleRecord())) << c.content;
    }
    static constexpr char kGarbage[] = "\x00\xff\xfe[SERVICE_PARA\n\x01\x02=\x03\n\xff\xff\xff";
    // The very first byte is zero, so without the explicit length the file would be written empty
    // and the test would prove nothing about garbage.
    WriteFile(path, std::string(kGarbage, sizeof kGarbage - 1));
    OthersPageModel page;
    const ImportResult result = page.ImportFile(path);
    EXPECT_TRUE(result.opened);
    EXPECT_TRUE(result.found.empty());
    EXPECT_TRUE(SameBytes(page.Record(), FreshOthersRecord()));
}

// The file names a format but no key. Importing it must convert the text already typed, as a
// switch by hand does; otherwise the decimal digits would be taken for hex.
TEST_F(OthersFileTest, AFormatChangeFromAFileRewritesTheAKey) {
    OthersPageModel page;
    ASSERT_TRUE(page.EnterText(Text::kAKey, "00000000000000000255"));
    WriteFile(path, "[SERVICE_PARA]\nAKEY_FORMAT=1\n");
    page.ImportFile(path);
    EXPECT_EQ(page.GetAKeyFormat(), AKeyFormat::kHex);
    EXPECT_EQ(page.GetText(Text::kAKey), "00000000000000ff");
    // The entry rule has to change along with the format, or the letters a to f could not be
    // typed.
    EXPECT_EQ(page.RuleOf(Text::kAKey).chars, CharSet::kHex);
}

}  // namespace
}  // namespace pst
