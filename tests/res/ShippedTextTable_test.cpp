// Checks the text table files as they ship in res/.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CoreCode/MainControl.h"
#include "download/DownloadPackets.h"
#include "logging/AppFolder.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "support/FormatConversions.h"
#include "support/TempDir.h"

namespace pst {
namespace {

// The paths lead into the source tree, so the tests read the files that ship and not an installed
// copy.
const std::string kIdFile = std::string(PST_SOURCE_DIR) + "/res/" + kTextIdFileName;
const std::string kTextFile = std::string(PST_SOURCE_DIR) + "/res/" + kTextFileName;

// The "key=value" lines after the "[MAIN]" header, in file order.
std::vector<std::pair<std::string, std::string>> MainEntries(const std::string& path) {
    // The file is parsed here independently of TextTable, so that the table's answers can be
    // compared with the raw lines. Problems are reported with EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    const std::string content = test::ReadFile(path);
    EXPECT_EQ(content.find('\r'), std::string::npos) << path << " must have LF line ends";
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(content.rfind("[MAIN]\n", 0), 0u) << path << " must start with [MAIN]";
    std::vector<std::pair<std::string, std::string>> entries;
    size_t pos = content.find('\n') + 1;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        // A last line without a line end runs to the end of the content, and the step to end + 1
        // then finishes the loop.
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(pos, end - pos);
        const size_t eq = line.find('=');
        EXPECT_NE(eq, std::string::npos) << path << ": " << line;
        // The split is at the first equals sign, so a text may contain further ones. A line
        // without any is reported and skipped.
        if (eq != std::string::npos) entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        pos = end + 1;
    }
    return entries;
}

// A key needs at least one character after its prefix, so "IDS_" alone fails, and lower case
// letters fail as well.
bool IsSymbolicKey(const std::string& key) {
    return key.rfind("IDS_", 0) == 0 && key.size() > 4 &&
           std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
           });
}

class ShippedTextTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is one instance shared by the whole process. It is released before and after
        // each test so that files and texts set by one test do not reach the next.
        TextTable::Release();
        TextTable::Instance().SetFiles(kIdFile, kTextFile);
        for (const auto& [number, key] : MainEntries(kIdFile))
            ids.emplace_back(std::stoll(number), key);
        for (const auto& [key, text] : MainEntries(kTextFile)) texts.emplace_back(key, text);
    }
    void TearDown() override { TextTable::Release(); }

    std::vector<std::pair<int64_t, std::string>> ids;
    std::vector<std::pair<std::string, std::string>> texts;
};

TEST_F(ShippedTextTableTest, IdFileIsSortedWithOneSymbolicKeyPerNumber) {
    ASSERT_FALSE(ids.empty());
    std::set<std::string> keys;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            // The strict comparison proves two things at once: the numbers are in order, and none
            // occurs twice.
            EXPECT_LT(ids[i - 1].first, ids[i].first) << "at " << ids[i].first;
        }
        EXPECT_TRUE(IsSymbolicKey(ids[i].second)) << ids[i].second;
        EXPECT_TRUE(keys.insert(ids[i].second).second) << "key used twice: " << ids[i].second;
    }
}

TEST_F(ShippedTextTableTest, EveryKeyHasExactlyOneText) {
    std::map<std::string, int> textKeys;
    // Counting the keys shows duplicates, which a plain map of the texts would hide. A key without
    // a text gets a count of 0 from the lookup below and fails there. When each key has count 1,
    // equal sizes mean that the text file holds no extra key; this relies on the keys of the id
    // file being distinct, which the test above checks.
    for (const auto& [key, text] : texts) ++textKeys[key];
    for (const auto& [number, key] : ids) EXPECT_EQ(textKeys[key], 1) << number << " " << key;
    EXPECT_EQ(textKeys.size(), ids.size()) << "the text file holds keys that no number uses";
}

TEST_F(ShippedTextTableTest, EveryNumberHasAFullText) {
    std::map<std::string, std::string> raw(texts.begin(), texts.end());
    for (const auto& [number, key] : ids) {
        std::string text;
        ASSERT_TRUE(TextTable::Instance().GetText(number, text)) << number;
        EXPECT_FALSE(text.empty()) << number;
        // Equal to the stored value without its quotes: nothing was cut at 199 characters.
        std::string stored = raw[key];
        // The quotes are removed only as a pair: a stored value of "ab" with its quotes has size
        // 4, and substr(1, 2) leaves ab. The size check keeps a single quote character from
        // counting as both ends.
        if (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"') {
            stored = stored.substr(1, stored.size() - 2);
        }
        EXPECT_EQ(text, stored) << number;
    }
}

TEST_F(ShippedTextTableTest, EveryNamedNumberIsInTheIdFileAndEveryNumberHasAName) {
    const std::map<int64_t, std::string> file(ids.begin(), ids.end());
    std::map<int64_t, std::string_view> named;
    // The names in the code and the numbers in the file are compared in both directions. This loop
    // finds names without a text, names with the wrong key and numbers named twice; the loop after
    // it finds texts without a name.
    for (const text_id::Entry& entry : text_id::kAll) {
        EXPECT_TRUE(named.emplace(entry.number, entry.key).second)
            << "named twice: " << entry.number;
        const auto it = file.find(entry.number);
        if (it == file.end()) {
            // The failure is recorded without leaving the loop, so one run lists all the missing
            // texts.
            ADD_FAILURE() << entry.key << " (" << entry.number << ") has no text in " << kIdFile;
        } else {
            EXPECT_EQ(it->second, entry.key) << entry.number;
        }
    }
    for (const auto& [number, key] : ids) {
        EXPECT_TRUE(named.count(number)) << number << " " << key << " has no name in TextIds.h";
    }
    std::string none;
    EXPECT_FALSE(TextTable::Instance().GetText(0, none)) << "0 means no error: no log line";
}

TEST_F(ShippedTextTableTest, EveryComputedCodeHasAText) {
    // These codes are calculated from what the terminal answers, so a gap would show only when
    // that answer arrives. The status loop starts one above its base and includes the unknown code
    // at its end.
    std::vector<int64_t> computed;
    // Every NV status the terminal may answer, the unknown ones too.
    for (int64_t n = kErrorNvStatusBase + 1; n <= kErrorNvStatusUnknown; ++n) computed.push_back(n);
    // Every reason a boot loader's Nak may give.
    for (uint16_t reason = 0; reason <= 20; ++reason)
        computed.push_back(dload::NakErrorCode(reason));
    for (int64_t number : computed) {
        std::string text;
        EXPECT_TRUE(TextTable::Instance().GetText(number, text) && !text.empty()) << number;
    }
}

// Each letter in the table stands for one conversion, in the order in which the arguments are
// passed: "sds" means a string, a number and a string. After changing a text or the arguments of
// its caller, the entry here has to agree with both.
TEST_F(ShippedTextTableTest, FormatsHoldOnlyTheConversionsTheirCallersFill) {
    // Texts used as formats and the arguments their callers supply; every other text holds no
    // conversion at all.
    const std::map<int64_t, std::string> formats = {
        {text_id::RESULT_CODE_FORMAT, "u"},
        {text_id::ERR_IMAGE_FILE, "s"},
        {text_id::LOG_TOOL_OPENED, "s"},
        {text_id::LOG_TOOL_CLOSED, "s"},
        {text_id::LOG_LOGGING_OFF, "s"},
        {text_id::APP_MANUAL_NOT_OPENED, "s"},
        {text_id::APP_PAGE_NOT_OPENED, "s"},
        {text_id::SERVPARA_NOT_SAVED, "s"},
        {text_id::SEQUENCE_CANCELLED_WRITES, "uuu"},
        {text_id::SEQUENCE_CANCELLED_READS, "uuu"},
        {text_id::DLOAD_TRANSFERRING, "s"},
        {text_id::DLOAD_IMAGE_MISSING, "s"},
        {text_id::DLOAD_IMAGE_DAMAGED, "ss"},
        {text_id::DLOAD_FOLDER_MISSING, "s"},
        {text_id::DLOAD_VERSIONS_DIFFER, "ssss"},
        {text_id::DLOAD_HARDWARE_DIFFERS, "ssss"},
        {text_id::DLOAD_WRONG_HARDWARE, "ss"},
        {text_id::DLOAD_VERSION_AFTER, "sss"},
        {text_id::DLOAD_IMAGE_CHANGED, "ss"},
        {text_id::DLOAD_CONFIG_PROBLEM, "ss"},
        {text_id::DLOAD_UP_TO_DATE, "ss"},
        {text_id::DLOAD_NO_IMAGES_LISTED, "sss"},
        {text_id::ASK_OVERWRITE, "s"},
        {text_id::SERVPARA_FILE_MISSING, "s"},
        {text_id::IMPORT_REFUSED, "s"},
        {text_id::LOGSET_NOT_APPLIED, "s"},
        {text_id::NAM_IMSI_INCOMPLETE, "s"},
        {text_id::WRITE_STOPPED_PART_WAY, "uu"},
        {text_id::SEQUENCE_CANCELLED_UNANSWERED, "uu"},
        {text_id::SEQUENCE_CANCELLED_READ_UNANSWERED, "u"},
        {text_id::TERMINAL_ACTION_FAILED, "s"},
        {text_id::TRANSFER_FAILED, "s"},
        {text_id::NAM_WRITE_FAILED, "s"},
        {text_id::NAM_READ_FAILED, "s"},
        {text_id::PORTSET_NOT_SAVED, "s"},
        {text_id::NAM_TAB, "s"},
        {text_id::MIP_SECRETS_AWAITED, "s"},
        {text_id::DLOAD_PACKET_NOT_TAKEN, "sds"},
        {text_id::DLOAD_PACKET_TERMINAL_GONE, "sss"},
        {text_id::DLOAD_NAK_ANSWER, "d"},
        {text_id::DLOAD_ERROR_ANSWER, "s"},
        {text_id::DLOAD_BEGIN_PACKET, "s"},
        {text_id::DLOAD_DATA_PACKET, "ds"},
        {text_id::DLOAD_END_PACKET, "s"},
        {text_id::DLOAD_BACKUP_PENDING, "ss"},
        {text_id::DLOAD_NOTE_NOT_KEPT, "s"},
    };
    for (const auto& [number, key] : ids) {
        const std::string text = TextTable::Instance().Text(number);
        const auto it = formats.find(number);
        // A number that is not listed expects an empty string, so a conversion added to a plain
        // text fails here until its entry is added.
        const std::string expected = it == formats.end() ? "" : it->second;
        EXPECT_EQ(test::Conversions(text), expected) << number << ": " << text;
        if (expected == "s") {
            // The formats with a single "s" or "u" are also run through SafeFormat. The filler
            // holds no percent sign, so one found in the result was left over from the format.
            // Formats with several arguments are checked by their letters only.
            EXPECT_EQ(SafeFormat(text, {"\x01"}).find('%'), std::string::npos) << number;
        } else if (expected == "u") {
            EXPECT_EQ(SafeFormat(text, {65535u}).find('%'), std::string::npos) << number;
        }
    }
}

}  // namespace
}  // namespace pst
