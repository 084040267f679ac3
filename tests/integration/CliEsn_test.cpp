// Terminals found by their ESN among the ports present, and `ports --probe`, against three
// virtual terminals on three serial ports.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/SimServer.h"
#include "support/CliRun.h"
#include "support/FakeSysfs.h"
#include "support/JsonSchemaCheck.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr uint32_t kFirstEsn = 0x8F00A1B2;
constexpr uint32_t kSecondEsn = 0x8F00C3D4;

class CliEsnTest : public ::testing::Test {
protected:
    CliEsnTest() : dev(dir.File("dev")) {
        std::filesystem::create_directory(dev);
        sysfs = std::make_unique<test::FakeSysfs>(dev);
    }
    ~CliEsnTest() override {
        for (auto& server : servers) server->Stop();
    }
    // A virtual terminal on the serial port `name`; in its boot loader when `esn` is 0.
    void AddTerminal(const std::string& name, uint32_t esn) {
        sysfs->Add({name, test::Kind::kUsbSerial, "", "option"});
        sim::SimOptions o;
        o.state.esn = esn;
        o.forcedBoot = esn == 0;
        servers.push_back(std::make_unique<sim::SimServer>(std::move(o)));
        servers.back()->Start(dev + "/" + name);
    }
    // A serial port with nothing behind it.
    void AddSilentPort(const std::string& name) {
        sysfs->Add({name, test::Kind::kUsbSerial, "", "option"});
        test::WriteFile(dev + "/" + name, "");
    }
    test::CliRun Cli(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--home", dir.File("home"), "--timeout", "3"});
        return test::RunCli(args);
    }

    test::TempDir dir;
    const std::string dev;
    std::unique_ptr<test::FakeSysfs> sysfs;
    std::vector<std::unique_ptr<sim::SimServer>> servers;
};

json LastObject(const std::string& output) {
    const size_t at = output.rfind("\n{");
    return json::parse(at == std::string::npos ? output : output.substr(at + 1), nullptr, false);
}

TEST_F(CliEsnTest, TheTerminalWithTheEsnIsFoundAmongThePortsPresent) {
    AddTerminal("ttyUSB0", kFirstEsn);
    AddTerminal("ttyUSB1", kSecondEsn);
    AddTerminal("ttyUSB2", 0);
    // Given in either case, written in lower case.
    for (const auto& [given, esn] :
         std::map<std::string, std::string>{{"8f00a1b2", "8f00a1b2"}, {"8F00C3D4", "8f00c3d4"}}) {
        SCOPED_TRACE(given);
        const test::CliRun info = Cli({"--esn", given, "info", "--json"});
        ASSERT_EQ(info.exit, 0) << info.output;
        const json result = LastObject(info.output);
        EXPECT_EQ(result.value("esn", ""), esn) << info.output;
        // The other commands take it the same way.
        const test::CliRun reset = Cli({"reset", "--esn", given});
        EXPECT_EQ(reset.exit, 0) << reset.output;
    }
    const std::string operationLog = test::ReadFile(dir.File("home/log/") + [&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("home/log")))
            if (entry.path().filename().string().starts_with("Opr"))
                return entry.path().filename().string();
        return std::string();
    }());
    EXPECT_NE(operationLog.find("the terminal with ESN 8f00c3d4 is on port " + dev + "/ttyUSB1"),
              std::string::npos);
}

TEST_F(CliEsnTest, NoneOrTwoWithTheEsnIsAClearError) {
    AddTerminal("ttyUSB0", kFirstEsn);
    AddTerminal("ttyUSB1", kFirstEsn);
    AddSilentPort("ttyUSB2");
    const test::CliRun none = Cli({"--esn", "12345678", "info", "--json"});
    EXPECT_EQ(none.exit, 4) << none.output;
    const std::string told = LastObject(none.output).value("text", "");
    EXPECT_NE(told.find("no terminal with ESN 12345678"), std::string::npos) << told;
    // Every port probed is named with what it said.
    EXPECT_NE(told.find(dev + "/ttyUSB0 (ESN 8f00a1b2)"), std::string::npos) << told;
    EXPECT_NE(told.find(dev + "/ttyUSB2 (not opened: "), std::string::npos) << told;

    const test::CliRun two = Cli({"--esn", "8f00a1b2", "info"});
    EXPECT_EQ(two.exit, 1) << two.output;
    EXPECT_NE(two.output.find("more than one terminal answers with ESN 8f00a1b2: " + dev +
                              "/ttyUSB0, " + dev + "/ttyUSB1"),
              std::string::npos)
        << two.output;

    for (const std::vector<std::string>& usage :
         {std::vector<std::string>{"--esn", "8f00a1b", "info"},
          std::vector<std::string>{"--esn", "8f00a1b2", "--port", dev + "/ttyUSB0", "info"}}) {
        const test::CliRun run = Cli(usage);
        EXPECT_EQ(run.exit, 2) << run.output;
    }
}

TEST_F(CliEsnTest, PortsProbeShowsEachPortsStateAndEsn) {
    AddTerminal("ttyUSB0", kFirstEsn);
    AddTerminal("ttyUSB1", 0);
    AddSilentPort("ttyUSB2");
    const test::CliRun run = Cli({"ports", "--probe", "--json"});
    ASSERT_EQ(run.exit, 0) << run.output;
    const json ports = json::parse(run.output.substr(run.output.find('[')), nullptr, false);
    ASSERT_TRUE(ports.is_array()) << run.output;
    test::JsonSchemaCheck schema;
    std::map<std::string, json> byDevice;
    for (const json& port : ports) {
        EXPECT_EQ(schema.Problem(port), "") << port.dump();
        byDevice[port.value("device", "")] = port;
    }
    ASSERT_EQ(byDevice.size(), 3u) << run.output;
    EXPECT_EQ(byDevice[dev + "/ttyUSB0"].value("state", ""), "application");
    EXPECT_EQ(byDevice[dev + "/ttyUSB0"].value("esn", ""), "8f00a1b2");
    EXPECT_EQ(byDevice[dev + "/ttyUSB1"].value("state", ""), "forced");
    EXPECT_FALSE(byDevice[dev + "/ttyUSB1"].contains("esn"));
    EXPECT_EQ(byDevice[dev + "/ttyUSB2"].value("state", ""), "absent");
    EXPECT_EQ(byDevice[dev + "/ttyUSB2"].value("code", 0), 12);

    const test::CliRun text = Cli({"ports", "--probe"});
    ASSERT_EQ(text.exit, 0) << text.output;
    EXPECT_NE(text.output.find("ESN 8f00a1b2"), std::string::npos) << text.output;
    // Without --probe no port is opened.
    const test::CliRun plain = Cli({"ports", "--json"});
    EXPECT_EQ(plain.output.find("\"state\""), std::string::npos) << plain.output;
}

}  // namespace
}  // namespace pst
