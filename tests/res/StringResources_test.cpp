#include "res/StringResources.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "logging/SafeFormat.h"
#include "support/FormatConversions.h"

namespace pst {
namespace {

TEST(StringResourcesTest, TitleStringsGiveTheToolTitle) {
    EXPECT_EQ(kToolTitle, "MV215 PST Tool");
    EXPECT_EQ(StringResource(159), kToolTitle);
    EXPECT_EQ(StringResource(174), kToolTitle);
}

TEST(StringResourcesTest, EveryStringTheCodeAsksForHasAText) {
    const struct {
        const char* use;
        std::vector<uint32_t> ids;
    } uses[] = {
        {"captions and tool names", {101, 129, 131, 133, 273, 274, 283, 447, 448, 577}},
        // Last-error codes 1 to 10 (5 has none), 100 to 103 and 300 to 307.
        {"last-error messages", {134, 135, 136, 137, 139, 140, 141, 142, 143, 144, 145,
                                 146, 147, 148, 149, 150, 151, 152, 153, 154, 155}},
        // Result code n is string 175 + n: codes 0 to 9, 11 to 18, 21 and 38 to 41.
        {"result messages", {175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 186, 187,
                             188, 189, 190, 191, 192, 193, 196, 213, 214, 215, 216}},
        {"start-up", {569, 57345}},
        {"command prompts and panes",
         {156,   32750, 32751, 32772, 32773, 32774, 32775, 32776, 32792, 32793,
          57634, 57635, 57637, 57643, 57664, 57665, 57680, 57681, 59392, 59393}},
    };
    for (const auto& use : uses)
        for (const uint32_t id : use.ids)
            EXPECT_FALSE(StringResource(id).empty()) << use.use << ": " << id;
    for (const auto& entry : StringResourceTable())
        EXPECT_FALSE(entry.text.empty()) << entry.id << " is listed without a text";
}

TEST(StringResourcesTest, ResultCodesWithoutMeaningHaveNoString) {
    // The message of result code n is string 175 + n; codes 10, 19, 20 and 22 to 37 mean
    // nothing, and last-error code 5 has no message (string 138).
    for (uint32_t id : {0u, 138u, 185u, 194u, 195u, 197u, 212u, 217u, 1000u, 99999u}) {
        EXPECT_TRUE(StringResource(id).empty()) << id;
    }
    for (uint32_t n : {0u, 1u, 9u, 11u, 18u, 21u, 38u, 41u}) {
        EXPECT_FALSE(StringResource(175 + n).empty()) << n;
    }
}

TEST(StringResourcesTest, FormatsHoldOnlyTheConversionsTheirCallersFill) {
    // Strings used as formats and the arguments their callers supply; every other string is
    // shown as it stands and must hold no conversion, or it would show as "%s".
    const std::map<uint32_t, std::string> formats = {{283, "s"}};
    for (const auto& [id, text] : StringResourceTable()) {
        const auto it = formats.find(id);
        EXPECT_EQ(test::Conversions(text), it == formats.end() ? "" : it->second)
            << id << ": " << text;
    }
    for (const auto& [id, conversions] : formats) {
        ASSERT_EQ(conversions, "s");
        EXPECT_EQ(SafeFormat(StringResource(id), {"x"}).find('%'), std::string::npos) << id;
    }
}

}  // namespace
}  // namespace pst
