/*
 * Writes entries to the error log in a temporary program folder and takes the resulting file apart
 * again. The fixture points the program folder at that directory before a test and back
 * afterwards, which is how WriteErrorLog and the macro reach the file without being given a path.
 * TickOf does the parsing for the entry tests. The exception text test at the end needs no folder
 * and stands outside the fixture.
 */
#include "logging/ErrorLog.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "CoreCode/platform/Tick.h"
#include "logging/AppFolder.h"
#include "support/LogLines.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using test::CrLfLines;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The tick of an entry "<message>Tick:<digits><source>", nothing for any other line.
std::optional<uint32_t> TickOf(std::string_view line, std::string_view message,
                               std::string_view source) {
    const std::string head = std::string(message) + "Tick:";
    if (!line.starts_with(head) || !line.ends_with(source)) return std::nullopt;
    std::string_view digits = line.substr(head.size(), line.size() - head.size() - source.size());
    // An empty rest, a sign or a blank is turned away here, because stoul would throw on the first
    // and accept the others. "Tick:812b.cpp7" with the source "b.cpp7" leaves "812", which passes.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(std::string(digits)));
}

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(dir.Path()); }
    void TearDown() override { SetProgramFolder(previous); }

    // Read while the fixture is constructed, so it holds the folder from before SetUp changes it.
    std::string previous = ProgramFolder();
    TempDir dir;
    std::string path = dir.File("Error.log");
};

TEST_F(ErrorLogTest, EntryIsMessageTickFileAndLine) {
    WriteFile(path, "earlier\r\n");
    const uint32_t before = TickCount();
    WriteErrorLog("Port write failed", "HOST_NetPort.cpp", 120);
    const uint32_t after = TickCount();
    WriteErrorLog("", "b.cpp", 7);

    auto lines = CrLfLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier");
    auto tick = TickOf(lines[1], "Port write failed", "HOST_NetPort.cpp120");
    ASSERT_TRUE(tick) << lines[1];
    // With before = 0xFFFFFFF0, tick = 5 and after = 10 the unsigned differences are 21 and 26, so
    // the check holds across the wrap.
    EXPECT_LE(*tick - before, after - before);  // wrap-safe: before <= tick <= after
    EXPECT_TRUE(TickOf(lines[2], "", "b.cpp7")) << lines[2];
}

TEST_F(ErrorLogTest, MacroNamesTheReportingSource) {
    // The macro call has to stay on the very next line, or the expected line number no longer
    // matches.
    const int line = __LINE__ + 1;
    PST_ERROR_LOG("Receive thread failed");
    auto lines = CrLfLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(TickOf(lines[0], "Receive thread failed", __FILE__ + std::to_string(line)))
        << lines[0];
}

TEST_F(ErrorLogTest, EntriesFromSeveralThreadsStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kEntries = 200;
    const std::string message(300, 'm');
    {
        // The jthread destructors join at the end of this block, so the file is complete before it
        // is read.
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&] {
                for (int i = 0; i < kEntries; ++i) WriteErrorLog(message, "file.cpp", i);
            });
    }
    std::vector<int> entriesPerLine(kEntries);
    for (const auto& line : CrLfLines(ReadFile(path))) {
        // The entry number follows the source directly: in "...Tick:812file.cpp17" the last
        // non-digit is the "p", and "17" starts right after it.
        size_t digits = line.find_last_not_of("0123456789") + 1;
        ASSERT_TRUE(TickOf(line.substr(0, digits), message, "file.cpp")) << line;
        // A torn or mixed-up number beyond 199 makes at() throw instead of writing outside the
        // vector.
        ++entriesPerLine.at(std::stoul(line.substr(digits)));
    }
    for (int count : entriesPerLine) EXPECT_EQ(count, kThreads);
}

TEST_F(ErrorLogTest, UnwritableFolderIsIgnored) {
    WriteFile(dir.File("blocker"), "a file where a folder should be");
    // A regular file stands where the folder should be, so no log can be created below it; the
    // call must return without throwing.
    SetProgramFolder(dir.File("blocker"));
    WriteErrorLog("lost", "a.cpp", 1);
    EXPECT_EQ(ReadFile(dir.File("blocker")), "a file where a folder should be");
}

}  // namespace
}  // namespace pst

namespace pst {
namespace {

TEST(CaughtExceptionTextTest, SaysWhatWasCaught) {
    const auto caught = [](auto&& raise) {
        try {
            raise();
        } catch (...) {
            // Has to be called inside the handler, since the text is taken from the exception
            // being handled at that moment.
            return CaughtExceptionText();
        }
        return std::string("nothing thrown");
    };
    EXPECT_EQ(caught([] { throw std::runtime_error("disk full"); }).find("disk full") !=
                  std::string::npos,
              true);
    EXPECT_EQ(caught([] { throw uint32_t{1205}; }), "code 1205");
    EXPECT_EQ(caught([] { throw 42; }), "code 42");
    EXPECT_EQ(caught([] { throw 4.5; }), "an exception of an unknown type");
    // No exception is being handled here, which must give a text too.
    EXPECT_EQ(CaughtExceptionText(), "nothing");
}

}  // namespace
}  // namespace pst
