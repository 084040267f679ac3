// What mv215pst-cli says of a port it cannot open: nothing there, something that is no terminal
// line, or a line another program holds; each with its own code and words, exit status 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/LineHolder.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

constexpr int kExitPortFailed = 3;

class CliPortsTest : public ::testing::Test {
protected:
    // The error object of `info --json` on `port`, and the words of the same run without --json.
    struct Told {
        int exit = -1;
        nlohmann::json error;
        std::string text;  // of the run without --json
    };
    Told InfoOn(const std::string& port) const {
        const std::vector<std::string> args = {
            "--home", dir.File("home"), "--port", port, "--timeout", "1", "info"};
        std::vector<std::string> json = args;
        json.push_back("--json");
        const test::CliRun inJson = test::RunCli(json);
        const test::CliRun plain = test::RunCli(args);
        EXPECT_EQ(plain.exit, inJson.exit) << plain.output;
        // Notes such as the wait for the port come on standard error, before the object.
        const size_t object = inJson.output.rfind("\n{");
        const std::string last =
            object == std::string::npos ? inJson.output : inJson.output.substr(object + 1);
        return {inJson.exit, nlohmann::json::parse(last, nullptr, false), plain.output};
    }

    test::TempDir dir;
};

TEST_F(CliPortsTest, EachPathThatIsNoTerminalLineIsToldWhatItIs) {
    std::filesystem::create_directory(dir.File("folder"));
    test::WriteFile(dir.File("file"), "x");
    struct Case {
        const char* name;
        std::string port;
        int code;
        const char* words;
    };
    const Case cases[] = {
        {"missing", dir.File("ttyUSB9"), 11, "There is no such port"},
        {"link to nothing", dir.File("gone"), 11, "There is no such port"},
        {"folder", dir.File("folder"), 12, "This is not a serial port"},
        {"regular file", dir.File("file"), 12, "This is not a serial port"},
        {"/dev/null", "/dev/null", 12, "This is not a serial port"},
    };
    std::filesystem::create_symlink(dir.File("nothing"), dir.File("gone"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Told told = InfoOn(c.port);
        EXPECT_EQ(told.exit, kExitPortFailed) << told.text;
        EXPECT_EQ(told.error.value("code", 0), c.code) << told.error;
        EXPECT_NE(told.error.value("text", "").find(c.words), std::string::npos) << told.error;
        EXPECT_NE(told.text.find(c.words), std::string::npos) << told.text;
        // What has /dev/null open says nothing about a port.
        EXPECT_EQ(told.text.find("held by"), std::string::npos) << told.text;
    }
}

// A home folder keeps the text tables it was first given; one made by an earlier release, whose
// tables know no code for a folder given as the port, still gets the shipped words for it.
TEST_F(CliPortsTest, AHomeWithOlderTextTablesStillTellsNewCodesInWords) {
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(InfoOn(dir.File("folder")).error.value("code", 0), 12);  // makes the home
    const std::string ids = dir.File("home/ResoueID.dat");
    std::string older = test::ReadFile(ids);
    const size_t line = older.find("\n12=");
    ASSERT_NE(line, std::string::npos);
    older.erase(line + 1, older.find('\n', line + 1) - line);
    test::WriteFile(ids, older);

    const Told told = InfoOn(dir.File("folder"));
    EXPECT_EQ(told.error.value("code", 0), 12) << told.error;
    EXPECT_NE(told.text.find("This is not a serial port"), std::string::npos) << told.text;
}

// The holder is found before anything is sent, and named with its process number.
TEST_F(CliPortsTest, ALineHeldByAProgramWithoutALockIsNamedWithItsHolder) {
    const test::LineHolder holder;
    ASSERT_TRUE(holder.Started());
    const Told told = InfoOn(holder.Line());
    EXPECT_EQ(told.exit, kExitPortFailed) << told.text;
    EXPECT_EQ(told.error.value("code", 0), 14) << told.error;
    const std::string named =
        holder.Line() + " is held by sleep (process " + std::to_string(holder.Pid()) + ")";
    EXPECT_NE(told.error.value("text", "").find(named), std::string::npos) << told.error;
    EXPECT_NE(told.text.find("in use by another program"), std::string::npos) << told.text;
    EXPECT_NE(told.text.find(named), std::string::npos) << told.text;
    EXPECT_FALSE(holder.LineGotBytes());
}

}  // namespace
}  // namespace pst
