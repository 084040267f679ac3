/*
 * Checks how PortChooser turns the [PORTSET] settings of an ini file, or an override path, into an
 * open port or an error code. Each case writes its settings into a temporary folder and calls
 * Open, which returns null and sets the code on failure. TriedDevicePath then tells which device
 * was attempted, and is empty if none was.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>

#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/HOST_PortChooser.h"
#include "CoreCode/platform/UniqueFd.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace pst {
namespace {

class PortChooserTest : public ::testing::Test {
protected:
    void WriteConfig(const std::string& content) {
        test::WriteFile(dir.File("ToolCfg.ini"), content);
        chooser.SetConfigPath(dir.File("ToolCfg.ini"));
    }

    test::TempDir dir;
    PortChooser chooser;
};

TEST_F(PortChooserTest, BadSettingsGiveTheirCodes) {
    struct Case {
        const char* content;
        int error;
    };
    const Case cases[] = {
        {"[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=9\nBAUDRATE=0\n", kPortChoiceBadComNumber},
        {"[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=-1\nBAUDRATE=0\n", kPortChoiceBadComNumber},
        {"[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=7\n", kPortChoiceBadBaudRate},
        {"[PORTSET]\nPORT_TYPE=1\nCOM_DEVICE=/nonexistent/tty\n", kPortMissing},
    };
    for (const auto& c : cases) {
        WriteConfig(c.content);
        int error = 0;
        EXPECT_EQ(chooser.Open(115200, error), nullptr) << c.content;
        EXPECT_EQ(error, c.error) << c.content;
    }
    // Only the last case sets COM_DEVICE, so the path left after the loop is the one from that
    // case.
    EXPECT_EQ(chooser.TriedDevicePath(), "/nonexistent/tty");
}

TEST_F(PortChooserTest, DataCardSettingsAskForTheCardsPort) {
    // A tty class without the card's ports: the card is not plugged in.
    std::filesystem::create_directories(dir.File("sys/class/tty/ttyS0"));
    // Points the search at the made-up tree, so a card plugged into the machine running the test
    // cannot change the result.
    test::ScopedEnv sysfs("PST_SYSFS_ROOT", dir.File("sys"));
    // With PORT_TYPE=0 the COM_DEVICE entry is ignored, and an empty file behaves the same way.
    for (const char* content : {"[PORTSET]\nPORT_TYPE=0\nCOM_DEVICE=/dev/null\n", ""}) {
        WriteConfig(content);
        int error = 0;
        EXPECT_EQ(chooser.Open(115200, error), nullptr) << content;
        EXPECT_EQ(error, kCardPortNotFound) << content;
    }
    EXPECT_EQ(chooser.TriedDevicePath(), "");
}

TEST_F(PortChooserTest, OverrideTakesThePlaceOfTheSettings) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Both ends stay open, and the pty alive, until the test returns, even through a failed
    // assertion.
    UniqueFd keepMaster(master), keepSlave(slave);
    WriteConfig("[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=9\n");
    chooser.SetOverride(name);
    int error = -1;
    auto port = chooser.Open(115200, error);
    ASSERT_NE(port, nullptr) << error;
    EXPECT_EQ(chooser.TriedDevicePath(), name);
    port->Close();
}

}  // namespace
}  // namespace pst
