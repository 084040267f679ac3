/*
 * Checks SafeFormat(), which fills a printf-like format from a list of typed arguments and copies
 * what it cannot fill as text. Tables of cases cover the supported conversions, widths and flags,
 * number ranges, and everything that must stay as it stands. The last test goes through each
 * format of up to five characters over a small alphabet and compares it with a simple model of the
 * rule.
 */
#include "logging/SafeFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pst {
namespace {

// The result is already computed when the case is built; the name tells the cases apart when one
// fails.
struct Case {
    const char* name;
    std::string got;
    std::string want;
};

void ExpectAll(std::initializer_list<Case> cases) {
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Inserted text is not scanned again, so "%d%n%s" given to %s comes out unchanged. Arguments left
// over are ignored. In "mixed", 1207 is 4*256 + 11*16 + 7, hence 4b7.
TEST(SafeFormatTest, FillsTheSupportedConversions) {
    ExpectAll({
        {"plain", SafeFormat("no conversions", {}), "no conversions"},
        {"string", SafeFormat("Tool opened: %s", {"Log Settings"}), "Tool opened: Log Settings"},
        {"std::string", SafeFormat("[%s]", {std::string("a b")}), "[a b]"},
        {"empty string", SafeFormat("[%s]", {""}), "[]"},
        {"signed", SafeFormat("%d/%i", {-42, 7}), "-42/7"},
        {"unsigned", SafeFormat("%u", {4294967295u}), "4294967295"},
        {"hex", SafeFormat("%x %X", {0xbeefu, 0xbeefu}), "beef BEEF"},
        {"zero", SafeFormat("%d %u %x", {0, 0u, 0}), "0 0 0"},
        {"mixed", SafeFormat("%s=%d (%x)", {"code", 1207, 1207}), "code=1207 (4b7)"},
        {"percent", SafeFormat("100%% done", {}), "100% done"},
        {"percent before conversion", SafeFormat("%%d %d", {5}), "%d 5"},
        {"text stays text", SafeFormat("%s", {"%d%n%s"}), "%d%n%s"},
        {"spare arguments", SafeFormat("%d", {1, 2, "x"}), "1"},
    });
}

// The sign counts towards the width: -42 with %05d gives -0042, five characters. A width never
// cuts, so 12345 with %2d stays whole.
TEST(SafeFormatTest, WidthsAndFlags) {
    ExpectAll({
        {"right", SafeFormat("[%5d]", {42}), "[   42]"},
        {"left", SafeFormat("[%-5d]", {42}), "[42   ]"},
        {"zero pad", SafeFormat("[%05d]", {42}), "[00042]"},
        {"zero pad negative", SafeFormat("[%05d]", {-42}), "[-0042]"},
        {"left wins over zero", SafeFormat("[%-05d]", {42}), "[42   ]"},
        {"zero pad hex", SafeFormat("%08x", {0x1a2b3cu}), "001a2b3c"},
        {"string width", SafeFormat("[%6s|%-6s]", {"ab", "cd"}), "[    ab|cd    ]"},
        {"no zeros for strings", SafeFormat("[%05s]", {"ab"}), "[   ab]"},
        {"width below length", SafeFormat("[%2d]", {12345}), "[12345]"},
        {"width 0", SafeFormat("[%0d]", {3}), "[3]"},
    });
    // 256 is the largest width that is filled; %257d is copied as text in a later test.
    EXPECT_EQ(SafeFormat("%256d", {1}), std::string(255, ' ') + "1");
    EXPECT_EQ(SafeFormat("%256s", {""}), std::string(256, ' '));
}

// The type of the argument decides how a negative number looks as unsigned: the int -1 gives the
// 32-bit 4294967295, while an int64 gives 16 hex digits. An unsigned argument stays unsigned even
// under %d.
TEST(SafeFormatTest, NumbersKeepTheirFullRange) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    ExpectAll({
        {"int64 min", SafeFormat("%d", {kMin}), "-9223372036854775808"},
        {"uint64 max as %d", SafeFormat("%d", {kMax}), "18446744073709551615"},
        {"uint64 max as %x", SafeFormat("%x", {kMax}), "ffffffffffffffff"},
        {"negative int as %u", SafeFormat("%u", {-1}), "4294967295"},
        {"negative int as %x", SafeFormat("%x", {-2}), "fffffffe"},
        {"negative int64 as %x", SafeFormat("%x", {-(1LL << 40)}), "ffffff0000000000"},
        {"low 16 bits", SafeFormat("code %u", {0xFFFFFFFFu & 0xFFFFu}), "code 65535"},
    });
}

// A conversion that is not supported takes no argument, so in "%ld %d" the 7 goes to %d. A
// supported one with the wrong kind of argument is copied but uses it up: "%d %s" with "x" and "y"
// gives "%d y". In "%-%d" the second percent sign starts a new conversion.
TEST(SafeFormatTest, AnythingElseIsCopiedAsText) {
    ExpectAll({
        {"%n", SafeFormat("a%nb", {1}), "a%nb"},
        {"%p", SafeFormat("%p", {1}), "%p"},
        {"%f with precision", SafeFormat("%.2f", {1}), "%.2f"},
        {"length modifier", SafeFormat("%ld %d", {7}), "%ld 7"},
        {"huge width", SafeFormat("%99999d", {1}), "%99999d"},
        {"huge width takes no argument", SafeFormat("%257d %d", {1}), "%257d 1"},
        {"overflowing width", SafeFormat("%99999999999999999999999d", {1}),
         "%99999999999999999999999d"},
        {"no argument", SafeFormat("%s", {}), "%s"},
        {"arguments run out", SafeFormat("%d %d %s", {1}), "1 %d %s"},
        {"string for %d", SafeFormat("%d", {"abc"}), "%d"},
        {"number for %s", SafeFormat("%5s", {5}), "%5s"},
        {"wrong kind uses its argument", SafeFormat("%d %s", {"x", "y"}), "%d y"},
        {"lone percent", SafeFormat("50%", {1}), "50%"},
        {"trailing flag", SafeFormat("abc%-", {1}), "abc%-"},
        {"trailing width", SafeFormat("abc%05", {1}), "abc%05"},
        {"flag then percent", SafeFormat("%-%d", {3}), "%-3"},
        {"percent only", SafeFormat("%", {}), "%"},
    });
}

// Without arguments nothing can be filled: every format comes back as it stands, with "%%"
// read as "%". Every short format over the characters that matter is tried.
TEST(SafeFormatTest, WithoutArgumentsOnlyPercentPairsChange) {
    const std::string alphabet = "%ds0-5xn";
    std::string format;
    // Copies each character and skips the second of a percent pair, reading from the left: "%%%d"
    // becomes "%%d".
    auto expected = [](const std::string& f) {
        std::string out;
        for (size_t i = 0; i < f.size(); ++i) {
            out.push_back(f[i]);
            if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '%') ++i;
        }
        return out;
    };
    size_t checked = 0;
    for (size_t length = 1; length <= 5; ++length) {
        // The digits count in base 8, one per character and the lowest first, as indexes into the
        // alphabet.
        std::vector<size_t> digits(length, 0);
        while (true) {
            format.clear();
            for (size_t d : digits) format.push_back(alphabet[d]);
            // Stops at the first mismatch, as one wrong rule could otherwise report thousands of
            // formats.
            ASSERT_EQ(SafeFormat(format, {}), expected(format)) << format;
            ++checked;
            // Adds one with carry: {7, 0} becomes {0, 1}. When the carry runs past the last digit,
            // each combination of this length has been tried.
            size_t i = 0;
            while (i < length && ++digits[i] == alphabet.size()) digits[i++] = 0;
            if (i == length) break;
        }
    }
    // The sum of 8^1 to 8^5, 37448 formats, proves that the counting loop left none out.
    EXPECT_EQ(checked, 8u + 64u + 512u + 4096u + 32768u);
}

}  // namespace
}  // namespace pst
