/*
 * Checks the two-step lookup of TextTable: a number leads to a key in the id file, and the key
 * leads to a text in the text file. The table is one shared object, reached through Instance() and
 * dropped by Release(), so the fixture releases it before and after each test and gives the new
 * one its two paths. The tests write these files and then look up, since the files are read at the
 * time of the lookup. Further tests cover the shipped tables as a second source and lookups from
 * several threads.
 */
#include "logging/TextTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "logging/AppFolder.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::TempDir;
using test::WriteFile;

class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Another test may have left an object with its own paths; releasing it first makes
        // Instance() start anew.
        TextTable::Release();
        TextTable::Instance().SetFiles(idPath, textPath);
    }
    void TearDown() override { TextTable::Release(); }

    TempDir dir;
    // Both paths are built from dir, so they have to be declared after it.
    std::string idPath = dir.File(kTextIdFileName);
    std::string textPath = dir.File(kTextFileName);
};

TEST_F(TextTableTest, LookupFollowsBothFiles) {
    struct Case {
        const char* name;
        const char* idFile;    // nullptr: no file
        const char* textFile;  // nullptr: no file
        int64_t number;
        bool found;
        std::string text;
    };
    // A lookup fails only at the first step, when the number leads to no key, and then the text is
    // left alone. With a key but no text it succeeds with an empty text. The numbers -1 and
    // 4294967295 share their low 32 bits, so the pair of cases shows that the full 64 bits are
    // used.
    const Case cases[] = {
        {"both present", "[MAIN]\n20002=IDS_NAME\n", "[MAIN]\nIDS_NAME=Firmware Download\n", 20002,
         true, "Firmware Download"},
        {"number missing", "[MAIN]\n20003=IDS_NAME\n", "[MAIN]\nIDS_NAME=x\n", 20002, false,
         "unchanged"},
        {"key empty", "[MAIN]\n20002=\n", "[MAIN]\n=x\n", 20002, false, "unchanged"},
        {"other section", "[OTHER]\n20002=IDS_NAME\n", "[MAIN]\nIDS_NAME=x\n", 20002, false,
         "unchanged"},
        {"no id file", nullptr, "[MAIN]\nIDS_NAME=x\n", 20002, false, "unchanged"},
        {"text missing", "[MAIN]\n20002=IDS_NAME\n", "[MAIN]\nIDS_OTHER=x\n", 20002, true, ""},
        {"no text file", "[MAIN]\n20002=IDS_NAME\n", nullptr, 20002, true, ""},
        {"text empty", "[MAIN]\n20002=IDS_NAME\n", "[MAIN]\nIDS_NAME=\n", 20002, true, ""},
        {"key case", "[main]\n20002=ids_name\n", "[MAIN]\nIDS_NAME=ok\n", 20002, true, "ok"},
        {"negative", "[MAIN]\n-1=IDS_A\n4294967295=IDS_B\n", "[MAIN]\nIDS_A=a\nIDS_B=b\n", -1, true,
         "a"},
        {"64-bit", "[MAIN]\n-1=IDS_A\n4294967295=IDS_B\n", "[MAIN]\nIDS_A=a\nIDS_B=b\n",
         4294967295LL, true, "b"},
        {"quoted", "[MAIN]\n20017=IDS_Q\n", "[MAIN]\nIDS_Q=\" leading space\"\n", 20017, true,
         " leading space"},
        {"percent kept", "[MAIN]\n311=IDS_F\n", "[MAIN]\nIDS_F=code %u\n", 311, true, "code %u"},
    };
    for (const auto& c : cases) {
        // The files of the case before are removed, so that a nullptr really means a missing file.
        std::remove(idPath.c_str());
        std::remove(textPath.c_str());
        if (c.idFile) WriteFile(idPath, c.idFile);
        if (c.textFile) WriteFile(textPath, c.textFile);
        // A marker that is in none of the files tells an untouched string from one set to empty.
        std::string text = "unchanged";
        EXPECT_EQ(TextTable::Instance().GetText(c.number, text), c.found) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// The home's tables win where they know the number (they may be translated); the shipped ones
// speak for a number only they know.
TEST_F(TextTableTest, ANumberTheHomesTablesDoNotKnowComesFromTheShippedOnes) {
    // The prefix keeps the shipped files apart from the home's, as both pairs lie in the same
    // folder.
    const std::string shippedIds = dir.File("shipped-" + std::string(kTextIdFileName));
    const std::string shippedTexts = dir.File("shipped-" + std::string(kTextFileName));
    WriteFile(idPath, "[MAIN]\n10=IDS_TEN\n11=IDS_BLANK\n");
    WriteFile(textPath, "[MAIN]\nIDS_TEN=zehn\nIDS_BLANK=\n");
    WriteFile(shippedIds, "[MAIN]\n10=IDS_TEN\n11=IDS_BLANK\n12=IDS_TWELVE\n");
    WriteFile(shippedTexts, "[MAIN]\nIDS_TEN=ten\nIDS_BLANK=eleven\nIDS_TWELVE=twelve\n");
    EXPECT_EQ(TextTable::Instance().Text(12), "") << "no shipped tables given yet";

    TextTable::Instance().SetShippedFiles(shippedIds, shippedTexts);
    EXPECT_EQ(TextTable::Instance().Text(10), "zehn");
    EXPECT_EQ(TextTable::Instance().Text(11), "") << "a text left empty on purpose stays so";
    EXPECT_EQ(TextTable::Instance().Text(12), "twelve");
    std::string text = "unchanged";
    EXPECT_FALSE(TextTable::Instance().GetText(13, text));
    EXPECT_EQ(text, "unchanged");
}

TEST_F(TextTableTest, ValuesAreCutTo199Characters) {
    // The key has 251 characters. It is cut to 199 when read from the id file, so the text is
    // found under the shortened name that the text file uses.
    const std::string longKey = "K" + std::string(250, 'k');
    WriteFile(idPath, "[MAIN]\n1=IDS_LONG\n2=" + longKey + "\n");
    WriteFile(textPath, "[MAIN]\nIDS_LONG=" + std::string(300, 't') + "\n" +
                            longKey.substr(0, 199) + "=cut key\n");
    std::string text;
    ASSERT_TRUE(TextTable::Instance().GetText(1, text));
    EXPECT_EQ(text, std::string(199, 't'));
    ASSERT_TRUE(TextTable::Instance().GetText(2, text));
    EXPECT_EQ(text, "cut key");
}

// Each file is changed in turn without a new SetFiles(), so a text or key kept from an earlier
// lookup would show.
TEST_F(TextTableTest, EveryLookupReadsTheFilesAgain) {
    WriteFile(idPath, "[MAIN]\n10000=IDS_A\n");
    WriteFile(textPath, "[MAIN]\nIDS_A=first\nIDS_B=other\n");
    EXPECT_EQ(TextTable::Instance().Text(10000), "first");
    WriteFile(textPath, "[MAIN]\nIDS_A=second\nIDS_B=other\n");
    EXPECT_EQ(TextTable::Instance().Text(10000), "second");
    WriteFile(idPath, "[MAIN]\n10000=IDS_B\n");
    EXPECT_EQ(TextTable::Instance().Text(10000), "other");
    WriteFile(idPath, "[MAIN]\n");
    EXPECT_EQ(TextTable::Instance().Text(10000), "");
}

TEST_F(TextTableTest, NothingIsFoundBeforeSetFiles) {
    WriteFile(idPath, "[MAIN]\n20002=IDS_NAME\n");
    WriteFile(textPath, "[MAIN]\nIDS_NAME=Firmware Download\n");
    // Shows that the files themselves are good, so the failure after Release() can only come from
    // the missing paths.
    ASSERT_EQ(TextTable::Instance().Text(20002), "Firmware Download");

    TextTable::Release();  // the next Instance() is a new, unloaded object
    std::string text = "unchanged";
    EXPECT_FALSE(TextTable::Instance().GetText(20002, text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(TextTable::Instance().Text(20002), "");

    TextTable::Instance().SetFiles(idPath, textPath);
    EXPECT_EQ(TextTable::Instance().Text(20002), "Firmware Download");
}

TEST_F(TextTableTest, ThreadsShareOneTableAndLookUpAtOnce) {
    WriteFile(idPath, "[MAIN]\n1=IDS_ONE\n2=IDS_TWO\n");
    WriteFile(textPath, "[MAIN]\nIDS_ONE=one\nIDS_TWO=two\n");
    // Drops the object made by the fixture, so that the threads compete for the first Instance()
    // call.
    TextTable::Release();

    constexpr int kThreads = 8;
    // Each thread writes to its own element, so these vectors need no lock.
    std::vector<TextTable*> seen(kThreads);
    std::vector<int> wrong(kThreads);
    {
        // The jthreads join when this block ends, so the results are complete before they are
        // compared.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                TextTable& table = TextTable::Instance();
                seen[t] = &table;
                // Each thread sets the same paths while others may already be looking up, so a
                // wrong text would mean that a lookup met half-set paths.
                table.SetFiles(idPath, textPath);
                for (int i = 0; i < 20; ++i) {
                    wrong[t] += table.Text(1) != "one";
                    wrong[t] += table.Text(2) != "two";
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        // The same address in each slot shows that the race for the first call created one object.
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(wrong[t], 0);
    }
}

}  // namespace
}  // namespace pst
