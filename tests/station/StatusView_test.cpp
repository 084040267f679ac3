#include "station/StatusView.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace pst::station {
namespace {

// The lines the screen shows, escape sequences left out.
std::vector<std::string> ScreenLines(const std::string& drawn) {
    const std::string plain = std::regex_replace(drawn, std::regex("\x1b\\[[0-9]*[A-Za-z]|\r"), "");
    std::vector<std::string> lines;
    std::istringstream in(plain);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t Characters(const std::string& line) {
    size_t count = 0;
    for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// No line of the board is as wide as the screen, also after the screen shrinks; the totals
// count the ends and the runs waiting for the server.
TEST(TerminalBoard, FitsTheScreenAndKeepsTheTotals) {
    std::ostringstream out;
    size_t width = 90;
    const auto board = MakeStatusView(ViewKind::kTerminal, out, [&] { return width; });
    const std::string longText(200, 'x');
    board->Update({"/dev/ttyUSB0", "1234abcd", "end", -1, "ok", 0, ""});
    board->Update({"/dev/ttyUSB1", "1234abce", "end", -1, "failed", 1207,
                   "the images do not belong together: \xc3\xa9" + longText});
    board->Update({"/dev/ttyUSB1", "1234abce", "end", -1, "failed", 1207,
                   "the images do not belong together: \xc3\xa9" + longText});
    board->UpdateRecords({"", 3});
    for (const auto& line : ScreenLines(out.str())) EXPECT_LT(Characters(line), 90u) << line;
    const auto lines = ScreenLines(out.str());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_search(
        out.str(), std::regex("00:00:0[0-9]  done 2  ok 1  failed 1  waiting for the server 3")))
        << out.str();

    out.str("");
    width = 25;
    board->Tick();
    ASSERT_FALSE(out.str().empty()) << "no redraw after the resize";
    // Cleared from the top before the narrower lines.
    EXPECT_NE(out.str().find("\x1b[J"), std::string::npos);
    for (const auto& line : ScreenLines(out.str())) EXPECT_LT(Characters(line), 25u) << line;
}

TEST(TerminalBoard, TheRecordsStateShowsOnItsOwnLine) {
    std::ostringstream out;
    const auto board = MakeStatusView(ViewKind::kTerminal, out, [] { return size_t{200}; });
    board->UpdateRecords({"results.db: database or disk is full", 0});
    EXPECT_NE(out.str().find("records cannot be stored, no terminal is taken until they can: "
                             "results.db: database or disk is full"),
              std::string::npos)
        << out.str();
}

}  // namespace
}  // namespace pst::station
