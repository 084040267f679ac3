/*
 * Exercises the page that edits mobile IP settings and a list of up to six profiles, without any
 * window. Text, choices and check boxes are entered into the model's fields; Add moves them into a
 * profile slot, Edit loads a slot back into the fields, and Delete closes the gap in the list.
 * Questions to the user go through IQuestion, which the tests answer with a script. The file tests
 * export the fields and import them into another model. Secrets have their own state: they may be
 * typed, forgotten after a read, or awaited after a move.
 */
#include "servpara/MipPageModel.h"

#include <gtest/gtest.h>

#include "servpara/ServParaCodes.h"
#include "support/TempDir.h"
#include "tests/servpara/ServParaTestSupport.h"

namespace pst {
namespace {

using Text = MipPageModel::Text;
using Choice = MipPageModel::Choice;
using Check = MipPageModel::Check;
using Address = MipPageModel::Address;
using AddResult = MipPageModel::AddResult;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Answers every question with `answer` and keeps what was asked.
class ScriptedQuestion : public IQuestion {
public:
    explicit ScriptedQuestion(bool answer) : m_answer(answer) {}
    bool AskYesNo(uint32_t text, uint32_t caption) override {
        // The question is recorded before the answer is given, so a test can prove that nothing
        // was asked as well as what was asked.
        asked.push_back({text, caption});
        return m_answer;
    }
    std::vector<std::pair<uint32_t, uint32_t>> asked;

private:
    bool m_answer;
};

// Gives each test a fresh page and two scripted users. Passing the one that answers no where no
// question is expected makes the check stronger: an unexpected question would turn the action down
// and the result would differ.
class MipPageTest : public ::testing::Test {
protected:
    // Enters a complete profile into the "Profile" fields.
    void EnterProfile(const std::string& nai, bool enabled, const std::string& ha = "hasecret",
                      const std::string& aaa = "aaasecret") {
        // A failed ASSERT leaves only this helper and not the test that called it.
        ASSERT_TRUE(page.EnterText(Text::kNai, nai));
        ASSERT_TRUE(page.EnterText(Text::kHaSs, ha));
        ASSERT_TRUE(page.EnterText(Text::kAaaSs, aaa));
        ASSERT_TRUE(page.EnterText(Text::kHaSpi, "00ab12"));
        ASSERT_TRUE(page.EnterText(Text::kAaaSpi, "FFFFFFFF"));
        // An address keeps its first part in the highest byte: C0, A8, 00, 01 is 192.168.0.1. The
        // value 0 is listed as 0.0.0.0.
        page.SetAddress(Address::kHome, 0xC0A80001);
        page.SetAddress(Address::kPriHa, 0x0A000001);
        page.SetAddress(Address::kSecHa, 0);
        page.SetChecked(Check::kProfileEnable, enabled);
        page.SetChecked(Check::kRevTunnel, true);
    }
    void AddProfiles(int count) {
        for (int i = 0; i < count; ++i) {
            // Profiles with an even number are enabled, so a flag that fails to move with its
            // profile shows up after a Delete.
            EnterProfile("user" + std::to_string(i) + "@net", i % 2 == 0);
            ASSERT_EQ(page.Add(yes), AddResult::kAdded);
        }
    }

    MipPageModel page;
    ScriptedQuestion yes{true};
    ScriptedQuestion no{false};
};

TEST_F(MipPageTest, AddListsTheProfileAsTexts) {
    EnterProfile("user@net", true);
    EXPECT_EQ(page.Add(yes), AddResult::kAdded);
    EXPECT_TRUE(yes.asked.empty());
    ASSERT_EQ(page.Rows().size(), 1u);
    // The columns are slot, enabled, NAI, the HA and AAA SPI, reverse tunnel, home address, and
    // the primary and secondary HA. An SPI is listed from its number and not as typed: 00ab12
    // becomes ab12 and FFFFFFFF turns to lower case.
    const MipPageModel::ListRow expected = {"0", "1",           "user@net", "ab12",   "ffffffff",
                                            "1", "192.168.0.1", "10.0.0.1", "0.0.0.0"};
    EXPECT_EQ(page.Rows()[0], expected);
    EXPECT_EQ(page.Settings().profileCount, 1);
    EXPECT_EQ(page.Settings().profileEnabled[0], 1);
    const MipProfile& p = page.Profile(0);
    EXPECT_EQ(test::Field(p.homeAddress), 0xC0A80001u);
    EXPECT_EQ(p.mnHaSpiSet, 1);
    EXPECT_EQ(test::Field(p.mnHaSpi), 0xab12u);
    // The lengths count characters without the terminating zero: user@net has 8.
    EXPECT_EQ(p.naiLength, 8);
    EXPECT_EQ(page.Secret(0).haSecretLength, 8);
    EXPECT_EQ(std::string(page.Secret(0).aaaSecret), "aaasecret");
}

TEST_F(MipPageTest, AnEmptySharedSecretAsksFirst) {
    EnterProfile("user@net", false, "hasecret", "");
    // Declining leaves both the list and the count as they were.
    EXPECT_EQ(page.Add(no), AddResult::kDeclined);
    EXPECT_EQ(
        no.asked,
        (std::vector<std::pair<uint32_t, uint32_t>>{{kTextAskEmptySecret, kCaptionInformation}}));
    EXPECT_TRUE(page.Rows().empty());
    EXPECT_EQ(page.Settings().profileCount, 0);

    // The fields survive the refusal, so the same entry can be added without typing it again.
    EXPECT_EQ(page.Add(yes), AddResult::kAdded);
    EXPECT_EQ(yes.asked.size(), 1u);
    EXPECT_EQ(page.Secret(0).aaaSecretLength, 0);
}

TEST_F(MipPageTest, BothSharedSecretsEmptyKeepTheSlotsSecrets) {
    EnterProfile("user@net", false, "hasecret", "aaasecret");
    ASSERT_EQ(page.Add(no), AddResult::kAdded);
    EXPECT_TRUE(page.SecretGiven(0));
    // A read forgets them: the terminal's secrets are not known.
    page.ForgetSecrets();
    // Once the secrets are forgotten, Edit shows both fields empty. Leaving both empty then means
    // that the slot's secrets stay as they are, so no question is needed, unlike the case where
    // only one of the two is empty.
    ASSERT_TRUE(page.SelectRow(0));
    ASSERT_TRUE(page.Edit());
    EXPECT_EQ(page.GetText(Text::kHaSs), "");
    ASSERT_TRUE(page.EnterText(Text::kNai, "other@net"));
    EXPECT_EQ(page.Add(no), AddResult::kUpdated);  // nothing asked
    EXPECT_TRUE(no.asked.empty());
    // The update does not claim to know the secrets: the slot still counts as not given.
    EXPECT_FALSE(page.SecretGiven(0));
    EXPECT_EQ(page.Rows()[0][2], "other@net");
}

TEST_F(MipPageTest, ASeventhProfileIsRefused) {
    AddProfiles(6);
    EnterProfile("seventh@net", true, "", "");
    ScriptedQuestion asked{true};
    // With all six slots taken the new entry is turned away, and the last profile is not
    // overwritten.
    EXPECT_EQ(page.Add(asked), AddResult::kFull);
    EXPECT_TRUE(asked.asked.empty());
    EXPECT_EQ(page.Settings().profileCount, 6);
    EXPECT_EQ(page.Rows().size(), 6u);
    EXPECT_EQ(page.Rows()[5][2], "user5@net");
}

TEST_F(MipPageTest, DeleteMovesTheLaterProfilesUp) {
    AddProfiles(4);  // enabled: 1, 0, 1, 0
    // Nothing is selected yet, so there is nothing to delete.
    EXPECT_FALSE(page.Delete(no));
    ASSERT_TRUE(page.SelectRow(1));
    EXPECT_TRUE(page.Delete(no));
    EXPECT_EQ(page.Settings().profileCount, 3);
    ASSERT_EQ(page.Rows().size(), 3u);
    // Removing slot 1 moves user2 and user3 up by one. Their enabled flags go with them, and the
    // slot numbers are assigned anew.
    const std::string rows[3][3] = {
        {"0", "1", "user0@net"}, {"1", "1", "user2@net"}, {"2", "0", "user3@net"}};
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(page.Rows()[r][c], rows[r][c]) << r << "," << c;
        EXPECT_EQ(page.Profile(r).index, r);
    }
    // The enabled flags, profiles and secrets are kept separately, so the vacated slot has to be
    // cleared in all three.
    EXPECT_EQ(page.Settings().profileEnabled[3], 0);
    EXPECT_EQ(page.Profile(3).naiLength, 0);
    EXPECT_EQ(page.Secret(3).haSecretLength, 0);
    // The selection is dropped, so a second Delete cannot hit the profile that has just moved into
    // the row.
    EXPECT_EQ(page.SelectedRow(), -1);
    EXPECT_FALSE(page.SelectRow(3));
}

// The terminal keeps the secrets by slot and never gives them back: a profile moved by a Delete
// would be written beside the secrets of the profile that left the slot.
TEST_F(MipPageTest, ProfilesMovedOverUnknownSecretsAwaitTheirOwn) {
    AddProfiles(4);
    page.ForgetSecrets();  // as after a read
    ASSERT_TRUE(page.SelectRow(1));
    EXPECT_FALSE(page.Delete(no));
    // The question comes before anything moves, so a no leaves the four profiles in place with no
    // slot awaiting secrets.
    EXPECT_EQ(no.asked, (std::vector<std::pair<uint32_t, uint32_t>>{
                            {kTextAskDeleteUnknownSecrets, kCaptionInformation}}));
    EXPECT_EQ(page.Settings().profileCount, 4);
    EXPECT_TRUE(page.SlotsAwaitingSecrets().empty());

    ASSERT_TRUE(page.Delete(yes));
    // Slot 2 moved to 1 and slot 3 to 2, so these two now sit beside foreign secrets. Slot 0 did
    // not move, and slot 3 is empty.
    EXPECT_EQ(page.SlotsAwaitingSecrets(), (std::vector<size_t>{1, 2}));
    // Typing both secrets of one gives it its own; an edit that keeps them empty does not.
    const struct {
        int row;
        std::string secret;
        std::vector<size_t> awaited;
    } edits[] = {{2, "", {1, 2}}, {1, "typed", {2}}};
    // The edits build on each other: row 2 saved with empty secrets still waits, then typing both
    // for row 1 leaves only slot 2 waiting.
    for (const auto& [row, secret, awaited] : edits) {
        ASSERT_TRUE(page.SelectRow(row));
        ASSERT_TRUE(page.Edit());
        ASSERT_TRUE(page.EnterText(Text::kHaSs, secret));
        ASSERT_TRUE(page.EnterText(Text::kAaaSs, secret));
        ASSERT_EQ(page.Add(no), AddResult::kUpdated);
        EXPECT_EQ(page.SlotsAwaitingSecrets(), awaited) << "secret '" << secret << "'";
    }
    // A profile added into the slot the Delete vacated awaits its secrets too.
    EnterProfile("new@net", true, "", "");
    ASSERT_EQ(page.Add(no), AddResult::kAdded);
    // The new profile lands in slot 3, where the terminal still has the secrets of the profile
    // that moved to slot 2.
    EXPECT_EQ(page.SlotsAwaitingSecrets(), (std::vector<size_t>{2, 3}));
    // A read shows the terminal's pairs again.
    page.ForgetSecrets();
    EXPECT_TRUE(page.SlotsAwaitingSecrets().empty());
}

TEST_F(MipPageTest, DeletingWhenNoSecretIsLeftBehindAsksNothing) {
    AddProfiles(3);  // every secret typed: each moves with its profile
    ASSERT_TRUE(page.SelectRow(0));
    EXPECT_TRUE(page.Delete(no));
    EXPECT_TRUE(no.asked.empty());
    EXPECT_TRUE(page.SlotsAwaitingSecrets().empty());
    // Two profiles are left and their secrets are now unknown. Unknown secrets alone raise no
    // question; it takes a profile that would move over them.
    page.ForgetSecrets();
    ASSERT_TRUE(page.SelectRow(1));  // the last: nothing moves
    EXPECT_TRUE(page.Delete(no));
    EXPECT_TRUE(no.asked.empty());
    EXPECT_TRUE(page.SlotsAwaitingSecrets().empty());
}

TEST_F(MipPageTest, EditUpdatesTheSelectedProfile) {
    // Edit needs a selected row.
    EXPECT_FALSE(page.Edit());  // no profile to edit
    AddProfiles(3);
    ASSERT_TRUE(page.SelectRow(1));
    ASSERT_TRUE(page.Edit());
    EXPECT_TRUE(page.IsEditing());
    EXPECT_EQ(page.AddButtonText(), kTextMipUpdate);
    EXPECT_EQ(page.GetText(Text::kNai), "user1@net");
    // The field is filled from the stored number, so the leading zeros typed earlier are gone.
    EXPECT_EQ(page.GetText(Text::kHaSpi), "ab12");
    EXPECT_EQ(page.GetText(Text::kHaSs), "hasecret");
    EXPECT_FALSE(page.IsChecked(Check::kProfileEnable));

    ASSERT_TRUE(page.EnterText(Text::kNai, "changed@net"));
    page.SetChecked(Check::kProfileEnable, true);
    // While editing, Add writes back into the slot being edited: the count stays at 3 and the
    // neighbouring rows keep their contents.
    EXPECT_EQ(page.Add(yes), AddResult::kUpdated);
    EXPECT_FALSE(page.IsEditing());
    EXPECT_EQ(page.AddButtonText(), kTextMipAdd);
    EXPECT_EQ(page.Settings().profileCount, 3);
    EXPECT_EQ(page.Rows()[1][1], "1");
    EXPECT_EQ(page.Rows()[1][2], "changed@net");
    EXPECT_EQ(page.Rows()[2][2], "user2@net");
}

TEST_F(MipPageTest, DecliningWhileEditingKeepsTheProfile) {
    AddProfiles(2);
    ASSERT_TRUE(page.SelectRow(0));
    ASSERT_TRUE(page.Edit());
    ASSERT_TRUE(page.EnterText(Text::kHaSs, ""));
    ASSERT_TRUE(page.EnterText(Text::kNai, "other@net"));
    // Only one secret was emptied, so the question is asked. The stored profile changes only after
    // a yes, and a no keeps the edit open.
    EXPECT_EQ(page.Add(no), AddResult::kDeclined);
    EXPECT_TRUE(page.IsEditing());
    EXPECT_EQ(page.Rows()[0][2], "user0@net");
    EXPECT_EQ(std::string(page.Secret(0).haSecret), "hasecret");
}

TEST_F(MipPageTest, DeleteWhileEditingFollowsTheEditedProfile) {
    AddProfiles(3);
    ASSERT_TRUE(page.SelectRow(2));
    ASSERT_TRUE(page.Edit());
    // Selecting another row does not change which profile is being edited.
    ASSERT_TRUE(page.SelectRow(0));
    ASSERT_TRUE(page.Delete(no));
    EXPECT_TRUE(page.IsEditing());
    // Removing slot 0 moves the edited profile from slot 2 to slot 1, and the edit has to follow
    // it, or the update would go to the wrong profile. Deleting the edited profile itself ends the
    // edit.
    EXPECT_EQ(page.EditSlot(), 1u);
    EXPECT_EQ(page.Rows()[page.EditSlot()][2], "user2@net");
    ASSERT_TRUE(page.SelectRow(1));
    ASSERT_TRUE(page.Delete(no));
    EXPECT_FALSE(page.IsEditing());
    EXPECT_EQ(page.AddButtonText(), kTextMipAdd);
}

TEST_F(MipPageTest, AnSpiThatWasNeverEnteredShowsEmpty) {
    EnterProfile("user@net", true);
    ASSERT_TRUE(page.EnterText(Text::kAaaSpi, ""));
    ASSERT_EQ(page.Add(yes), AddResult::kAdded);
    // A separate flag tells an SPI that was not entered from one with the value 0. The list shows
    // 0 for it, but Edit has to leave the field empty, or the next update would store an SPI
    // nobody entered.
    EXPECT_EQ(page.Profile(0).mnAaaSpiSet, 0);
    EXPECT_EQ(page.Rows()[0][4], "0");
    ASSERT_TRUE(page.SelectRow(0));
    ASSERT_TRUE(page.Edit());
    EXPECT_EQ(page.GetText(Text::kAaaSpi), "");
    EXPECT_EQ(page.Add(yes), AddResult::kUpdated);
    EXPECT_EQ(page.Profile(0).mnAaaSpiSet, 0);
}

TEST_F(MipPageTest, SettingsShowAndCollect) {
    MipSettings& s = page.Settings();
    s.mode = 2;
    s.retryCount = 1;
    s.rraTime = 63;
    s.retryInterval = 255;  // no entry: no selection, kept as it is
    s.mnHa = 1;
    s.qcDrs = 1;
    s.activeProfile = 5;
    s.profileCount = 9;  // beyond the slots there are
    // ShowSettings carries the settings into the fields and CollectSettings carries them back.
    // Between the two calls, changes made in the fields do not have to appear in Settings().
    page.ShowSettings();
    EXPECT_EQ(page.GetChoice(Choice::kMode).Selection(), 2);
    EXPECT_EQ(page.GetChoice(Choice::kRetryInterval).Selection(), -1);
    EXPECT_EQ(page.GetText(Text::kRraTime), "63");
    EXPECT_EQ(page.Rows().size(), 6u);
    EXPECT_EQ(page.Settings().profileCount, 9);  // kept, to be written back as it is

    ASSERT_TRUE(page.Select(Choice::kQcDrs, 0));
    ASSERT_TRUE(page.EnterText(Text::kRetryNum, "2"));
    // A refused entry leaves the earlier 2 in the field, which is what is collected below. In the
    // same way choice 6 is refused and the active profile stays 5.
    EXPECT_FALSE(page.EnterText(Text::kRetryNum, "3"));
    EXPECT_FALSE(page.Select(Choice::kActive, 6));
    page.CollectSettings();
    EXPECT_EQ(page.Settings().qcDrs, 0);
    EXPECT_EQ(page.Settings().retryCount, 2);
    // A choice without a selection has nothing to collect, so the stored 255 is kept.
    EXPECT_EQ(page.Settings().retryInterval, 255);
    EXPECT_EQ(page.Settings().activeProfile, 5);
}

class MipFileTest : public MipPageTest {
protected:
    // The folder has to be declared before the path, because members are initialised in the order
    // of declaration and the path is built from the folder.
    TempDir dir;
    std::string path = dir.File("mip.hcp");
};

TEST_F(MipFileTest, SettingsAndProfileFieldsRoundTripWithoutSecrets) {
    AddProfiles(2);
    // This profile stays in the fields and is not added. The export stores the fields and not the
    // list, so the two kinds of data can be told apart in the file.
    EnterProfile("draft@net", true, "SecretHaValue", "SecretAaaValue");
    page.Select(Choice::kMode, 1);
    page.Select(Choice::kRetryInterval, 3);
    page.Select(Choice::kMnHa, 1);
    page.Select(Choice::kActive, 4);
    page.EnterText(Text::kRraTime, "17");
    page.EnterText(Text::kRetryNum, "1");
    ASSERT_TRUE(page.ExportFile(path));

    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("SecretHaValue"), std::string::npos);
    EXPECT_EQ(text.find("SecretAaaValue"), std::string::npos);
    EXPECT_EQ(text.find("hasecret"), std::string::npos);
    // Numbers are stored in decimal: hexadecimal ab12 is 43794, and the home address C0A80001 is
    // 3232235521.
    EXPECT_NE(text.find("MIP_HA_SPI=43794\n"), std::string::npos);
    EXPECT_NE(text.find("MIP_HOME=3232235521\n"), std::string::npos);
    EXPECT_EQ(text.find("user0@net"), std::string::npos);  // the list is not stored

    MipPageModel loaded;
    ImportResult result = loaded.ImportFile(path);
    EXPECT_TRUE(result.refused.empty());
    // The choices made on the page have to be collected into its settings before the two structs
    // can be compared.
    page.CollectSettings();
    const MipSettings& a = page.Settings();
    const MipSettings& b = loaded.Settings();
    EXPECT_EQ(b.mode, a.mode);
    EXPECT_EQ(b.retryCount, a.retryCount);
    EXPECT_EQ(b.rraTime, a.rraTime);
    EXPECT_EQ(b.retryInterval, a.retryInterval);
    EXPECT_EQ(b.mnHa, a.mnHa);
    EXPECT_EQ(b.qcDrs, a.qcDrs);
    EXPECT_EQ(b.activeProfile, a.activeProfile);
    // The exporting page counts two profiles, but the file holds no list, so the loaded page
    // starts with none.
    EXPECT_EQ(b.profileCount, 0);
    for (Text t : {Text::kRetryNum, Text::kRraTime, Text::kNai})
        EXPECT_EQ(loaded.GetText(t), page.GetText(t)) << static_cast<int>(t);
    EXPECT_EQ(loaded.GetText(Text::kHaSpi), "ab12");  // the number, shown with "%x"
    EXPECT_EQ(loaded.GetText(Text::kAaaSpi), "ffffffff");
    // The secrets were left out of the file, so they have to be typed again after an import.
    EXPECT_EQ(loaded.GetText(Text::kHaSs), "");
    for (Address a : {Address::kHome, Address::kPriHa, Address::kSecHa})
        EXPECT_EQ(loaded.GetAddress(a), page.GetAddress(a));
    EXPECT_TRUE(loaded.IsChecked(Check::kProfileEnable));
    EXPECT_TRUE(loaded.IsChecked(Check::kRevTunnel));
    EXPECT_TRUE(loaded.Rows().empty());
}

TEST_F(MipFileTest, EmptySpiFieldsAreNotWritten) {
    // Without a profile in the fields the file names none of its keys.
    ASSERT_TRUE(page.ExportFile(path));
    EXPECT_EQ(ReadFile(path).find("MIP_NAI"), std::string::npos);
    // With a NAI the profile's keys are written, yet an empty SPI field has no number to store and
    // its key is left out. An import then leaves that field alone.
    ASSERT_TRUE(page.EnterText(Text::kNai, "user@net"));
    ASSERT_TRUE(page.ExportFile(path));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("MIP_HA_SPI"), std::string::npos);
    EXPECT_EQ(text.find("MIP_AAA_SPI"), std::string::npos);
    EXPECT_NE(text.find("MIP_NAI=user@net\n"), std::string::npos);
}

TEST_F(MipFileTest, MissingAndBadKeysLeaveTheirFields) {
    EnterProfile("user@net", true);
    page.EnterText(Text::kRraTime, "12");
    // Each bad key fails in its own way: a mode and an interval without such a choice, a count
    // above 2, an address that is not a number, and a NAI of 600 characters.
    WriteFile(path,
              "[SERVICE_PARA]\nMIP_HA_SPI=255\nMIP_TRY_COUNT=3\nMIP_HOME=abc\nMIP_MODE=3\n"
              "MIP_TYR_INTERVAL=5\nMIP_NAI=" +
                  std::string(600, 'n') + "\nMIP_REV_TUNNEL=\n");
    // The refused keys come back in the importer's own order, which is not the order of the lines
    // in the file.
    ImportResult result = page.ImportFile(path);
    // A choice's value without an entry and a text longer than its field are refused too.
    EXPECT_EQ(result.refused,
              (std::vector<std::string>{"SERVICE_PARA/MIP_MODE", "SERVICE_PARA/MIP_TRY_COUNT",
                                        "SERVICE_PARA/MIP_TYR_INTERVAL", "SERVICE_PARA/MIP_NAI",
                                        "SERVICE_PARA/MIP_HOME"}));
    // One refused key does not stop the others: the decimal 255 is accepted and shown as ff.
    EXPECT_EQ(page.GetText(Text::kHaSpi), "ff");
    EXPECT_EQ(page.GetText(Text::kAaaSpi), "FFFFFFFF");  // no MIP_AAA_SPI key
    EXPECT_EQ(page.GetText(Text::kNai), "user@net");
    EXPECT_EQ(page.GetText(Text::kRraTime), "12");
    EXPECT_EQ(page.GetAddress(Address::kHome), 0xC0A80001u);
    EXPECT_TRUE(page.IsChecked(Check::kRevTunnel));  // an empty value keeps
    EXPECT_TRUE(page.IsChecked(Check::kProfileEnable));
    EXPECT_EQ(page.GetChoice(Choice::kMode).Selection(), 0);

    MipPageModel untouched;
    // A file that cannot be opened is reported through its own flag, apart from the list of
    // refused keys.
    EXPECT_FALSE(untouched.ImportFile(dir.File("missing.hcp")).opened);
}

}  // namespace
}  // namespace pst
