#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/HOST_HDLC.h"
#include "logging/IniFile.h"
#include "sim/SimServer.h"
#include "sim/TerminalState.h"
#include "station/PgStore.h"
#include "station/SqliteStore.h"
#include "station/TerminalPages.h"
#include "support/CliRun.h"
#include "support/FakeSysfs.h"
#include "support/LineHolder.h"
#include "support/LockedTerminal.h"
#include "support/PartialMipFile.h"
#include "tests/station/JobFixture.h"
#include "tests/station/PgServer.h"
#include "tests/station/SmallDisk.h"

namespace pst::station {
namespace {

using namespace std::chrono_literals;

class StationRunTest : public test::JobFixture {
public:
    void SetUp() override {
        JobFixture::SetUp();
        std::filesystem::create_directories(dir.File("ports"));
        ::setenv("MV215_SPC", "000000", 1);
        WriteJob(
            "[JOB]\nNAME=line 3\n[DOWNLOAD]\nTYPE=2\nFOLDER=images\n"
            "[PARAMS]\nNAM=nam.hcp\n[VERIFY]\nREAD_BACK=1\n");
    }
    void TearDown() override {
        for (auto& terminal : terminals) terminal->Stop();
    }

    std::string StatePath(int i) const {
        return dir.File("terminal" + std::to_string(i) + ".json");
    }
    std::string LinkPath(int i) const { return dir.File("ports/t" + std::to_string(i)); }
    static uint32_t Esn(int i) { return 0x5A000010u + static_cast<uint32_t>(i); }

    // On LinkPath(i) unless another link is given.
    void Plug(int i, sim::FaultOptions faults = {}, uint32_t baud = 0,
              const std::string& link = {}) {
        sim::SimOptions o;
        o.state = baseState;
        o.baud = baud;
        o.statePath = StatePath(i);
        o.state.esn = Esn(i);
        o.state.hardwareId = test::kHardware;
        o.state.nextAppVersion = "APP_V2";
        o.state.nextOtherVersion = "OTHER_V2";
        o.faults = std::move(faults);
        o.restartMs = restartMs;
        terminals.push_back(std::make_unique<sim::SimServer>(std::move(o)));
        terminals.back()->Start(link.empty() ? LinkPath(i) : link);
    }

    // The station's run of the job on the test's ports in JSON lines, then `extra`.
    std::vector<std::string> StationArgs(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {
            "--home", home, "station", "run", JobPath(), "--ports", dir.File("ports/t*"), "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // The station run to its end, on another thread.
    std::future<test::CliRun> StartStation(const std::vector<std::string>& extra) {
        return std::async(std::launch::async,
                          [args = StationArgs(extra)] { return test::RunCli(args, {}, 300s); });
    }

    sim::TerminalState baseState;  // what each terminal holds before its ESN and versions
    // How long a terminal answers nothing while it restarts.
    uint32_t restartMs = 0;
    std::vector<std::unique_ptr<sim::SimServer>> terminals;
};

std::string EsnText(uint32_t esn) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", esn);
    return text;
}

// The station's JSON lines of one type.
std::vector<nlohmann::json> Lines(const std::string& output, const std::string& type) {
    std::vector<nlohmann::json> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto line = nlohmann::json::parse(output.substr(start, end - start), nullptr, false);
        if (line.is_object() && line.value("type", "") == type) lines.push_back(line);
    }
    return lines;
}

// The station's JSON lines of one type about one port (and step, when given).
std::vector<nlohmann::json> PortLines(const std::string& output, const std::string& type,
                                      const std::string& port, const std::string& step = {}) {
    std::vector<nlohmann::json> lines;
    for (auto& line : Lines(output, type))
        if (line.value("port", "") == port && (step.empty() || line.value("step", "") == step))
            lines.push_back(line);
    return lines;
}

std::string SqliteAnswer(const std::string& path, const char* query) {
    sqlite3* db = nullptr;
    std::string answer;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, query,
            [](void* to, int, char** values, char**) {
                *static_cast<std::string*>(to) += values[0] ? values[0] : "";
                return 0;
            },
            &answer, nullptr);
    sqlite3_close(db);
    return answer;
}

// The check refuses, without a terminal, images that every terminal's download would refuse
// with 1207, in words and in JSON.
TEST_F(StationRunTest, CheckRefusesImagesThatDoNotBelongTogether) {
    MakeImage("boot.bin", 2000, "OTHER_V2", "MV215_HW_B");
    const std::string said =
        "The images do not belong together: amss.bin is made for hardware MV215_HW_A, but "
        "boot.bin for MV215_HW_B.";
    const test::CliRun words = test::RunCli({"--home", home, "station", "check", JobPath()});
    EXPECT_EQ(words.exit, 1) << words.output;
    EXPECT_NE(words.output.find(said + " (code 1207)"), std::string::npos) << words.output;
    EXPECT_EQ(words.output.find("is ready"), std::string::npos) << words.output;
    const test::CliRun json =
        test::RunCli({"--home", home, "station", "check", JobPath(), "--json"});
    EXPECT_EQ(json.exit, 1) << json.output;
    const auto errors = Lines(json.output, "error");
    ASSERT_EQ(errors.size(), 1u) << json.output;
    ASSERT_EQ(errors[0]["problems"].size(), 1u) << json.output;
    EXPECT_NE(errors[0]["problems"][0].get<std::string>().find(said), std::string::npos);
}

// Terminals that appear one after another while the station runs each get the whole job,
// and what they hold agrees with the records.
TEST_F(StationRunTest, TerminalsAppearingDuringTheRunEachGetTheWholeJob) {
    test::CliProcess station(StationArgs({"--stop-after", "4"}));
    for (size_t i = 0; i < 4; ++i) {
        Plug(static_cast<int>(i));
        // A run's result line follows its record in the store.
        ASSERT_TRUE(station.WaitForOutput(
            [i](const std::string& out) { return Lines(out, "result").size() > i; }, 120s))
            << station.Output();
    }
    const test::CliRun run = station.Wait(300s);
    EXPECT_EQ(run.exit, 0) << run.output;
    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 4u) << run.output;
    EXPECT_EQ(std::filesystem::status(home + "/results.db").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (int i = 0; i < 4; ++i) {
        // Runs that start within one second have no order among themselves: each terminal's
        // run is found by its port.
        const auto found = std::find_if(runs.begin(), runs.end(),
                                        [&](const RunRecord& r) { return r.port == LinkPath(i); });
        ASSERT_NE(found, runs.end()) << LinkPath(i);
        const RunRecord& record = *found;
        EXPECT_EQ(record.esn, EsnText(Esn(i)));
        EXPECT_EQ(record.result, kResultOk) << record.text;
        EXPECT_EQ(record.job, "line 3");
        EXPECT_EQ(record.versionBefore, "MV215_APP_V1.00");
        ASSERT_EQ(record.steps.size(), 3u);
        EXPECT_EQ(record.steps[0].name, "download");
        EXPECT_EQ(record.steps[1].name, "nam");
        EXPECT_EQ(record.steps[2].name, "verify");
        const sim::TerminalState state = sim::TerminalState::Load(StatePath(i));
        EXPECT_EQ(state.images.size(), 2u);
        EXPECT_EQ(record.versionAfter, state.softwareVersion);
    }
    EXPECT_NE(run.output.find("\"type\":\"result\""), std::string::npos) << run.output;
}

// A whole job on a terminal that takes two seconds to restart: every page step waits until the
// terminal is back from the download's last reset.
TEST_F(StationRunTest, WholeJobWaitsForTheRestartBeforeThePages) {
    // The read-back too: the Others file's emergency switch is off, so neither the switch (no NV
    // item holds it) nor the codes it leaves unwritten can differ from what the terminal holds.
    WriteJob(
        "[JOB]\nNAME=line 3\n[DOWNLOAD]\nTYPE=2\nFOLDER=images\nBACKUP=1\n"
        "[PARAMS]\nNAM=nam.hcp\nMIP=mip.hcp\nOTHERS=others.hcp\nPRL=roam.prl\n"
        "[VERIFY]\nREAD_BACK=1\n");
    restartMs = 2000;
    auto station = StartStation({"--stop-after", "1"});
    Plug(0);
    const test::CliRun run = station.get();
    EXPECT_EQ(run.exit, 0) << run.output;
    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 1u) << run.output;
    EXPECT_EQ(runs[0].result, kResultOk) << runs[0].text;
    std::vector<std::string> steps;
    for (const auto& step : runs[0].steps) steps.push_back(step.name);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"download", "nam", "mip", "others", "prl", "verify"}));
}

// A terminal that refuses the maker's mode query is not this maker's, or not on this port: its
// run is recorded as refused, nothing is sent to it, and it is not asked again and again.
TEST_F(StationRunTest, ARefusedModeQueryIsRecordedAsARefusal) {
    test::CliProcess station(StationArgs({"--stop-after", "1"}));
    sim::FaultOptions faults;
    faults.errors.push_back(sim::ErrorFault::Parse("4B/FF84:13"));
    Plug(0, faults);
    ASSERT_TRUE(station.WaitForOutput(
        [](const std::string& out) { return !Lines(out, "result").empty(); }, 60s))
        << station.Output();
    station.Signal(SIGINT);
    const test::CliRun run = station.Wait(60s);
    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 1u) << run.output;
    EXPECT_EQ(runs[0].result, kResultFailed);
    EXPECT_EQ(runs[0].code, kLinkBadCommand);
    EXPECT_NE(runs[0].text.find("refused the maker's mode query"), std::string::npos)
        << runs[0].text;
    EXPECT_TRUE(runs[0].steps.empty());
}

// Unplugged in the middle of its download: recorded as failed with the link's code, and done
// again when it comes back.
TEST_F(StationRunTest, UnpluggedMidDownloadIsRecordedAndDoneAgain) {
    auto station = StartStation({"--stop-after", "1"});
    sim::FaultOptions faults;
    faults.unplugAfter = 30000;
    faults.replug = true;
    faults.replugDelayMs = 1500;
    Plug(0, faults);
    const test::CliRun run = station.get();
    EXPECT_EQ(run.exit, 0) << run.output;
    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 2u) << run.output;
    EXPECT_EQ(runs[0].result, kResultFailed);
    EXPECT_NE(runs[0].code, 0);
    EXPECT_EQ(runs[0].steps.at(0).name, "download");
    EXPECT_EQ(runs[0].esn, EsnText(Esn(0)));
    EXPECT_EQ(runs[1].result, kResultOk) << runs[1].text;
    EXPECT_EQ(runs[1].esn, EsnText(Esn(0)));
    EXPECT_EQ(runs[1].versionAfter, sim::TerminalState::Load(StatePath(0)).softwareVersion);
    EXPECT_NE(runs[1].versionAfter, runs[0].versionBefore);
}

// Ctrl-C in the middle of an image lets the download end whole and records the later steps as
// not done; twice, it cancels the download where it stands, and the record keeps the download's
// own words on where the terminal was left. The station ends as stopped either way.
TEST_F(StationRunTest, CtrlCOnceOrTwiceIsRecordedAsWhatItLeft) {
    struct Case {
        int signals;
        const char* downloadResult;
        bool broken;
        const char* told;  // in the download step's text
    };
    const Case cases[] = {
        {1, kResultOk, false, ""},
        {2, kResultCancelled, true, "left in its download boot loader"},
    };
    // The held packet is sent again until the test lets it through.
    ASSERT_TRUE(IniFile(ConfigPath()).WriteString("DOWNLOADER", "DLOAD_TRANS_RETRY_TIMES", "1000"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signals);
        std::filesystem::remove_all(home + "/results.db");
        for (const char* suffix : {"-wal", "-shm"})
            std::filesystem::remove(home + "/results.db" + suffix);
        test::CliProcess station(StationArgs({"--stop-after", "2"}));
        // Held inside amss.bin, the application image: a cancel there strands the terminal in
        // its boot loader, while one during boot.bin would leave nothing of the run behind.
        sim::FaultOptions faults;
        faults.holdAtPacket = 6;
        Plug(c.signals, faults);
        ASSERT_TRUE(terminals.back()->WaitHolding(120s)) << station.Output();
        // Each signal once the station told it took the one before: two at once may arrive as
        // one.
        const auto told = [&station](const char* words) {
            return station.WaitForOutput(
                [words](const std::string& out) { return out.find(words) != std::string::npos; },
                60s);
        };
        station.Signal(SIGINT);
        ASSERT_TRUE(told("Ctrl-C again")) << station.Output();
        if (c.signals == 2) {
            station.Signal(SIGINT);
            ASSERT_TRUE(told("cancelling the running downloads")) << station.Output();
        }
        terminals.back()->ReleaseHold();
        const test::CliRun run = station.Wait(300s);
        terminals.back()->Stop();
        EXPECT_EQ(run.exit, 130) << run.output;
        const auto runs = SqliteStore(home + "/results.db").Find({});
        ASSERT_EQ(runs.size(), 1u) << run.output;
        const RunRecord& record = runs[0];
        EXPECT_EQ(record.result, kResultCancelled) << record.text;
        EXPECT_EQ(record.esn, EsnText(Esn(c.signals)));
        ASSERT_EQ(record.steps.size(), 3u);
        EXPECT_EQ(record.steps[0].result, c.downloadResult) << record.steps[0].text;
        EXPECT_NE(record.steps[0].text.find(c.told), std::string::npos) << record.steps[0].text;
        EXPECT_FALSE(record.steps[0].ended.empty());
        for (size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(record.steps[i].result, kResultCancelled);
            EXPECT_EQ(record.steps[i].started, "") << "a step not done has no start";
        }
        const sim::TerminalState state = sim::TerminalState::Load(StatePath(c.signals));
        EXPECT_EQ(state.applicationBroken, c.broken);
        if (!c.broken) {
            EXPECT_EQ(record.versionAfter, state.softwareVersion);
        }
    }
}

// The station's state lines about one port.
std::vector<std::string> StepsShown(const std::string& output, const std::string& port) {
    std::vector<std::string> steps;
    for (const auto& line : Lines(output, "state"))
        if (line.value("port", "") == port) steps.push_back(line.value("step", ""));
    return steps;
}

constexpr const char* kWaitsForAway = "waits to be unplugged or restarted";

// The terminal loses power in the middle of its application image, on a fixed line, and
// answers again four seconds later waiting for a forced download: the run is on record as cut
// by a restart, not as the boot loader's refusal, and the terminal is taken up again (a forced
// download) as soon as it answers, without being unplugged.
TEST_F(StationRunTest, APowerCycleMidDownloadIsRecordedAsARestartAndTakenUpAgain) {
    sim::FaultOptions faults;
    faults.powerCycleAtPacket = 6;  // amss.bin's second data packet
    faults.powerCycleQuietMs = 4000;
    test::CliProcess station(StationArgs({"--stop-after", "1"}));
    Plug(0, faults);
    const test::CliRun run = station.Wait(300s);
    EXPECT_EQ(run.exit, 0) << run.output;
    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 2u) << run.output;
    const RunRecord& cut = runs[0];
    EXPECT_EQ(cut.result, kResultFailed);
    EXPECT_EQ(cut.code, kCodeRestarted) << cut.text;
    EXPECT_NE(cut.text.find("restarted on its own"), std::string::npos) << cut.text;
    ASSERT_EQ(cut.steps.size(), 1u);
    // The download's own words on where it left the terminal.
    EXPECT_NE(cut.steps[0].text.find("it now waits for a forced download"), std::string::npos)
        << cut.steps[0].text;
    const RunRecord& again = runs[1];
    EXPECT_EQ(again.result, kResultOk) << again.text;
    EXPECT_EQ(again.esn, cut.esn);
    EXPECT_EQ(again.versionBefore, "") << "taken up in its boot loader";
    const sim::TerminalState state = sim::TerminalState::Load(StatePath(0));
    EXPECT_FALSE(state.applicationBroken);
    EXPECT_EQ(again.versionAfter, state.softwareVersion);
    for (const auto& step : StepsShown(run.output, LinkPath(0)))
        EXPECT_EQ(step.find(kWaitsForAway), std::string::npos) << run.output;
}

// A terminal whose run failed is not run again while it stays as it is: only once it went
// away and came back, by a restart (quiet, then answering) or by being unplugged, and the
// board says so meanwhile.
TEST_F(StationRunTest, AFailedTerminalIsRunAgainOnlyOnceItWasAwayAndBack) {
    // The download restarts the terminal before the NAM step fails: the restart inside the run
    // is not its going away.
    sim::FaultOptions faults;
    faults.errors.push_back(sim::ErrorFault::Parse("27:14"));  // every NV write refused
    test::CliProcess station(StationArgs());
    const auto waits = [this](size_t count) {
        return [this, count](const std::string& out) {
            const auto steps = StepsShown(out, LinkPath(0));
            return static_cast<size_t>(
                       std::count_if(steps.begin(), steps.end(), [](const std::string& step) {
                           return step.find(kWaitsForAway) != std::string::npos;
                       })) >= count;
        };
    };
    Plug(0, faults);
    ASSERT_TRUE(station.WaitForOutput(waits(1), 120s)) << station.Output();
    terminals.back()->PowerCycle(4000);
    ASSERT_TRUE(station.WaitForOutput(waits(2), 120s)) << station.Output();
    terminals.back()->Stop();
    Plug(0, faults);
    ASSERT_TRUE(station.WaitForOutput(waits(3), 120s)) << station.Output();
    station.Signal(SIGINT);
    const test::CliRun run = station.Wait(60s);
    EXPECT_EQ(run.exit, 130) << run.output;
    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 3u) << run.output;
    for (const auto& r : runs) {
        EXPECT_EQ(r.result, kResultFailed);
        ASSERT_EQ(r.steps.size(), 2u) << r.text;
        EXPECT_EQ(r.steps[0].result, kResultOk) << r.steps[0].text;
        EXPECT_EQ(r.steps[1].name, "nam");
        EXPECT_EQ(r.code, runs[0].code) << r.text;
        EXPECT_EQ(r.esn, EsnText(Esn(0)));
    }
    EXPECT_EQ(PortLines(run.output, "result", LinkPath(0), "end").size(), 3u) << run.output;
}

// The NAM step sets the current NAM the file names, as params write does: with the NAM it
// writes, and alone from a file that holds only CURR_NAM.
TEST_F(StationRunTest, TheNamStepSetsTheCurrentNamOfItsFile) {
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"with NAM 1", test::ReadFile(jobs + "/nam.hcp")},
        {"alone", "[SERVICE_PARA]\nCURR_NAM=1\n"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(jobs + "/current.hcp", c.file);
        ASSERT_TRUE(IniFile(jobs + "/current.hcp").WriteString("SERVICE_PARA", "CURR_NAM", "1"));
        WriteJob("[JOB]\nNAME=current nam\n[PARAMS]\nNAM=current.hcp\n[VERIFY]\nREAD_BACK=1\n");
        const test::CliRun check = test::RunCli({"--home", home, "station", "check", JobPath()});
        EXPECT_EQ(check.exit, 0) << check.output;
        auto station = StartStation({"--stop-after", "1", "--again"});
        Plug(i);
        const test::CliRun run = station.get();
        EXPECT_EQ(run.exit, 0) << run.output;
        sim::NvData current{};
        ASSERT_EQ(sim::TerminalState::Load(StatePath(i)).nv.Read(40, current), sim::kNvDone);
        EXPECT_EQ(current[0], 1);
        terminals.back()->Stop();
        ++i;
    }
}

// A job's parameter file changes what it holds and nothing else: the terminal's other
// settings, its further profiles and their shared secrets stay.
TEST_F(StationRunTest, AParameterFileChangesOnlyWhatItHolds) {
    baseState.nv.ReplaceValues(sim::FactoryNvItems());
    test::PutThreeMipProfiles(baseState);
    const sim::TerminalState before = baseState;
    test::WriteFile(jobs + "/partial.hcp", test::kPartialMipFile);
    WriteJob("[JOB]\nNAME=mip only\n[PARAMS]\nMIP=partial.hcp\n[VERIFY]\nREAD_BACK=1\n");
    auto station = StartStation({"--stop-after", "1"});
    Plug(0);
    const test::CliRun run = station.get();
    ASSERT_EQ(run.exit, 0) << run.output;
    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 1u) << run.output;
    EXPECT_EQ(runs[0].result, kResultOk) << runs[0].text;
    test::ExpectOnlyThePartialMipFileWritten(before, sim::TerminalState::Load(StatePath(0)));
}

// Killed outright while two terminals are in their downloads: every run it told as ended is in
// the store, whole, and the cut runs are on record as running. The next start marks those
// interrupted, leaves the terminals done before alone and takes the cut ones up again.
TEST_F(StationRunTest, KilledMidRunLeavesItsRunsOnRecordAndTheRestartMarksThem) {
    test::CliProcess station(StationArgs(), {"", {{"MV215_SPC", "000000"}}});
    const auto ended = [](size_t count) {
        return [count](const std::string& out) { return Lines(out, "result").size() >= count; };
    };
    Plug(0);
    Plug(1);
    ASSERT_TRUE(station.WaitForOutput(ended(2), 120s)) << station.Output();
    // Paced, so that their downloads are still running at the kill.
    Plug(2, {}, 115200);
    Plug(3, {}, 115200);
    ASSERT_TRUE(station.WaitForOutput(
        [&](const std::string& out) {
            std::set<std::string> ports;
            for (const auto& line : Lines(out, "progress"))
                ports.insert(line["port"].get<std::string>());
            return ports.count(LinkPath(2)) + ports.count(LinkPath(3)) == 2;
        },
        120s))
        << station.Output();
    const std::string output = station.Kill();

    const std::string db = home + "/results.db";
    EXPECT_EQ(SqliteAnswer(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(SqliteAnswer(db, "PRAGMA journal_mode"), "wal");
    std::map<std::string, std::string> results;  // by ESN
    for (const auto& run : SqliteStore(db).Find({})) {
        EXPECT_EQ(results.count(run.esn), 0u) << "a second record of " << run.esn;
        results[run.esn] = run.result;
        if (run.result == kResultRunning) {
            ASSERT_FALSE(run.steps.empty()) << run.esn;
            EXPECT_EQ(run.steps.back().name, "download");
            EXPECT_EQ(run.steps.back().result, kResultRunning);
            EXPECT_FALSE(run.steps.back().started.empty());
        } else {
            EXPECT_EQ(run.steps.size(), 3u) << run.esn;
        }
    }
    EXPECT_EQ(results, (std::map<std::string, std::string>{{EsnText(Esn(0)), kResultOk},
                                                           {EsnText(Esn(1)), kResultOk},
                                                           {EsnText(Esn(2)), kResultRunning},
                                                           {EsnText(Esn(3)), kResultRunning}}))
        << output;

    const test::CliRun again =
        test::RunCli(StationArgs({"--stop-after", "2"}), {"", {{"MV215_SPC", "000000"}}}, 300s);
    EXPECT_EQ(again.exit, 0) << again.output;
    EXPECT_NE(again.output.find("2 runs were left running"), std::string::npos) << again.output;
    using Results = std::multiset<std::string>;
    std::map<std::string, Results> all;
    for (const auto& run : SqliteStore(db).Find({})) all[run.esn].insert(run.result);
    EXPECT_EQ(all, (std::map<std::string, Results>{
                       {EsnText(Esn(0)), Results{kResultOk}},
                       {EsnText(Esn(1)), Results{kResultOk}},
                       {EsnText(Esn(2)), Results{kResultInterrupted, kResultOk}},
                       {EsnText(Esn(3)), Results{kResultInterrupted, kResultOk}}}))
        << again.output;
    std::set<std::string> doneBefore;
    for (const auto& line : Lines(again.output, "state"))
        if (line["step"] == "done before") doneBefore.insert(line["port"].get<std::string>());
    EXPECT_EQ(doneBefore, (std::set<std::string>{LinkPath(0), LinkPath(1)})) << again.output;
}

// The disk of the records fills while the station runs: the next terminal is not touched, its
// port shows the failure until there is room again, and then the terminal is done and
// recorded; the station ends with a failure all the same.
TEST_F(StationRunTest, AFullDiskHoldsTheNextTerminalUntilItsRunCanBeRecorded) {
    test::SmallDisk disk(dir.File("records"));
    const std::string db = disk.Folder() + "/results.db";
    test::CliProcess station(StationArgs({"--results", db, "--stop-after", "2"}),
                             {"", {{"MV215_SPC", "000000"}}});
    Plug(0);
    ASSERT_TRUE(station.WaitForOutput(
        [&](const std::string& out) {
            return !PortLines(out, "result", LinkPath(0), "end").empty();
        },
        120s))
        << station.Output();
    disk.Fill(station.Pid());
    Plug(1);
    // Told on the port, tried again, and told for the station.
    ASSERT_TRUE(station.WaitForOutput(
        [&](const std::string& out) {
            return PortLines(out, "result", LinkPath(1), "record").size() >= 2 &&
                   !Lines(out, "records").empty();
        },
        120s))
        << station.Output();
    const std::string held = station.Output();
    EXPECT_FALSE(Lines(held, "records").front()["stored"].get<bool>()) << held;
    EXPECT_TRUE(PortLines(held, "state", LinkPath(1), "download").empty()) << held;
    EXPECT_TRUE(PortLines(held, "progress", LinkPath(1)).empty()) << held;
    disk.Free(station.Pid());
    const test::CliRun run = station.Wait(300s);
    EXPECT_EQ(run.exit, 1) << run.output;
    EXPECT_TRUE(Lines(run.output, "records").back()["stored"].get<bool>()) << run.output;
    const auto runs = SqliteStore(db).Find({});
    ASSERT_EQ(runs.size(), 2u) << run.output;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(runs[static_cast<size_t>(i)].esn, EsnText(Esn(i)));
        EXPECT_EQ(runs[static_cast<size_t>(i)].result, kResultOk)
            << runs[static_cast<size_t>(i)].text;
        EXPECT_EQ(runs[static_cast<size_t>(i)].versionAfter,
                  sim::TerminalState::Load(StatePath(i)).softwareVersion);
    }
}

// A store that will not take the runs stops the start before any terminal is touched.
TEST_F(StationRunTest, AStoreThatRefusesTheRunsStopsTheStart) {
    const auto server = test::StartPgServer("right");
    ASSERT_TRUE(server);
    const std::string foreign = dir.File("foreign.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE runs (id TEXT, unit INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    struct Case {
        std::string results;
        std::string password;
        std::string told;
    };
    const Case cases[] = {
        {server->Location(), "wrong", "password authentication failed"},
        {foreign, "", "another layout"},
    };
    Plug(0);
    for (const Case& c : cases) {
        const test::CliRun run =
            test::RunCli(StationArgs({"--results", c.results, "--stop-after", "1"}),
                         {"", {{"MV215_SPC", "000000"}, {"PGPASSWORD", c.password}}}, 120s);
        EXPECT_EQ(run.exit, 1) << run.output;
        EXPECT_NE(run.output.find(c.told), std::string::npos) << run.output;
        EXPECT_TRUE(Lines(run.output, "state").empty()) << run.output;
        EXPECT_EQ(run.output.find("wrong"), std::string::npos) << run.output;
    }
}

// The lines of one file.
std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// With three terminals at once every line the workers log names its port and the terminal's
// ESN, and each run has its own log with its steps and its trace, named by its record's id.
TEST_F(StationRunTest, EachTerminalsLinesNameItAndEachRunHasItsOwnLog) {
    std::string config = test::ReadFile(ConfigPath());
    config.replace(config.find("RACE_LOG_FILTER=0"), 17, "RACE_LOG_FILTER=3");
    test::WriteFile(ConfigPath(), config);
    test::CliProcess station(StationArgs({"--stop-after", "3"}), {"", {{"MV215_SPC", "000000"}}});
    for (int i = 0; i < 3; ++i) Plug(i);
    const test::CliRun run = station.Wait(300s);
    ASSERT_EQ(run.exit, 0) << run.output;
    std::map<std::string, size_t> linesOf;  // by port
    std::vector<std::string> unnamed;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/log")) {
        if (entry.path().filename().string().rfind("Opr", 0) != 0) continue;
        for (const auto& line : FileLines(entry.path().string())) {
            bool named = false;
            for (int i = 0; i < 3; ++i) {
                const std::string port = LinkPath(i);
                if (line.find(port + " ESN ") == std::string::npos) continue;
                named = true;
                ++linesOf[port];
                EXPECT_NE(line.find(port + " ESN " + EsnText(Esn(i)) + " "), std::string::npos)
                    << line;
            }
            if (!named) unnamed.push_back(line);
        }
    }
    for (int i = 0; i < 3; ++i) EXPECT_GE(linesOf[LinkPath(i)], 5u) << LinkPath(i);
    // The station's own lines: its start and what it found in the store.
    EXPECT_LE(unnamed.size(), 2u) << testing::PrintToString(unnamed);

    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& record : runs) {
        const std::string path = home + "/log/runs/" + record.started.substr(0, 10) + "/" +
                                 record.esn + "-" + record.id + ".log";
        const std::string text = test::ReadFile(path);
        EXPECT_NE(text.find("step download"), std::string::npos) << path;
        EXPECT_NE(text.find("step verify"), std::string::npos) << path;
        EXPECT_NE(text.find("end: ok"), std::string::npos) << path;
        EXPECT_NE(text.find("Send Data:"), std::string::npos) << path << "\n"
                                                              << text.substr(0, 2000);
        // Only its own terminal's lines.
        for (const auto& line : FileLines(path)) {
            if (line.find(" ESN ") != std::string::npos) {
                EXPECT_NE(line.find(" ESN " + record.esn + " "), std::string::npos) << line;
            }
        }
        EXPECT_EQ(std::filesystem::status(path).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

// An image replaced on disk while the station runs changes nothing that is flashed: the next
// terminal gets the bytes of the start under the same job hash, and the station says so once.
TEST_F(StationRunTest, AnImageReplacedMidRunIsNotFlashed) {
    test::CliProcess station(StationArgs({"--stop-after", "2"}), {"", {{"MV215_SPC", "000000"}}});
    Plug(0);
    ASSERT_TRUE(station.WaitForOutput(
        [&](const std::string& out) {
            return !PortLines(out, "result", LinkPath(0), "end").empty();
        },
        120s))
        << station.Output();
    const std::string image = jobs + "/images/amss.bin";
    std::filesystem::rename(image, image + ".old");
    MakeImage("amss.bin", imageSize, "APP_V3");
    ASSERT_TRUE(station.WaitForOutput(
        [&](const std::string& out) {
            return out.find(image + " changed on disk after the start") != std::string::npos;
        },
        60s))
        << station.Output();
    Plug(1);
    const test::CliRun run = station.Wait(300s);
    ASSERT_EQ(run.exit, 0) << run.output;
    size_t told = 0;
    for (size_t at = run.output.find("changed on disk"); at != std::string::npos;
         at = run.output.find("changed on disk", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << run.output;
    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 2u) << run.output;
    EXPECT_EQ(runs[0].jobHash, runs[1].jobHash);
    EXPECT_EQ(sim::TerminalState::Load(StatePath(0)).images,
              sim::TerminalState::Load(StatePath(1)).images);
    // Nothing of the copy is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(home))
        EXPECT_EQ(entry.path().filename().string().rfind("station-job-", 0), std::string::npos)
            << entry.path();
}

// A port that another program holds without a lock is shown with that program.
TEST_F(StationRunTest, AHeldPortIsShownWithItsHolder) {
    const test::LineHolder holder(LinkPath(0));
    ASSERT_TRUE(holder.Started());
    test::CliProcess station(StationArgs(), {"", {{"MV215_SPC", "000000"}}});
    const std::string told = "held by sleep (process " + std::to_string(holder.Pid()) + ")";
    const bool shown = station.WaitForOutput(
        [&](const std::string& out) { return out.find(told) != std::string::npos; }, 60s);
    station.Signal(SIGINT);
    const test::CliRun run = station.Wait(120s);
    EXPECT_TRUE(shown) << run.output;
    EXPECT_EQ(run.exit, 130) << run.output;
}

// With --cards a data card is found by its interface string and another modem is left alone
// (in a fake sysfs tree, where the rescan finds it: the udev monitor stands aside there).
TEST_F(StationRunTest, ADataCardIsFoundByItsInterfaceString) {
    std::filesystem::create_directories(dir.File("dev"));
    test::FakeSysfs sysfs(dir.File("dev"));
    sysfs.Add({"ttyUSB0", test::Kind::kUsbSerial, "Some Modem"});
    Plug(0, {}, 0, dir.File("dev/ttyUSB0"));
    Plug(1, {}, 0, dir.File("dev/ttyUSB1"));
    test::CliProcess station(
        {"--home", home, "station", "run", JobPath(), "--cards", "--json", "--stop-after", "1"},
        {"", {{"MV215_SPC", "000000"}}});
    sysfs.Add({"ttyUSB1", test::Kind::kUsbSerial, std::string(kCardAppInterfaceName)});
    const test::CliRun run = station.Wait(300s);
    EXPECT_EQ(run.exit, 0) << run.output;
    const auto runs = SqliteStore(home + "/results.db").Find({});
    ASSERT_EQ(runs.size(), 1u) << run.output;
    EXPECT_EQ(runs[0].port, dir.File("dev/ttyUSB1"));
    EXPECT_EQ(runs[0].esn, EsnText(Esn(1)));
    EXPECT_EQ(runs[0].result, kResultOk) << runs[0].text;
}

// A job with a table: each terminal gets the IMSI, MDN, NAM name and NAI of its own row over the
// page files, and a terminal without a row fails by that reason with nothing written to it.
TEST_F(StationRunTest, EachTerminalGetsItsOwnRowOfTheTable) {
    baseState.nv.ReplaceValues(sim::FactoryNvItems());
    test::WriteFile(jobs + "/terminals.csv",
                    "ESN,IMSI,MDN,NAM_NAME,NAI\n" + EsnText(Esn(0)) +
                        ",310030912345670,8585550100,Unit A,a@line3.example\n" + EsnText(Esn(1)) +
                        ",311480000000001,8585550101,Unit B,b@line3.example\n");
    WriteJob(
        "[JOB]\nNAME=table\n[PARAMS]\nNAM=nam.hcp\nMIP=mip.hcp\nTABLE=terminals.csv\n"
        "[VERIFY]\nREAD_BACK=1\n");
    test::CliProcess station(StationArgs({"--stop-after", "2"}));
    Plug(2);
    ASSERT_TRUE(station.WaitForOutput(
        [](const std::string& out) { return !Lines(out, "result").empty(); }, 120s))
        << station.Output();
    Plug(0);
    Plug(1);
    const test::CliRun run = station.Wait(300s);
    EXPECT_EQ(run.exit, 0) << run.output;

    std::map<std::string, RunRecord> runs;  // by ESN
    for (const auto& record : SqliteStore(home + "/results.db").Find({})) runs[record.esn] = record;
    ASSERT_EQ(runs.size(), 3u) << run.output;
    const RunRecord& without = runs[EsnText(Esn(2))];
    EXPECT_EQ(without.result, kResultFailed);
    EXPECT_EQ(without.code, kCodeNoTableRow);
    EXPECT_NE(
        without.text.find("ESN " + EsnText(Esn(2)) + " has no row in " + jobs + "/terminals.csv"),
        std::string::npos)
        << without.text;
    EXPECT_TRUE(without.steps.empty());
    // A terminal saves its state at every change: this one had none.
    EXPECT_FALSE(std::filesystem::exists(StatePath(2)));

    struct Want {
        int terminal;
        std::map<std::string, std::string> nam;  // in NAM_0
        std::string nai;
    };
    const Want wants[] = {
        {0,
         {{"IMSI_MCC", "310"},
          {"IMSI_MNC", "03"},
          {"IMSI_MSIN", "0912345670"},
          {"DIREC_NUMBER", "8585550100"},
          {"NAM_NAME", "Unit A"}},
         "a@line3.example"},
        {1,
         {{"IMSI_MCC", "311"},
          {"IMSI_MNC", "48"},
          {"IMSI_MSIN", "0000000001"},
          {"DIREC_NUMBER", "8585550101"},
          {"NAM_NAME", "Unit B"}},
         "b@line3.example"},
    };
    for (const Want& want : wants) {
        SCOPED_TRACE(want.terminal);
        const RunRecord& record = runs[EsnText(Esn(want.terminal))];
        EXPECT_EQ(record.result, kResultOk) << record.text;
        ASSERT_EQ(record.steps.size(), 3u);
        EXPECT_EQ(record.steps[2].name, "verify");
        for (const std::string page : {"nam", "mip"}) {
            const std::string held = dir.File(page + std::to_string(want.terminal) + ".hcp");
            const test::CliRun read =
                test::RunCli({"--home", home, "--port", LinkPath(want.terminal), "params", "read",
                              "--page", page, "--out", held},
                             {"", {{"MV215_SPC", "000000"}}});
            ASSERT_EQ(read.exit, 0) << read.output;
            IniFile ini(held);
            if (page == "nam") {
                for (const auto& [key, value] : want.nam)
                    EXPECT_EQ(ini.Lookup("NAM_0", key).value_or("?"), value) << key;
            } else {
                EXPECT_EQ(ini.Lookup("SERVICE_PARA", "MIP_NAI").value_or("?"), want.nai);
            }
        }
    }
    // The rows went into copies: the job's own file is as it was.
    EXPECT_EQ(IniFile(jobs + "/nam.hcp").Lookup("NAM_0", "IMSI_MCC").value_or("?"), "310");
}

// station check reads the table as a run does: a bad one is named by line and column.
TEST_F(StationRunTest, StationCheckReadsTheTable) {
    WriteJob("[PARAMS]\nNAM=nam.hcp\nTABLE=terminals.csv\n");
    struct Case {
        std::string table;
        int exit;
        std::string said;
    };
    const Case cases[] = {
        {"ESN,MDN\n5a000010,8585550100\n5a000011,8585550101\n", 0, "(2 terminals)"},
        {"ESN,MDN\n5a000010,8585550100\n5A000010,8585550101\n", 1,
         "terminals.csv: line 3: column ESN: 5a000010 is on line 2 too"},
    };
    for (const Case& c : cases) {
        test::WriteFile(jobs + "/terminals.csv", c.table);
        const test::CliRun run = test::RunCli({"--home", home, "station", "check", JobPath()});
        EXPECT_EQ(run.exit, c.exit) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
}

// The records go to a PostgreSQL server that is stopped while a terminal downloads and started
// again: every run arrives there once, and the queue is empty at the end.
TEST_F(StationRunTest, AServerStoppedMidRunAndStartedAgainGetsEveryRunOnce) {
    const auto server = test::StartPgServer();
    ASSERT_TRUE(server);
    // The password comes as libpq reads it: the command line refuses one.
    const std::string location = server->Location();
    test::CliProcess station(StationArgs({"--results", location, "--stop-after", "3"}),
                             {"", {{"MV215_SPC", "000000"}, {"PGPASSWORD", "hunter2"}}});
    const auto ended = [](size_t count) {
        return [count](const std::string& out) { return Lines(out, "result").size() >= count; };
    };
    Plug(0);
    ASSERT_TRUE(station.WaitForOutput(ended(1), 120s)) << station.Output();
    Plug(1, {}, 115200);
    ASSERT_TRUE(station.WaitForOutput(
        [&](const std::string& out) {
            for (const auto& line : Lines(out, "progress"))
                if (line["port"] == LinkPath(1)) return true;
            return false;
        },
        120s))
        << station.Output();
    server->Stop();
    ASSERT_TRUE(station.WaitForOutput(ended(2), 120s)) << station.Output();
    // The outage is on the screen while it lasts.
    ASSERT_TRUE(station.WaitForOutput(
        [](const std::string& out) {
            for (const auto& line : Lines(out, "records"))
                if (line["waiting"].get<int>() >= 1) return true;
            return false;
        },
        120s))
        << station.Output();
    server->Start();
    Plug(2);
    const test::CliRun run = station.Wait(300s);
    EXPECT_EQ(run.exit, 0) << run.output;
    EXPECT_EQ(run.output.find("hunter2"), std::string::npos) << run.output;

    std::multiset<std::string> esns;
    for (const auto& record : PgStore(location).Find({})) {
        EXPECT_EQ(record.result, kResultOk) << record.esn << " " << record.text;
        EXPECT_EQ(record.steps.size(), 3u) << record.esn;
        esns.insert(record.esn);
    }
    EXPECT_EQ(esns,
              (std::multiset<std::string>{EsnText(Esn(0)), EsnText(Esn(1)), EsnText(Esn(2))}));
    EXPECT_TRUE(SqliteStore(home + "/" + kServerQueueFile).Find({}).empty());
    const test::CliRun report =
        test::RunCli({"--home", home, "station", "report", "--json", "--results", location});
    ASSERT_EQ(report.exit, 0) << report.output;
    EXPECT_EQ(nlohmann::json::parse(report.output).size(), 3u) << report.output;
}

}  // namespace
}  // namespace pst::station
