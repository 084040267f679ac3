/*
 * Checks how PortSettingsModel turns the PORTSET section of a config file and a list of ports into
 * box positions, and how Apply() stores a changed choice. A test typically writes the config in
 * its own home, builds the model from that file and a port list, then compares positions, stored
 * keys or the result of Apply(). The callback passed to Apply() plays the reopening of the link:
 * its return value decides between kReconnected and kReconnectFailed, and counting its calls shows
 * whether it ran. The model is built after the file is written, because the stored values are what
 * it compares later choices with.
 */
#include "logging/PortSettingsModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "logging/ToolConfig.h"
#include "support/ToolHome.h"
#include "support/Unprivileged.h"

namespace pst {
namespace {

using R = PortSettingsModel::ApplyResult;

// Two USB ports and COM2's device as this system names it.
std::vector<std::string> Ports() { return {"/dev/ttyUSB0", "/dev/ttyUSB1", ComDevicePath(2)}; }

class PortSettingsModelTest : public ::testing::Test {
protected:
    // Reads the key back from the home, so a check sees what was stored and not what the model
    // holds.
    std::optional<std::string> Key(const char* key) const { return home.Stored("PORTSET", key); }

    test::ToolHome home;
    // Has to stay below home: members are initialised in the order of their declaration and this
    // one calls home.Config().
    const std::string config = home.Config();
};

TEST_F(PortSettingsModelTest, StoredSettingsAsBoxPositions) {
    const struct {
        const char* name;
        std::string portSet;
        // Port type, port position and baud position, in this order. A port position of -1 means
        // that no listed port matches.
        PortSelection expected;
    } cases[] = {
        {"device listed",
         "PORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=2\nCOM_DEVICE=/dev/ttyUSB1\n",
         {1, 1, 2}},
        // The device wins over the index: the box shows the port the link opens.
        {"device beside another index",
         "PORT_TYPE=1\nCOM_NUMBER=2\nBAUDRATE=0\nCOM_DEVICE=/dev/ttyUSB0\n",
         {1, 0, 0}},
        {"device not present",
         "PORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=4\nCOM_DEVICE=/dev/ttyUSB7\n",
         {1, -1, 4}},
        // Without a device the index stands for COM n, here COM2.
        {"index only", "PORT_TYPE=1\nCOM_NUMBER=1\nBAUDRATE=1\n", {1, 2, 1}},
        {"index of an absent port", "PORT_TYPE=1\nCOM_NUMBER=5\nBAUDRATE=1\n", {1, -1, 1}},
        // The data card's settings still show the serial boxes' stored positions.
        {"data card", "PORT_TYPE=0\nBAUDRATE=3\nCOM_DEVICE=" + ComDevicePath(2) + "\n", {0, 2, 3}},
        {"missing keys", "", {0, -1, 0}},
        {"out of range", "PORT_TYPE=2\nCOM_NUMBER=-1\nBAUDRATE=9\n", {2, -1, 9}},
    };
    // In "index only", COM_NUMBER=1 means COM2, whose device is the third entry of Ports(), so the
    // expected position is 2 and not 1. Port type and baud index come through as stored even when
    // out of range (2 and 9), while a port that is not listed becomes -1.
    for (const auto& c : cases) {
        home.WriteConfig("[PORTSET]\n" + c.portSet);
        const PortSelection loaded = PortSettingsModel(config, Ports()).Loaded();
        EXPECT_EQ(loaded, c.expected) << c.name << ": " << loaded.portType << " "
                                      << loaded.comPosition << " " << loaded.baudPosition;
    }
}

// The stored device is entry 1 of Ports(), so leaving the boxes at 1, 1 and 2 agrees with the file
// and sets nothing. Leaving the port box empty (-1) counts as a change.
TEST_F(PortSettingsModelTest, ChangedWhenALeftBoxDiffersFromTheStoredValue) {
    home.WriteConfig("[PORTSET]\nPORT_TYPE=1\nBAUDRATE=2\nCOM_DEVICE=/dev/ttyUSB1\n");
    PortSettingsModel model(config, Ports());
    model.BoxLeft(PortSettingsModel::kPortTypeBox, 1);
    model.BoxLeft(PortSettingsModel::kComBox, 1);
    model.BoxLeft(PortSettingsModel::kBaudBox, 2);
    EXPECT_FALSE(model.IsModified());
    model.BoxLeft(PortSettingsModel::kBaudBox, 1);
    EXPECT_TRUE(model.IsModified());
    model.ClearModified();
    // The baud box was last left at 1 and the file still says 2, so the flag is set by BoxLeft()
    // and not worked out anew by IsModified().
    EXPECT_FALSE(model.IsModified());
    model.BoxLeft(PortSettingsModel::kComBox, -1);
    EXPECT_TRUE(model.IsModified());
}

TEST_F(PortSettingsModelTest, UnchangedApplyWritesNothingAndKeepsTheLink) {
    // The comment line and the comparison of the whole text catch a rewrite that would keep the
    // values but touch the file.
    const std::string text =
        "[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\n"
        "COM_DEVICE=/dev/ttyUSB0\n; kept as it is\n";
    home.WriteConfig(text);
    PortSettingsModel model(config, Ports());
    int reconnects = 0;
    EXPECT_EQ(model.Apply({1, 0, 0}, [&] { return ++reconnects > 0; }), R::kUnchanged);
    EXPECT_EQ(reconnects, 0);
    EXPECT_EQ(test::ReadFile(config), text);
}

TEST_F(PortSettingsModelTest, ChangedBaudRateIsWrittenWithThePortAndReopensTheLink) {
    home.WriteConfig("[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\n");
    std::vector<std::string> ports = Ports();
    // The file names no device, so index 0 means COM1. With COM1's device as the first port, the
    // loaded port position is 0.
    ports[0] = ComDevicePath(1);
    PortSettingsModel model(config, ports);
    EXPECT_EQ(model.Loaded(), (PortSelection{1, 0, 0}));
    int reconnects = 0;
    // Only the baud position differs from what was loaded, yet the whole selection is written,
    // including the COM_DEVICE key that the file did not have.
    EXPECT_EQ(model.Apply({1, 0, 1}, [&] { return ++reconnects > 0; }), R::kReconnected);
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(Key("PORT_TYPE"), "1");
    EXPECT_EQ(Key("COM_NUMBER"), "0");
    EXPECT_EQ(Key("BAUDRATE"), "1");
    EXPECT_EQ(Key("COM_DEVICE"), ports[0]);
    // What the link reads now.
    const PortSettings stored = ReadPortSettings(config);
    EXPECT_EQ(stored.SerialDevice(), ports[0]);
    EXPECT_EQ(BaudRateFromIndex(stored.baudIndex), std::optional<uint32_t>(57600));
}

TEST_F(PortSettingsModelTest, ChosenPortIsStoredAsItsDevice) {
    home.WriteConfig("[PORTSET]\nPORT_TYPE=0\n");
    PortSettingsModel model(config, Ports());
    EXPECT_EQ(model.Apply({1, 1, 0}, [] { return true; }), R::kReconnected);
    EXPECT_EQ(Key("COM_NUMBER"), "1");
    // The index 1 alone would be read as COM2. The device stored beside it makes the link and the
    // reopened tool find /dev/ttyUSB1.
    EXPECT_EQ(ReadPortSettings(config).SerialDevice(), "/dev/ttyUSB1");
    // Reopened, the tool shows the same port again.
    EXPECT_EQ(PortSettingsModel(config, Ports()).Loaded(), (PortSelection{1, 1, 0}));
}

TEST_F(PortSettingsModelTest, NoPortListedStoresNoDevice) {
    home.WriteConfig("[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\nCOM_DEVICE=/dev/ttyUSB0\n");
    PortSettingsModel model(config, {});
    EXPECT_EQ(model.Loaded(), (PortSelection{1, -1, 0}));
    // Unchanged: nothing written, the old device stays.
    EXPECT_EQ(model.Apply({1, -1, 0}, [] { return true; }), R::kUnchanged);
    EXPECT_EQ(Key("COM_DEVICE"), "/dev/ttyUSB0");
    // A new baud rate stores the port position -1 as well and empties the device, so the link
    // reader gets no serial device.
    EXPECT_EQ(model.Apply({1, -1, 3}, [] { return true; }), R::kReconnected);
    EXPECT_EQ(Key("COM_NUMBER"), "-1");
    EXPECT_EQ(Key("COM_DEVICE"), "");
    EXPECT_EQ(ReadPortSettings(config).SerialDevice(), std::nullopt);
}

TEST_F(PortSettingsModelTest, LinkThatDoesNotReopenKeepsTheNewSettings) {
    home.WriteConfig("[PORTSET]\nPORT_TYPE=0\n");
    PortSettingsModel model(config, Ports());
    // The settings are stored before the callback runs and are not taken back when it fails.
    EXPECT_EQ(model.Apply({1, 0, 0}, [] { return false; }), R::kReconnectFailed);
    EXPECT_EQ(Key("PORT_TYPE"), "1");
}

// A choice that cannot be stored is told with the file and why; the file stays as it was and the
// link is not reopened, since it would open the port the file still names.
class UnstorableChoiceTest : public PortSettingsModelTest {
protected:
    // The port type 0 differs from the applied choice {1, 1, 0}, so Apply() has something to
    // store. The LOGGERS section shows whether the rest of the file survives.
    const std::string text = "[PORTSET]\nPORT_TYPE=0\nBAUDRATE=2\n[LOGGERS]\nMAX_TRACE_LOG_NUM=9\n";
    // Runs before the test body, so a model built there loads this text.
    void SetUp() override { home.WriteConfig(text); }
    // Applies a changed choice: true when it was refused, told with `why`, and no reconnect.
    bool RefusedWith(PortSettingsModel& model, const std::string& why) {
        int reconnects = 0;
        const R result = model.Apply({1, 1, 0}, [&] { return ++reconnects > 0; });
        // Gives one bool in place of separate expectations, so that it can also be the value
        // handed back by RunUnprivileged().
        return result == R::kNotSaved && reconnects == 0 &&
               model.Problem().find(config) != std::string::npos &&
               model.Problem().find(why) != std::string::npos;
    }
};

TEST_F(UnstorableChoiceTest, NotARegularFile) {
    // Built while the config is still a regular file, so the stored values are loaded and the pipe
    // is first met by Apply(). A plain open of a pipe for reading would wait for a writer.
    PortSettingsModel model(config, Ports());
    ASSERT_TRUE(std::filesystem::remove(config));
    ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    EXPECT_TRUE(RefusedWith(model, "not a regular file")) << model.Problem();
    EXPECT_TRUE(std::filesystem::is_fifo(config));
}

TEST_F(UnstorableChoiceTest, NoReadPermission) {
    PortSettingsModel model(config, Ports());
    // Permissions do not stop root: the unreadable file is tried as an unprivileged user.
    ASSERT_EQ(::chmod(config.c_str(), 0200), 0);
    // The path is handed over from the folder above the home down to the file, so that the missing
    // read permission stops the user and not a folder on the way. Mode 0200 still allows writing.
    test::GiveToUnprivileged(std::filesystem::path(home.Path()).parent_path().string());
    test::GiveToUnprivileged(home.Path());
    test::GiveToUnprivileged(config);
    const auto refused =
        test::RunUnprivileged([&] { return RefusedWith(model, "Permission denied"); });
    if (!refused) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_TRUE(*refused);
    // Reading is allowed again for the comparison below, which would fail without it when the
    // tests do not run as root.
    ASSERT_EQ(::chmod(config.c_str(), 0600), 0);
    EXPECT_EQ(test::ReadFile(config), text);
}

// Of 25 ports the first 19 are kept, in their order, so the last one offered is number 18.
TEST_F(PortSettingsModelTest, AtMostNineteenPortsAreOffered) {
    std::vector<std::string> ports;
    for (int i = 0; i < 25; ++i) ports.push_back("/dev/ttyUSB" + std::to_string(i));
    PortSettingsModel model(config, ports);
    EXPECT_EQ(model.Ports().size(), PortSettingsModel::kMaxPorts);
    EXPECT_EQ(model.Ports().back(), "/dev/ttyUSB18");
}

TEST(PortSettingsModelBoxesTest, SerialBoxesOnlyForASerialPort) {
    EXPECT_FALSE(PortSettingsModel::SerialBoxesEnabled(0));
    EXPECT_TRUE(PortSettingsModel::SerialBoxesEnabled(1));
    // A port type of -1, with nothing chosen, leaves the serial boxes enabled; 0 is the data card.
    EXPECT_TRUE(PortSettingsModel::SerialBoxesEnabled(-1));
}

}  // namespace
}  // namespace pst
