// Checks the text table files as they ship in res/.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CoreCode/MainControl.h"
#include "logging/AppFolder.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "support/FormatConversions.h"
#include "support/TempDir.h"

namespace pst {
namespace {

const std::string kIdFile = std::string(PST_SOURCE_DIR) + "/res/" + kTextIdFileName;
const std::string kTextFile = std::string(PST_SOURCE_DIR) + "/res/" + kTextFileName;

// The "key=value" lines after the "[MAIN]" header, in file order.
std::vector<std::pair<std::string, std::string>> MainEntries(const std::string& path) {
    const std::string content = test::ReadFile(path);
    EXPECT_EQ(content.find('\r'), std::string::npos) << path << " must have LF line ends";
    EXPECT_EQ(content.rfind("[MAIN]\n", 0), 0u) << path << " must start with [MAIN]";
    std::vector<std::pair<std::string, std::string>> entries;
    size_t pos = content.find('\n') + 1;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(pos, end - pos);
        const size_t eq = line.find('=');
        EXPECT_NE(eq, std::string::npos) << path << ": " << line;
        if (eq != std::string::npos) entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        pos = end + 1;
    }
    return entries;
}

bool IsSymbolicKey(const std::string& key) {
    return key.rfind("IDS_", 0) == 0 && key.size() > 4 &&
           std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
           });
}

class ShippedTextTableTest : public ::testing::Test {
protected:
    void SetUp() override {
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
            EXPECT_LT(ids[i - 1].first, ids[i].first) << "at " << ids[i].first;
        }
        EXPECT_TRUE(IsSymbolicKey(ids[i].second)) << ids[i].second;
        EXPECT_TRUE(keys.insert(ids[i].second).second) << "key used twice: " << ids[i].second;
    }
}

TEST_F(ShippedTextTableTest, EveryKeyHasExactlyOneText) {
    std::map<std::string, int> textKeys;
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
        if (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"') {
            stored = stored.substr(1, stored.size() - 2);
        }
        EXPECT_EQ(text, stored) << number;
    }
}

TEST_F(ShippedTextTableTest, EveryNumberTheToolUsesIsPresent) {
    std::vector<int64_t> required = {-1,    310,   311,   21000, 21020,       21021, 21023,
                                     21037, 21038, 21093, 21094, 21095,       21100, 21101,
                                     25001, 25002, 25003, 27000, 4294967295LL};
    const std::pair<int64_t, int64_t> ranges[] = {
        {1, 10},
        {100, 104},
        {300, 307},
        {1000, 1006},
        // Every NV status the terminal may answer, the unknown ones too.
        {kErrorNvStatusBase + 1, kErrorNvStatusUnknown},
        {1100, 1104},
        {1200, 1213},
        {1250, 1263},
        {10000, 10009},
        {10100, 10104},
        {20000, 20078},
        {21050, 21055},
        {21057, 21060},
        {21088, 21090},
        {21093, 21099},
        {21114, 21125},
        {22000, 22008},
        {25020, 25022},
        {26000, 26003},
        {28000, 28005},
    };
    for (const auto& [first, last] : ranges) {
        for (int64_t n = first; n <= last; ++n) required.push_back(n);
    }
    for (int64_t number : required) {
        std::string text;
        EXPECT_TRUE(TextTable::Instance().GetText(number, text) && !text.empty()) << number;
    }
    std::string none;
    EXPECT_FALSE(TextTable::Instance().GetText(0, none)) << "0 means no error: no log line";
}

TEST_F(ShippedTextTableTest, FormatsHoldOnlyTheConversionsTheirCallersFill) {
    // Texts used as formats and the arguments their callers supply; every other text holds no
    // conversion at all.
    const std::map<int64_t, std::string> formats = {
        {311, "u"},      {1206, "s"},    {10004, "s"},   {10005, "s"},   {10006, "s"},
        {10007, "s"},    {10008, "s"},   {21096, "s"},   {21098, "uuu"}, {21099, "uuu"},
        {20007, "s"},    {20031, "s"},   {20032, "ss"},  {20033, "s"},   {20034, "ssss"},
        {20035, "ssss"}, {20036, "ss"},  {20038, "sss"}, {20039, "ss"},  {20051, "ss"},
        {20053, "ss"},   {20054, "sss"}, {21089, "s"},   {21093, "s"},   {21095, "s"},
        {22008, "s"},    {21118, "s"},   {21120, "uu"},  {21057, "s"},   {21058, "s"},
        {21059, "s"},    {21060, "s"},   {26003, "s"},   {27000, "s"},   {28004, "s"},
        {20055, "sds"},  {20056, "sss"}, {20057, "d"},   {20058, "s"},   {20061, "s"},
        {20062, "ds"},   {20063, "s"},   {20071, "ss"},  {20072, "s"},
        {21122, "uu"},   {21123, "u"},
    };
    for (const auto& [number, key] : ids) {
        const std::string text = TextTable::Instance().Text(number);
        const auto it = formats.find(number);
        const std::string expected = it == formats.end() ? "" : it->second;
        EXPECT_EQ(test::Conversions(text), expected) << number << ": " << text;
        if (expected == "s") {
            EXPECT_EQ(SafeFormat(text, {"\x01"}).find('%'), std::string::npos) << number;
        } else if (expected == "u") {
            EXPECT_EQ(SafeFormat(text, {65535u}).find('%'), std::string::npos) << number;
        }
    }
}

}  // namespace
}  // namespace pst
