/*
 * Writes small parameter files into a temporary folder, loads each with a fresh ParamFileCheck and
 * compares three results: the keys found, the problems reported and the text that Without leaves.
 * One table row supplies both the file and its expected results, so a change to the checker's
 * rules shows up as a changed row.
 */
#include "servpara/ParamFileCheck.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace pst {
namespace {

TEST(ParamFileCheckTest, NamesWhatThePagesWouldPassOver) {
    struct Case {
        std::string content;
        std::vector<std::string> keys;
        std::vector<std::string> problems;
        std::string without;  // the file without the problems and the key NAM_0/X
    };
    // Names come back in upper case, and a repeated key is listed once though Without drops both
    // its lines. Of a repeated section the first block stays.
    const Case cases[] = {
        {"\xEF\xBB\xBF[SERVICE_PARA]\nCURR_NAM=1\n",
         {"SERVICE_PARA/CURR_NAM"},
         {},
         "[SERVICE_PARA]\nCURR_NAM=1\n"},
        {"[nam_0]\naoc=1\n; AOC=2\nX=3\n",
         {"NAM_0/AOC", "NAM_0/X"},
         {},
         "[nam_0]\naoc=1\n; AOC=2\n"},
        {"[NAM_0]\nAOC=1\nAoc = 2\nPREF_MODE=9\n",
         {"NAM_0/AOC", "NAM_0/PREF_MODE"},
         {"NAM_0/AOC is given twice (lines 2 and 3)"},
         "[NAM_0]\nPREF_MODE=9\n"},
        {"[NAM_0]\nAOC=1\n[NAM_1]\nAOC=2\n[ NAM_0 ]\nAOC=3\n",
         {"NAM_0/AOC", "NAM_1/AOC"},
         {"section NAM_0 is given twice (lines 1 and 5)"},
         "[NAM_0]\nAOC=1\n[NAM_1]\nAOC=2\n"},
        {std::string("[NAM_0]\nNAM_NAME=ab\0cd\nAOC=1\r\n", 30),
         {"NAM_0/NAM_NAME", "NAM_0/AOC"},
         {"NAM_0/NAM_NAME holds a NUL (line 2)"},
         "[NAM_0]\nAOC=1\r\n"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        test::WriteFile(dir.File("f.hcp"), c.content);
        ParamFileCheck check;
        ASSERT_TRUE(check.Load(dir.File("f.hcp")));
        EXPECT_EQ(check.Keys(), c.keys);
        EXPECT_EQ(check.Problems(), c.problems);
        EXPECT_EQ(check.Without({"NAM_0/X"}), c.without);
    }
    // A file that cannot be opened makes Load return false.
    EXPECT_FALSE(ParamFileCheck().Load(dir.File("missing.hcp")));
}

}  // namespace
}  // namespace pst
