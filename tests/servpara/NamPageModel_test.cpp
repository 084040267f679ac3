/*
 * Checks one NAM page's fields and the two-page model around them by pushing a known record
 * through them and comparing bytes afterwards. In NamFields, Show fills the texts, choices and
 * cells from a record and Collect writes them back, so many tests edit a field between the two.
 * NamPageModel adds two records with a page for each, the current NAM number, and import and
 * export through an hcp file. The file tests write or export a file, import it into a new model,
 * and then look at the records and at which keys the ImportResult lists as found or refused.
 */
#include "servpara/NamPageModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "servpara/ServParaEncoding.h"
#include "support/TempDir.h"
#include "tests/servpara/ServParaTestSupport.h"

namespace pst {
namespace {

using Text = NamFields::Text;
using Choice = NamFields::Choice;
using Check = NamFields::Check;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Compares the raw bytes, so entries the page never shows count as well. A Collect or import that
// touches something it should leave alone fails here even if every visible text is right.
bool SameBytes(const NamRecord& a, const NamRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Fills both entries of the MIN1 and MIN2 arrays with the same code, because Collect writes a
// newly typed MSIN to both. The texts must be ones EncodeImsi accepts, as value() throws when
// there is no result.
void StoreImsi(NamRecord& r, const char* mcc, const char* mnc, const char* msin, bool trueImsi) {
    ImsiCode code = EncodeImsi(mcc, mnc, msin).value();
    if (trueImsi) {
        r.trueImsiMcc = code.mcc;
        r.trueImsi1112 = code.mnc;
        r.trueMin1[0] = r.trueMin1[1] = code.min1;
        r.trueMin2[0] = r.trueMin2[1] = code.min2;
    } else {
        r.imsiMcc = code.mcc;
        r.imsi1112 = code.mnc;
        r.min1[0] = r.min1[1] = code.min1;
        r.min2[0] = r.min2[1] = code.min2;
    }
}

// A record every field of which the page shows, with values it can show exactly.
NamRecord SampleRecord() {
    // Value initialisation zeroes whatever is not set below, which the byte comparisons depend on.
    NamRecord r{};
    StoreImsi(r, "460", "03", "0912345678", false);
    StoreImsi(r, "310", "26", "5551234567", true);
    r.primaryChannelA = 283;
    r.primaryChannelB = 384;
    r.secondaryChannelA = 691;
    r.secondaryChannelB = 777;
    r.preferredMode = 22;
    // Entry 1 is filled and entry 0 stays 0: Collect does not write entry 0 of this array or of
    // the registration arrays, so a value there could not survive a trip into a zeroed record.
    r.accessOverloadClass[1] = 7;
    // The twelve characters fill the name without a terminator. Code that reads this name back
    // must pass the length 12 instead of relying on a closing zero.
    std::memcpy(r.namName, "HomeNetwork1", 12);
    DirNumber mdn = EncodeDirNumber("13800138000");
    r.dirNumberCount = mdn.count;
    std::copy(mdn.digits.begin(), mdn.digits.end(), r.dirNumberDigits);
    r.homeSidRegistration[1] = 1;
    r.foreignNidRegistration[1] = 1;
    // NID 65535 is also what a cleared pair holds, so pair 0, which gets {0, 65535}, looks exactly
    // like a deleted one. Pair 19 reaches SID 19000, still below the limit of 32767.
    for (size_t i = 0; i < NamRecord::kSidNidPairs; ++i)
        r.homeSidNid[i] = {static_cast<uint16_t>(i * 1000), 65535};
    // Puts the highest accepted SID next to the lowest NID, and gives one pair a NID that differs
    // from the cleared value. The list tests use it to see whether an import really reset pair 3.
    r.homeSidNid[3] = {32767, 0};
    r.evrcEnabled = 1;
    r.homePageServiceOption = 32768;
    r.homeOrigServiceOption = 3;
    r.roamOrigServiceOption = 1;
    return r;
}

TEST(NamFieldsTest, AFreshPageShowsTheAllZeroRecord) {
    NamFields page;
    // A stored zero does not read as zeros: in the MCC and MNC, code 0 stands for the digit 1, so
    // a zeroed record shows "111" and "11".
    EXPECT_EQ(page.GetText(Text::kImsiMcc), "111");
    EXPECT_EQ(page.GetText(Text::kImsiMnc), "11");
    // MIN1 0 holds digit code 0 in the seventh place, which no digit encodes.
    EXPECT_EQ(page.GetText(Text::kImsiMsin), "");
    // RawValue still tells what is stored when the text is empty because the number cannot be
    // decoded.
    EXPECT_EQ(page.RawValue(Text::kImsiMsin), "0x0/0x0");
    EXPECT_EQ(page.GetText(Text::kTimsiMsin), "");
    // Channel 0 is shown as an empty text, in line with the import, which refuses 0 as a channel.
    for (Text channel : {Text::kPriChA, Text::kPriChB, Text::kSecChA, Text::kSecChB})
        EXPECT_EQ(page.GetText(channel), "");
    EXPECT_EQ(page.GetText(Text::kAoc), "0");
    EXPECT_EQ(page.GetText(Text::kNamName), "");
    EXPECT_EQ(page.GetText(Text::kMdn), "");
    EXPECT_EQ(page.GetChoice(Choice::kPrefMode).Selection(), -1);  // 0 has no entry
    EXPECT_EQ(page.GetChoice(Choice::kHomePage).Selection(), 0);   // "Wild"
    EXPECT_EQ(page.GetChoice(Choice::kHomeOrig).Selection(), -1);
    EXPECT_EQ(page.Cell(19, NamFields::kNidColumn), "0");
}

// The copy from the IMSI group to the IMSI_T group runs in one direction and happens on entry,
// without a Collect in between.
TEST(NamFieldsTest, TypingIntoTheImsiGroupCopiesIntoImsiT) {
    NamFields page;
    ASSERT_TRUE(page.EnterText(Text::kImsiMcc, "460"));
    ASSERT_TRUE(page.EnterText(Text::kImsiMnc, "03"));
    ASSERT_TRUE(page.EnterText(Text::kImsiMsin, "0912345678"));
    EXPECT_EQ(page.GetText(Text::kTimsiMcc), "460");
    EXPECT_EQ(page.GetText(Text::kTimsiMnc), "03");
    EXPECT_EQ(page.GetText(Text::kTimsiMsin), "0912345678");

    // Makes the two MCCs differ, so the checks below can tell a copy from a value that was already
    // there.
    ASSERT_TRUE(page.EnterText(Text::kTimsiMcc, "310"));
    EXPECT_EQ(page.GetText(Text::kImsiMcc), "460");

    // A refused text must not trigger the copy either. If it did, IMSI_T would fall back from
    // "310" to "460" although nothing was entered.
    EXPECT_FALSE(page.EnterText(Text::kImsiMcc, "46a"));
    EXPECT_EQ(page.GetText(Text::kImsiMcc), "460");
    EXPECT_EQ(page.GetText(Text::kTimsiMcc), "310");
}

TEST(NamFieldsTest, RefusedEntriesLeaveTheFieldAsItWas) {
    NamFields page;
    ASSERT_TRUE(page.EnterText(Text::kPriChA, "2047"));
    EXPECT_FALSE(page.EnterText(Text::kPriChA, "2048"));
    EXPECT_FALSE(page.EnterText(Text::kAoc, "16"));
    EXPECT_FALSE(page.EnterText(Text::kMdn, "12-3"));
    // A name that is too long is accepted and cut to twelve characters when typed, unlike the
    // numbers around it, which are refused. The import is stricter and refuses such a name.
    EXPECT_TRUE(page.EnterText(Text::kNamName, "A very long NAM name"));
    EXPECT_EQ(page.GetText(Text::kPriChA), "2047");
    EXPECT_EQ(page.GetText(Text::kAoc), "0");
    EXPECT_EQ(page.GetText(Text::kNamName), "A very long ");

    struct Cell {
        size_t column;
        const char* text;
        bool accepted;
    };
    // The cases pair each column's highest value with the next one up. An empty text is accepted
    // because a cell may be blank while it is being edited; Collect decides later what that means.
    const Cell cells[] = {
        {NamFields::kSidColumn, "32767", true}, {NamFields::kSidColumn, "32768", false},
        {NamFields::kNidColumn, "65535", true}, {NamFields::kNidColumn, "65536", false},
        {NamFields::kSidColumn, "", true},      {NamFields::kNidColumn, "12a", false}};
    for (const auto& c : cells) {
        // The cases share row 0 of one page, so the text before an entry is what an earlier case
        // left: "32768" is refused and the cell must still show "32767".
        std::string before = page.Cell(0, c.column);
        EXPECT_EQ(page.EnterCell(0, c.column, c.text), c.accepted) << c.text;
        EXPECT_EQ(page.Cell(0, c.column), c.accepted ? c.text : before) << c.text;
    }
    // Rows end at 19 and columns at 1. A position outside the table returns false, where a wrong
    // tab number in SelectTab throws.
    EXPECT_FALSE(page.EnterCell(20, 0, "1"));
    EXPECT_FALSE(page.EnterCell(0, 2, "1"));
}

TEST(NamFieldsTest, RecordToFieldsToRecordKeepsEveryByte) {
    const NamRecord sample = SampleRecord();
    NamFields page;
    page.Show(sample);
    EXPECT_EQ(page.GetText(Text::kImsiMsin), "0912345678");
    EXPECT_EQ(page.GetText(Text::kTimsiMcc), "310");
    EXPECT_EQ(page.GetText(Text::kNamName), "HomeNetwork1");
    EXPECT_EQ(page.GetText(Text::kMdn), "13800138000");
    EXPECT_EQ(page.GetChoice(Choice::kPrefMode).Selection(), 2);
    // Starts from zeros and not from a copy of the sample, so the nonzero bytes can have come from
    // nowhere but the page's fields.
    NamRecord collected{};
    page.Collect(collected);
    EXPECT_TRUE(SameBytes(collected, sample));
}

TEST(NamFieldsTest, CollectLeavesWhatThePageDoesNotShow) {
    NamRecord read = SampleRecord();
    read.accessOverloadClass[0] = 9;
    read.homeSidRegistration[0] = 1;
    read.foreignSidRegistration[0] = 1;
    read.foreignNidRegistration[0] = 0;
    // The page shows the MSIN of entry 1, so this odd value in entry 0 is invisible. Collecting an
    // untouched page must not level the two entries, which the first comparison checks.
    read.min1[0] = 12345;  // entry 1 differs until a new MSIN is collected
    NamFields page;
    page.Show(read);
    NamRecord written = read;
    page.Collect(written);
    EXPECT_TRUE(SameBytes(written, read));
    // Now the text has changed, so Collect encodes it and writes both entries, which makes them
    // equal again. The MCC next to it was not edited and keeps its code.
    ASSERT_TRUE(page.EnterText(Text::kImsiMsin, "0912345679"));
    page.Collect(written);
    EXPECT_EQ(written.accessOverloadClass[0], 9);
    EXPECT_EQ(written.homeSidRegistration[0], 1);
    EXPECT_EQ(written.foreignSidRegistration[0], 1);
    EXPECT_EQ(test::Field(written.min1[0]), test::Field(written.min1[1]));
    EXPECT_EQ(test::Field(written.imsiMcc), test::Field(read.imsiMcc));
}

// An incomplete or empty text is allowed in the field but is no value to store, so Collect skips
// it and the record keeps the old one. The NID cell is the exception: blanking it clears the pair.
TEST(NamFieldsTest, CollectLeavesIncompleteOrEmptyFieldsAlone) {
    NamRecord record = SampleRecord();
    NamFields page;
    page.Show(record);
    ASSERT_TRUE(page.EnterText(Text::kImsiMcc, "46"));  // also the IMSI_T MCC
    ASSERT_TRUE(page.EnterText(Text::kNamName, ""));
    ASSERT_TRUE(page.EnterText(Text::kMdn, ""));
    ASSERT_TRUE(page.EnterText(Text::kPriChA, ""));
    ASSERT_TRUE(page.EnterCell(5, NamFields::kNidColumn, ""));
    NamRecord collected = record;
    page.Collect(collected);
    EXPECT_EQ(test::Field(collected.imsiMcc), test::Field(record.imsiMcc));
    EXPECT_EQ(test::Field(collected.trueImsiMcc), test::Field(record.trueImsiMcc));
    EXPECT_EQ(std::string(collected.namName, 12), "HomeNetwork1");
    EXPECT_EQ(collected.dirNumberCount, 11);
    EXPECT_EQ(test::Field(collected.primaryChannelA), 283);  // empty keeps
    // Pair 5 held {5000, 65535}. With its NID cell empty the pair is no longer complete, so
    // Collect drops the SID too and stores the cleared pair {0, 65535}.
    EXPECT_EQ(test::Field(collected.homeSidNid[5].sid), 0);
    EXPECT_EQ(test::Field(collected.homeSidNid[5].nid), 65535);

    // Shows two records in turn on one page to see that the second replaces the cells of the
    // first: pair 5 changes from SID 5000 to "0".
    NamFields shown;
    shown.Show(record);
    shown.Show(collected);
    EXPECT_EQ(shown.Cell(5, NamFields::kSidColumn), "0");
    EXPECT_EQ(shown.Cell(5, NamFields::kNidColumn), "65535");
    EXPECT_EQ(shown.GetText(Text::kPriChA), "283");
}

TEST(NamFieldsTest, ChoicesShowAndStoreTheirValues) {
    struct Case {
        uint16_t prefMode;
        int prefSelection;
        uint16_t prefStored;
        uint16_t origOption;
        int origSelection;
    };
    // Mode 22 is the third list entry, so it shows selection 2 and is stored as 22 again. Mode 7
    // has no entry: the selection is -1, and Collect must leave the 7 instead of writing a
    // default.
    const Case cases[] = {
        {9, 0, 9, 1, 0},       {10, 1, 10, 3, 1}, {22, 2, 22, 32768, 2},
        {0, -1, 0, 65535, -1},  // values without an entry are kept as they were
        {7, -1, 7, 7, -1},
    };
    for (const auto& c : cases) {
        NamRecord record{};
        record.preferredMode = c.prefMode;
        record.homeOrigServiceOption = c.origOption;
        record.roamOrigServiceOption = c.origOption;
        NamFields page;
        page.Show(record);
        EXPECT_EQ(page.GetChoice(Choice::kPrefMode).Selection(), c.prefSelection) << c.prefMode;
        EXPECT_EQ(page.GetChoice(Choice::kHomeOrig).Selection(), c.origSelection) << c.origOption;
        // Collects into the record that was shown. This matters for the values without an entry,
        // since they are kept in the record and cannot be rebuilt from a selection of -1.
        page.Collect(record);
        EXPECT_EQ(test::Field(record.preferredMode), c.prefStored) << c.prefMode;
        EXPECT_EQ(test::Field(record.homeOrigServiceOption), c.origOption);
        EXPECT_EQ(test::Field(record.roamOrigServiceOption), c.origOption);
    }
}

TEST(NamPageModelTest, TabChangesKeepWhatWasTyped) {
    NamPageModel set;
    ASSERT_TRUE(set.Page(0).EnterText(Text::kImsiMcc, "460"));
    ASSERT_TRUE(set.Page(0).EnterText(Text::kPriChA, "283"));
    // Leaving a tab collects its page into its record. That is why Record(0) holds channel 283
    // below although the test never calls Collect.
    set.SelectTab(1);
    ASSERT_TRUE(set.Page(1).EnterText(Text::kNamName, "second"));
    set.SelectTab(0);
    EXPECT_EQ(set.SelectedTab(), 0u);
    EXPECT_EQ(set.Page(0).GetText(Text::kImsiMcc), "460");
    EXPECT_EQ(set.Page(0).GetText(Text::kPriChA), "283");
    EXPECT_EQ(test::Field(set.Record(0).primaryChannelA), 283);
    EXPECT_EQ(std::string(set.Record(1).namName), "second");
    set.SelectTab(1);
    EXPECT_EQ(set.Page(1).GetText(Text::kNamName), "second");
    EXPECT_THROW(set.SelectTab(2), std::out_of_range);
}

TEST(NamPageModelTest, CurrentNamFollowsTheChoice) {
    NamPageModel set;
    EXPECT_EQ(set.CurNam().Selection(), 0);
    EXPECT_TRUE(set.SelectCurNam(1));
    EXPECT_EQ(set.CurrentNam(), 1);
    EXPECT_FALSE(set.SelectCurNam(2));
    // SelectCurNam takes list positions and refuses 2, while SetCurrentNam takes a number as it
    // comes. After 5 the list has no selection, but CurrentNam still returns 5.
    set.SetCurrentNam(5);  // from a terminal: shown without a selection, kept as it is
    EXPECT_EQ(set.CurNam().Selection(), -1);
    EXPECT_EQ(set.CurrentNam(), 5);
}

class NamFileTest : public ::testing::Test {
protected:
    // Returns the key names of one section in file order, each followed by a space, so that one
    // string comparison finds a missing, extra or misplaced key. A line starting with '[' ends the
    // section unless it names it again.
    std::string Keys(const std::string& section) {
        std::istringstream in(ReadFile(path));
        std::string line, keys;
        bool inSection = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[')
                inSection = line == "[" + section + "]";
            else if (inSection && line.find('=') != std::string::npos)
                keys += line.substr(0, line.find('=')) + " ";
        }
        return keys;
    }
    // Must stay above path: members are initialised in the order of their declaration, and path is
    // built from dir.
    TempDir dir;
    std::string path = dir.File("nam.hcp");
};

TEST_F(NamFileTest, ExportWritesEveryKeyInOrder) {
    NamPageModel set;
    ASSERT_TRUE(set.ExportFile(path));
    const std::string order =
        "IMSI_MCC IMSI_MNC IMSI_MSIN TIMSI_MCC TIMSI_MNC TIMSI_MSIN PRI_CH_A PRI_CH_B SEC_CH_A "
        "SEC_CH_B PREF_MODE AOC NAM_NAME DIREC_NUMBER HOME_SID FOREIGN_SID FOREIGN_NID HOME_PAGE "
        "HOME_ORIG ROAM_ORIG ENABLE_EVRC HOME_SID_NID_LIST ";
    EXPECT_EQ(Keys("SERVICE_PARA"), "CURR_NAM ");
    EXPECT_EQ(Keys("NAM_0"), order);
    EXPECT_EQ(Keys("NAM_1"), order);
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("PRI_CH_A=\n"), std::string::npos);
    // A value without an entry (mode 0 of a fresh record) is written empty: it loads nothing.
    EXPECT_NE(text.find("PREF_MODE=\n"), std::string::npos);
    // A fresh record has NID 0 in its pairs, not the 65535 of a cleared pair, and the export
    // writes what is there.
    EXPECT_NE(text.find("HOME_SID_NID_LIST=|0|0|0|0|"), std::string::npos);
}

TEST_F(NamFileTest, RecordToFileToRecordPerNam) {
    NamPageModel set;
    set.Record(0) = SampleRecord();
    NamRecord second = SampleRecord();
    // Leading zeros in all three parts would be lost if a value went through the file as a plain
    // number without padding.
    StoreImsi(second, "001", "01", "0000000001", false);
    second.homeSidNid[0] = {4, 65535};
    set.Record(1) = second;
    set.SetCurrentNam(1);
    // The records were set directly, past the pages. ShowSet brings them into the fields, whose
    // texts are compared with those of the loaded model at the end.
    set.ShowSet();
    ASSERT_TRUE(set.ExportFile(path));
    // Identifies the list of NAM_1, as the one of NAM_0 begins with "|0|65535|". The file carries
    // SID and NID in turn, divided by bars.
    EXPECT_NE(ReadFile(path).find("HOME_SID_NID_LIST=|4|65535|1000|65535|"), std::string::npos);

    NamPageModel loaded;
    loaded.ImportFile(path);
    EXPECT_EQ(loaded.CurrentNam(), 1);
    EXPECT_TRUE(SameBytes(loaded.Record(0), SampleRecord()));
    EXPECT_TRUE(SameBytes(loaded.Record(1), second));
    for (size_t t = 0; t < static_cast<size_t>(Text::kCount); ++t)
        EXPECT_EQ(loaded.Page(1).GetText(Text(t)), set.Page(1).GetText(Text(t))) << t;
}

TEST_F(NamFileTest, EmptyChannelsKeepWhatTheRecordHolds) {
    NamPageModel set;
    ASSERT_TRUE(set.ExportFile(path));
    EXPECT_NE(ReadFile(path).find("PRI_CH_A=\n"), std::string::npos);
    NamPageModel loaded;
    loaded.ImportFile(path);
    EXPECT_EQ(test::Field(loaded.Record(0).primaryChannelA), 0);
    EXPECT_EQ(test::Field(loaded.Record(1).secondaryChannelB), 0);
    EXPECT_EQ(loaded.Page(0).GetText(Text::kPriChB), "");
    EXPECT_EQ(loaded.Page(0).RawValue(Text::kPriChB), "0");
}

TEST_F(NamFileTest, EmptyValuesKeepTheirFields) {
    NamRecord before = SampleRecord();
    WriteFile(path,
              "[NAM_0]\nIMSI_MCC=\nIMSI_MNC=\nIMSI_MSIN=\nPRI_CH_A=\nPREF_MODE=\nAOC=\nNAM_NAME=\n"
              "DIREC_NUMBER=\nHOME_SID=\nHOME_ORIG=\nHOME_SID_NID_LIST=\n");
    NamPageModel set;
    set.Record(0) = before;
    ImportResult result = set.ImportFile(path);
    EXPECT_TRUE(result.opened);
    EXPECT_TRUE(result.refused.empty());
    // A key counts as found even if its value is empty and loads nothing, so all eleven keys are
    // listed while none is refused.
    EXPECT_EQ(result.found.size(), 11u);
    EXPECT_TRUE(SameBytes(set.Record(0), before));
}

TEST_F(NamFileTest, BadValuesAreRefusedAndLeaveTheirFields) {
    struct Case {
        const char* content;
        const char* refused;
    };
    // These strings must outlive the table below, which keeps bare pointers into them from
    // c_str().
    const std::string longValue(600, '7');
    const std::string longName = "[NAM_0]\nNAM_NAME=" + std::string(600, 'N') + "\n";
    const std::string longMsin = "[NAM_0]\nIMSI_MSIN=" + longValue + "\n";
    // A value must be a number in range and also have a list entry where the field is a choice.
    // HOME_PAGE=65536 shows why the range comes first: cut to sixteen bits it would be 0, which
    // has an entry.
    const Case cases[] = {
        {"[NAM_0]\nPRI_CH_A=abc\n", "NAM_0/PRI_CH_A"},
        {"[NAM_0]\nPRI_CH_A=0\n", "NAM_0/PRI_CH_A"},
        {"[NAM_0]\nSEC_CH_B=2048\n", "NAM_0/SEC_CH_B"},
        {"[NAM_0]\nPREF_MODE=9x\n", "NAM_0/PREF_MODE"},
        {"[NAM_0]\nPREF_MODE=5\n", "NAM_0/PREF_MODE"},  // values without a list entry
        {"[NAM_0]\nHOME_PAGE=2\n", "NAM_0/HOME_PAGE"},
        {"[NAM_0]\nHOME_ORIG=0\n", "NAM_0/HOME_ORIG"},
        {"[NAM_0]\nROAM_ORIG=65535\n", "NAM_0/ROAM_ORIG"},
        {"[NAM_0]\nIMSI_MCC=46\n", "NAM_0/IMSI_MCC"},  // an incomplete IMSI
        {"[NAM_0]\nTIMSI_MSIN=12345\n", "NAM_0/TIMSI_MSIN"},
        {longName.c_str(), "NAM_0/NAM_NAME"},  // never cut
        {"[NAM_0]\nNAM_NAME=ThirteenChars\n", "NAM_0/NAM_NAME"},
        {"[NAM_0]\nAOC=16\n", "NAM_0/AOC"},
        {"[NAM_0]\nHOME_SID=2\n", "NAM_0/HOME_SID"},
        {"[NAM_0]\nHOME_PAGE=65536\n", "NAM_0/HOME_PAGE"},
        {"[NAM_0]\nDIREC_NUMBER=1380013800012345\n", "NAM_0/DIREC_NUMBER"},
        {"[NAM_0]\nIMSI_MCC=4x0\n", "NAM_0/IMSI_MCC"},
        {longMsin.c_str(), "NAM_0/IMSI_MSIN"},
        {"[NAM_0]\nNAM_NAME=bad\x01name\n", "NAM_0/NAM_NAME"},
        {"[SERVICE_PARA]\nCURR_NAM=2\n", "SERVICE_PARA/CURR_NAM"},
        {"[SERVICE_PARA]\nCURR_NAM=-1\n", "SERVICE_PARA/CURR_NAM"},
    };
    for (const auto& c : cases) {
        WriteFile(path, c.content);
        NamPageModel set;
        set.Record(0) = SampleRecord();
        // NAM 1 is set beforehand so that a refused CURR_NAM falling back to 0 would be noticed.
        set.SetCurrentNam(1);
        ImportResult result = set.ImportFile(path);
        EXPECT_EQ(result.refused, std::vector<std::string>{c.refused}) << c.content;
        EXPECT_TRUE(SameBytes(set.Record(0), SampleRecord())) << c.content;
        EXPECT_EQ(set.CurrentNam(), 1) << c.content;
    }
}

TEST_F(NamFileTest, SidNidListValues) {
    struct Case {
        std::string value;
        std::vector<SidNidPair> first;  // the pairs expected from the first on
        bool refused;
    };
    // Builds 25 pairs, "|1|101|2|102|" and so on, more than the 20 rows of the page. Such a list
    // is refused as a whole and not cut to what fits.
    std::string many = "|";
    for (int i = 1; i <= 25; ++i) many += std::to_string(i) + "|" + std::to_string(i + 100) + "|";
    // Items are taken two at a time. "||7|8|" gives an empty SID with NID 7, then SID 8 without a
    // NID; both pairs are incomplete and skipped, so nothing remains. In "|1|2|3||5|6|" the middle
    // pair is skipped and {5, 6} moves up to row 1.
    const Case cases[] = {
        // The list is replaced: the pairs after the file's are cleared as Delete clears them.
        {"|4|65535|", {{4, 65535}, {0, 65535}, {0, 65535}, {0, 65535}}, false},
        {"|1|2|3||5|6|", {{1, 2}, {5, 6}, {0, 65535}}, false},
        {"|1|2|3|", {{1, 2}, {0, 65535}}, false},
        {"||7|8|", {{0, 65535}}, false},
        {"|", {{0, 65535}, {0, 65535}, {0, 65535}, {0, 65535}}, false},
        // A refused list leaves the record's as it was.
        {"no list", {{0, 65535}, {1000, 65535}, {2000, 65535}, {32767, 0}}, true},
        {"|40000|1|5|6|", {{0, 65535}, {1000, 65535}}, true},
        {"|1|70000|", {{0, 65535}, {1000, 65535}}, true},
        {"|a|1|", {{0, 65535}, {1000, 65535}}, true},
        {many, {{0, 65535}, {1000, 65535}}, true},
    };
    for (const auto& c : cases) {
        ImportResult result;
        WriteFile(path, "[NAM_0]\nHOME_SID_NID_LIST=" + c.value + "\n");
        NamPageModel set;
        set.Record(0) = SampleRecord();
        result = set.ImportFile(path);
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(test::Field(set.Record(0).homeSidNid[i].sid), test::Field(c.first[i].sid))
                << c.value << " pair " << i;
            EXPECT_EQ(test::Field(set.Record(0).homeSidNid[i].nid), test::Field(c.first[i].nid))
                << c.value << " pair " << i;
        }
        EXPECT_EQ(result.refused.size(), c.refused ? 1u : 0u) << c.value;
    }
    // An empty value keeps the list.
    NamPageModel set;
    // Differs from the "|" case above: a single bar is a list without pairs and clears the rows,
    // while no text at all means there is nothing to load.
    set.Record(0) = SampleRecord();
    WriteFile(path, "[NAM_0]\nHOME_SID_NID_LIST=\n");
    set.ImportFile(path);
    EXPECT_TRUE(SameBytes(set.Record(0), SampleRecord()));
}

TEST_F(NamFileTest, MissingOrUnreadableFilesChangeNothing) {
    static constexpr char kGarbage[] = "\x7f\x45\x4c\x46\x00\x01[NAM_0\xff\n\x00\x00=\x01\n[]\n=\n";
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    // Subtracting 1 leaves out the terminator of the literal.
    const std::string garbage(kGarbage, sizeof kGarbage - 1);
    // The last case has a known key under an unknown section, which must not count as found. An
    // empty file still reports opened; a missing one does not.
    const std::string cases[] = {"", garbage, "[SOMETHING_ELSE]\nIMSI_MCC=460\n"};
    for (const auto& content : cases) {
        WriteFile(path, content);
        NamPageModel set;
        set.Record(1) = SampleRecord();
        ImportResult result = set.ImportFile(path);
        EXPECT_TRUE(result.opened);
        EXPECT_TRUE(result.refused.empty());
        EXPECT_TRUE(result.found.empty());  // nothing of the page
        EXPECT_TRUE(SameBytes(set.Record(0), NamRecord{}));
        EXPECT_TRUE(SameBytes(set.Record(1), SampleRecord()));
    }
    NamPageModel set;
    EXPECT_FALSE(set.ImportFile(dir.File("missing.hcp")).opened);
}

}  // namespace
}  // namespace pst
