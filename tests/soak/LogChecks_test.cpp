// The soak's checks of the tool's files: the shape of the logs and the secrets they must not
// hold, run on logs the logger itself wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "logging/Logger.h"
#include "soak/LogShape.h"
#include "soak/SecretScan.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using soak::SecretScan;

// Points the one shared Logger at a log folder inside the test's own temporary directory. A test
// writes its records first, then calls Logs, which releases the logger, and from there on works
// only with the returned texts.
class LogChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFile(dir.File("ToolCfg.ini"),
                        "[LOGGERS]\nLOG_DIR=" + dir.File("log") + "\nRACE_LOG_FILTER=3\n");
        ASSERT_TRUE(Logger::Instance().Init(dir.File("ToolCfg.ini")));
    }
    void TearDown() override { Logger::Release(); }

    // The logs written so far: the operation log's text and the trace log's.
    std::pair<std::string, std::string> Logs() {
        Logger::Release();
        std::string opr, trace;
        // Whatever does not start with "Opr" counts as trace text. The iterator promises no order,
        // so the texts of several files of one kind could be joined in any sequence.
        for (const auto& f : std::filesystem::directory_iterator(dir.File("log"))) {
            const std::string name = f.path().filename().string();
            (name.starts_with("Opr") ? opr : trace) += test::ReadFile(f.path());
        }
        return {opr, trace};
    }

    test::TempDir dir;
};

// The filler runs through the digits 0 to 6, so it cannot spell one of the secrets by chance.
// Bytes given for offset 22 are copied without a size check: the packet needs at least 22 plus
// their count, so seven bytes need a size of 29 or more.
std::vector<uint8_t> Packet(size_t size, std::span<const uint8_t> at22 = {}) {
    std::vector<uint8_t> p(size);
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(0x30 + i % 7);
    if (!at22.empty()) std::copy(at22.begin(), at22.end(), p.begin() + 22);
    return p;
}

TEST_F(LogChecksTest, SecretsAreFoundInEveryFormTheyCanTake) {
    const uint64_t akey = 0x3C5A96E1B2D40F87ull;
    const uint8_t password[] = {'P', 'w', '-', '4', '4', '1', '7'};
    const uint8_t akeyBigEndian[] = {0x3C, 0x5A, 0x96, 0xE1, 0xB2, 0xD4, 0x0F, 0x87};
    // Framing sends 0x7E as 0x7D followed by 0x7E xor 0x20, which is 0x5E. The scan is given only
    // the plain text and has to find this form as well.
    const uint8_t stuffed[] = {'S', 0x7D, 0x5E, 'c', 'r', 't'};  // "S~crt" in a frame
    // The password's bytes run across the end of the first dump line.
    ASSERT_TRUE(Logger::Instance().TraceReceive(Packet(40, password)));
    ASSERT_TRUE(Logger::Instance().TraceSend(Packet(31, akeyBigEndian)));
    ASSERT_TRUE(Logger::Instance().TraceSend(Packet(30, stuffed)));
    ASSERT_TRUE(Logger::Instance().LogText("A-KEY 4348954286291685255 written, SPC 739184."));
    const auto [opr, trace] = Logs();

    SecretScan scan;
    scan.Add(soak::TextSecret("password", "Pw-4417"));
    scan.Add(soak::AKeySecret("A-KEY", akey));
    scan.Add(soak::TextSecret("SPC", "739184"));
    scan.Add(soak::TextSecret("stuffed", "S~crt"));
    // A multiset, because the number of hits matters: the A-KEY must turn up twice, once as bytes
    // in a dump and once as a decimal number in the operation log.
    std::multiset<std::string> found;
    for (const auto& hit : scan.ScanText(trace + opr, "logs")) found.insert(hit.secret);
    EXPECT_EQ(found, (std::multiset<std::string>{"password", "A-KEY", "A-KEY", "SPC", "stuffed"}));
}

TEST_F(LogChecksTest, MaskedBytesAndLongerNumbersAreNoSecret) {
    const uint8_t password[] = {'P', 'w', '-', '4', '4', '1', '7'};
    // Offset and length: bytes 22 to 28, exactly where Packet puts the seven password bytes.
    const SecretRange masked[] = {{22, 7}};
    ASSERT_TRUE(Logger::Instance().TraceSend(Packet(40, password), masked));
    // Two near misses: the SPC digits inside a longer number, and a text that differs from the
    // password in its last character only.
    ASSERT_TRUE(Logger::Instance().LogText("Tick:1739184022 Pw-4416"));
    const auto [opr, trace] = Logs();
    SecretScan scan;
    scan.Add(soak::TextSecret("password", "Pw-4417"));
    scan.Add(soak::TextSecret("SPC", "739184"));
    EXPECT_TRUE(scan.ScanText(trace + opr, "logs").empty());
}

TEST_F(LogChecksTest, WholeLogsHaveTheirShape) {
    // The sizes lie on both sides of 8 and of 24, with 48 as twice 24, so that short, full and
    // continued dump lines all pass the shape check.
    for (size_t size : {1, 8, 9, 23, 24, 25, 48, 300})
        ASSERT_TRUE(Logger::Instance().TraceSend(Packet(size)));
    const SecretRange masked[] = {{0, 2}};
    ASSERT_TRUE(Logger::Instance().TraceReceive(Packet(30), masked));
    ASSERT_TRUE(Logger::Instance().LogText("one"));
    ASSERT_TRUE(Logger::Instance().LogText("two [with brackets]"));
    const auto [opr, trace] = Logs();
    // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
    // the problems found.
    EXPECT_EQ(soak::OperationLogProblems(opr), std::vector<std::string>{});
    EXPECT_EQ(soak::TraceLogProblems(trace), std::vector<std::string>{});
}

TEST_F(LogChecksTest, BrokenLinesAreFound) {
    ASSERT_TRUE(Logger::Instance().TraceSend(Packet(30)));
    // The 48-byte packet has to be logged last, since one case below cuts the final CR LF from the
    // trace to remove the empty line after a full dump line.
    ASSERT_TRUE(Logger::Instance().TraceSend(Packet(48)));
    ASSERT_TRUE(Logger::Instance().LogText("first line"));
    ASSERT_TRUE(Logger::Instance().LogText("second line"));
    const auto [opr, trace] = Logs();
    // Searching from 1 steps over a header at the very start of the text.
    const size_t secondHeader = trace.find("Send Data:", 1);
    const size_t lineEnd = trace.find("\r\n");
    struct Case {
        const char* name;
        std::string text;
        bool trace;
    };
    // Each case damages a good log in one way, and its last member picks the checker. The cut at
    // 40 falls inside the first record, so the second header lands in the middle of a line.
    const Case cases[] = {
        {"a record cut into another", trace.substr(0, 40) + trace.substr(secondHeader), true},
        {"a separator changed", trace.substr(0, 40) + " " + trace.substr(41), true},
        {"a full line without the empty line", trace.substr(0, trace.size() - 2), true},
        {"a header without its dump", trace.substr(0, trace.find('\n', secondHeader) + 1), true},
        {"a dump line without CR", trace.substr(0, lineEnd) + "\n" + trace.substr(lineEnd + 2),
         true},
        {"a line inside a line", opr.substr(0, 15) + opr.substr(opr.find("\r\n") + 2), false},
        {"a line without its end", opr.substr(0, opr.size() - 2), false},
        {"a piece without time stamp", opr + "line\r\n", false},
    };
    for (const auto& c : cases) {
        const auto problems =
            c.trace ? soak::TraceLogProblems(c.text) : soak::OperationLogProblems(c.text);
        EXPECT_FALSE(problems.empty()) << c.name;
    }
}

}  // namespace
}  // namespace pst
