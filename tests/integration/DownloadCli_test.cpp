/*
 * Runs the built mv215pst-cli as a child process against a simulated terminal that lives in the
 * test process, and checks exit status, output, log files and the state the terminal saved. SetUp
 * makes a home folder with a configuration and two images; a test then starts a terminal with
 * chosen faults on the path "line" and passes the same path as --port. Exit statuses carry much of
 * the meaning: 2 for wrong usage, 3 for a port that cannot be opened, 4 for silence, 5 for a
 * refusal, 130 for a cancelled run.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/platform/UniqueFd.h"
#include "download/ImageFileWriter.h"
#include "logging/SafeFormat.h"
#include "servpara/PrlFile.h"
#include "sim/FactoryNv.h"
#include "sim/SimServer.h"
#include "sim/TerminalState.h"
#include "support/ChildProcess.h"
#include "support/FakeSysfs.h"
#include "support/JsonSchemaCheck.h"
#include "support/LogLines.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

// The command-line program with its output (both streams) on a pipe, or on a pseudo-terminal
// when asked; `stdoutOnly` reads standard output alone, as a script does.
class CliProcess : public test::ChildProcess {
public:
    // When both flags are set the pseudo-terminal wins, as it is tested first. With neither,
    // standard output and standard error arrive mixed, so tests that parse JSON ask for standard
    // output alone.
    explicit CliProcess(std::vector<std::string> args, bool onTerminal = false,
                        bool stdoutOnly = false)
        : ChildProcess(test::BuiltProgram("mv215pst-cli"), std::move(args),
                       onTerminal   ? test::ChildOutput::Terminal()
                       : stdoutOnly ? test::ChildOutput::StandardOnly()
                                    : test::ChildOutput{}) {}
};

// Written into the images and into the simulated terminal alike, so that the two agree on the
// hardware.
constexpr const char* kHardware = "MV215_HW_A";

class DownloadCliTest : public ::testing::Test {
protected:
    // The two folders come first because the images and ToolCfg.ini are written into them. No
    // terminal is started here: tests choose its options, and some need the line to be missing at
    // first.
    void SetUp() override {
        home = dir.File("home");
        images = dir.File("images");
        std::filesystem::create_directory(home);
        std::filesystem::create_directory(images);
        MakeImage("boot.bin", 2000, "OTHER_V2");
        MakeImage("amss.bin", 70000, "APP_V2");
        WriteConfig("2", images, "");
    }
    void TearDown() override {
        if (server) server->Stop();
    }

    // The content depends on the size: the 2000-byte image starts with 0xD0 and the 70000-byte one
    // with 0x70, the low bytes of their sizes, so the two images do not share their data. Calling
    // it again with the same name replaces the image.
    void MakeImage(const std::string& name, size_t size, const std::string& version) {
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + size);
        ASSERT_TRUE(ImageFileWriter({kHardware, version, 0}).Write(images + "/" + name, data));
    }
    // Replaces the whole file. `extra` lands at the end of the [DOWNLOADER] section, so it must be
    // whole lines that end in a newline, or the [LOGGERS] heading would be joined to its last key.
    // Type 2 sends boot.bin and amss.bin, type 3 only boot.bin; the number before a file name is
    // the image type the terminal records.
    void WriteConfig(const std::string& type, const std::string& folder, const std::string& extra) {
        test::WriteFile(home + "/ToolCfg.ini",
                        "[DOWNLOADER]\nDLOAD_TYPE=" + type + "\nDLOAD_FILES_FOLDER=" + folder +
                            "\nDLOAD_FILE_LIST2=|1|boot.bin|5|amss.bin|\n"
                            "DLOAD_FILE_LIST3=|1|boot.bin|\nDLOAD_MODE_WAIT_TIME=5\n"
                            "DLOAD_RESET_WAIT_TIME=5\n" +
                            extra + "[LOGGERS]\nRACE_LOG_FILTER=0\n");
    }
    // The state path, the hardware identity and the two next versions are set here and override
    // what the caller put there; other options pass through. The next versions match those of the
    // images, so a finished download ends with the versions it sent. A test that replaces a
    // running terminal stops it first, because both use the same line.
    void StartTerminal(sim::SimOptions o = {}) {
        o.statePath = dir.File("terminal.json");
        o.state.hardwareId = kHardware;
        o.state.nextAppVersion = "APP_V2";
        o.state.nextOtherVersion = "OTHER_V2";
        server = std::make_unique<sim::SimServer>(std::move(o));
        server->Start(dir.File("line"));
    }
    std::vector<std::string> Download(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--home", home, "--port", dir.File("line"), "download"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // The terminal writes its state file only when something changes, so a missing file means that
    // no image arrived. The file is read as it stands, which is why tests with several runs delete
    // it in between when they count images.
    std::vector<sim::ReceivedImage> Received() const {
        const std::string path = dir.File("terminal.json");
        if (!std::filesystem::exists(path)) return {};
        return sim::TerminalState::Load(path).images;
    }

    // Declared before the server, so it is destroyed after it: the simulator keeps its line and
    // its state file in this folder.
    test::TempDir dir;
    std::string home;
    std::string images;
    std::unique_ptr<sim::SimServer> server;
};

// The command goes after --home and --port, so a caller can start it with further global options,
// such as --timeout 1, before the subcommand.
std::vector<std::string> Args(const std::vector<std::string>& command, const std::string& home,
                              const std::string& line) {
    std::vector<std::string> args = {"--home", home, "--port", line};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// info and reset tell and serve every state of the terminal, and never call silence a success.
// Terminals restart in two seconds, as real ones take their time: a reset is done only once the
// terminal is seen back.
TEST_F(DownloadCliTest, InfoAndResetInEveryState) {
    struct Case {
        const char* name;
        // Changes the options of a fresh terminal just before it starts, so no fault carries over
        // from one case to the next.
        std::function<void(sim::SimOptions&)> terminal;
        std::vector<std::string> command;
        int exit;
        const char* said;
    };
    const auto forced = [](sim::SimOptions& o) { o.forcedBoot = true; };
    const auto silent = [](sim::SimOptions& o) { o.faults.dropRate = 1.0; };
    const auto refusing = [](sim::SimOptions& o) {
        o.faults.errors.push_back({0x29, std::nullopt, 0x13, 0});
    };
    const auto noMakerSubsystem = [](sim::SimOptions& o) { o.makerSubsystem = false; };
    // Loses one answer to command 0x29 with the data 0200. The case still expects success: a reset
    // is judged by the terminal coming back, not by its answer.
    const auto resetAnswerLost = [](sim::SimOptions& o) {
        o.faults.lostAnswers.push_back(sim::LostAnswerFault::Parse("29/0200:1"));
    };
    // Status command 0x0C is answered with error 0x16, and that number must reach the user in the
    // message.
    const auto statusNotAccepted = [](sim::SimOptions& o) {
        o.faults.errors.push_back({0x0C, std::nullopt, 0x16, 0});
    };
    // Silence must end in 4 and a refusal in 5, so a script can tell a dead line from a terminal
    // that said no. The cases with status 0 also pin the words, as a reset from the waiting state
    // is told differently from one out of the application.
    const Case cases[] = {
        {"application, info", [](sim::SimOptions&) {}, {"info"}, 0, "State:    application"},
        {"waiting, info", forced, {"info"}, 0, "State:    waiting for a forced download"},
        {"no version request, info",
         [](sim::SimOptions& o) { o.generation = sim::Generation::kCurrentNoHeader; },
         {"info"},
         5,
         "names no request for its version"},
        {"no maker's subsystem, info", noMakerSubsystem, {"info"}, 0, "Maker's subsystem:  none"},
        {"no maker's subsystem, reset",
         noMakerSubsystem,
         {"reset"},
         5,
         "refused the maker's mode query"},
        {"silent, info", silent, {"--timeout", "1", "info"}, 4, "the terminal does not answer"},
        {"application, reset",
         [](sim::SimOptions&) {},
         {"reset"},
         0,
         "taken offline and reset, and runs its application again"},
        {"reset answer lost, reset",
         resetAnswerLost,
         {"reset"},
         0,
         "taken offline and reset, and runs its application again"},
        {"waiting, reset",
         forced,
         {"reset"},
         0,
         "waiting for a forced download was reset; the terminal runs its application again"},
        {"silent, reset", silent, {"--timeout", "1", "reset"}, 4, "the terminal does not answer"},
        {"refusing, reset", refusing, {"reset"}, 5, "refused to go offline, so it was not reset"},
        {"status not accepted, reset", statusNotAccepted, {"reset"}, 5, "(error response 0x16)"},
    };
    for (const auto& c : cases) {
        sim::SimOptions o;
        o.restartMs = 2000;
        c.terminal(o);
        // The old terminal has to leave the line before the next one is started on it.
        if (server) server->Stop();
        StartTerminal(std::move(o));
        CliProcess cli(Args(c.command, home, dir.File("line")));
        EXPECT_EQ(cli.WaitExit(30s), c.exit) << c.name << "\n" << cli.Output();
        EXPECT_NE(cli.Output().find(c.said), std::string::npos) << c.name << "\n" << cli.Output();
    }
}

// A terminal without the maker's subsystem is shown by what every CDMA terminal tells; a
// download into it is refused before anything is sent.
TEST_F(DownloadCliTest, ATerminalWithoutTheMakersSubsystemIsIdentifiedAndNotDownloadedInto) {
    sim::SimOptions o;
    o.makerSubsystem = false;
    o.state.esn = 0x12345678;
    StartTerminal(std::move(o));
    // Standard output alone: notes on standard error would otherwise mix with the object and the
    // parse below would fail.
    CliProcess info(Args({"--json", "info"}, home, dir.File("line")), false, true);
    ASSERT_EQ(info.WaitExit(30s), 0) << info.Output();
    const auto j = nlohmann::json::parse(info.Output());
    EXPECT_EQ(j["maker_subsystem"], false);
    EXPECT_EQ(j["esn"], "12345678");
    EXPECT_EQ(j["version_directory"], "MV215_HW");
    EXPECT_EQ(j["compile_date"], "Jan 15 2025");
    EXPECT_EQ(j["mobile_model"], 215);
    EXPECT_EQ(j["state"], "application");

    CliProcess download(Download({"--yes"}));
    EXPECT_EQ(download.WaitExit(30s), 5) << download.Output();
    EXPECT_NE(download.Output().find("has no maker's subsystem"), std::string::npos)
        << download.Output();
    EXPECT_NE(download.Output().find("nothing was sent and the terminal is as it was"),
              std::string::npos)
        << download.Output();
    // The terminal saves its state at every change: it had none.
    EXPECT_FALSE(std::filesystem::exists(dir.File("terminal.json")));
}

// The configured pairs of number and name, |2|Full|3|Other|, must come back in the message as "2
// (Full), 3 (Other)", so the user sees what can be chosen. Both mistakes exit with 2, and the
// running terminal shows that nothing was sent.
TEST_F(DownloadCliTest, TypeOrFolderThatDoesNotExistIsAUsageError) {
    WriteConfig("2", images, "DLOAD_TYPES=|2|Full|3|Other|\n");
    StartTerminal();
    struct Case {
        std::vector<std::string> options;
        std::string said;
    };
    const Case cases[] = {
        {{"--type", "7"},
         "download type 7 is not configured in " + home +
             "/ToolCfg.ini; the types are 2 (Full), 3 (Other)"},
        {{"--folder", dir.File("nowhere")},
         "the image folder " + dir.File("nowhere") + " does not exist or cannot be read"},
    };
    for (const auto& c : cases) {
        CliProcess cli(Download(c.options));
        EXPECT_EQ(cli.WaitExit(30s), 2) << cli.Output();
        EXPECT_NE(cli.Output().find(c.said), std::string::npos) << cli.Output();
    }
    EXPECT_TRUE(Received().empty());
}

// The restore a download could not do, sent by hand; checked in the terminal's NV.
TEST_F(DownloadCliTest, RestoreByHandBringsTheBackupBack) {
    struct Case {
        const char* name;
        bool forcedBoot;
        bool refuse;
        int exit;
        bool restored;
        const char* said;
    };
    // Only the first case may change the NV. The second terminal refuses the restore itself, the
    // third is not in its application; both exit with 5 and keep the changed value.
    const Case cases[] = {
        {"restored", false, false, 0, true, "restored its NV data from its backup and was reset"},
        {"refused by the terminal", false, true, 5, false, "refused to restore its NV data"},
        {"outside the application", true, false, 5, false, "only into its application"},
    };
    for (const auto& c : cases) {
        sim::SimOptions o;
        o.forcedBoot = c.forcedBoot;
        o.faults.refuseRestore = c.refuse;
        sim::NvData saved{};
        saved[0] = 1;  // the second NAM
        saved[1] = 0x42;
        sim::TerminalState& state = o.state;
        ASSERT_EQ(state.nv.Write(10, saved), sim::kNvDone);
        // The backup is taken while the item holds 0x42, and the item is changed to 0x17
        // afterwards. With the order reversed the NV would equal the backup from the start and the
        // test would prove nothing.
        state.backup = sim::NvBackup{2, state.nv.Items(), state.prl};
        sim::NvData changed = saved;
        changed[1] = 0x17;
        ASSERT_EQ(state.nv.Write(10, changed), sim::kNvDone);
        // Copied now because the options, and `state` with them, are moved into the simulator
        // below.
        const auto backupItems = state.backup->items;
        if (server) server->Stop();
        state.Save(dir.File("terminal.json"));  // the terminal saves only what changes
        StartTerminal(std::move(o));
        CliProcess cli(Args({"restore"}, home, dir.File("line")));
        EXPECT_EQ(cli.WaitExit(30s), c.exit) << c.name << "\n" << cli.Output();
        EXPECT_NE(cli.Output().find(c.said), std::string::npos) << c.name << "\n" << cli.Output();
        server->Stop();
        const auto after = sim::TerminalState::Load(dir.File("terminal.json"));
        // Compares the whole NV with the backup, so a partial restore counts as none. The backup
        // itself must still be there in all three cases, also after a restore that worked.
        EXPECT_EQ(after.nv.Items() == backupItems, c.restored) << c.name;
        EXPECT_TRUE(after.backup.has_value()) << c.name;
    }
}

// A script's chain meets a terminal that takes three seconds to restart: the download returns
// only once the terminal is back, so the parameter write that follows finds it answering.
TEST_F(DownloadCliTest, DownloadThenParamsWriteInAShellChain) {
    sim::SimOptions o;
    o.restartMs = 3000;
    StartTerminal(std::move(o));
    const std::string line = dir.File("line");
    const std::string nam = dir.File("nam.hcp");
    // Makes the parameter file that the second half of the chain writes back, before the download
    // starts.
    CliProcess read(
        Args({"params", "read", "--page", "nam", "--out", nam, "--spc", "000000"}, home, line));
    ASSERT_EQ(read.WaitExit(60s), 0) << read.Output();
    // The arguments after the script become $0 to $3: the program, the home, the line and the
    // file, so no path has to be quoted inside the script. Because of && the write runs only after
    // a download that exited with 0, and the shell then returns the status of the write.
    const std::string script =
        "\"$0\" --home \"$1\" --port \"$2\" download --yes && "
        "\"$0\" --home \"$1\" --port \"$2\" params write --page nam --in \"$3\" --spc 000000";
    test::ChildProcess chain("/bin/sh",
                             {"-c", script, test::BuiltProgram("mv215pst-cli"), home, line, nam},
                             test::ChildOutput{});
    EXPECT_EQ(chain.WaitExit(120s), 0) << chain.Output();
    EXPECT_NE(chain.Output().find("waiting for the terminal to restart"), std::string::npos)
        << chain.Output();
    EXPECT_EQ(Received().size(), 2u);
}

// --timeout bounds every command's wait for a terminal that does not answer: each ends with
// exit 4 long before the default 15 seconds would.
TEST_F(DownloadCliTest, TimeoutBoundsEveryCommandAgainstASilentTerminal) {
    sim::SimOptions o;
    o.faults.dropRate = 1.0;
    StartTerminal(std::move(o));
    // Commands that need an SPC get one here, so that they reach the terminal and do not stop at a
    // missing option. The limit of 10 seconds below lies under the default wait of 15, so a
    // command that ignored --timeout would still be running and fail the check.
    const std::vector<std::vector<std::string>> commands = {
        {"info"},
        {"reset"},
        {"restore"},
        {"wait"},
        {"download", "--yes"},
        {"params", "read", "--page", "nam", "--out", dir.File("nam.hcp"), "--spc", "000000"},
        {"mru", "clear", "--spc", "000000"},
        {"prl", "read", "--out", dir.File("roam.prl"), "--spc", "000000"},
    };
    for (const auto& command : commands) {
        std::vector<std::string> args = {"--timeout", "1"};
        args.insert(args.end(), command.begin(), command.end());
        CliProcess cli(Args(args, home, dir.File("line")));
        EXPECT_EQ(cli.WaitExit(10s), 4) << command[0] << "\n" << cli.Output();
    }
}

// A card still enumerating: the port appears after the command started, within --timeout.
// `wait` says when the terminal is there, in the state asked for.
TEST_F(DownloadCliTest, WaitForAPortThatAppearsLateAndForAState) {
    CliProcess wait(Args({"--timeout", "20", "--json", "wait", "--state", "application"}, home,
                         dir.File("line")));
    // The terminal is started only after the program has said that it waits. Without this step the
    // line could exist before the program looked for it, and the late arrival would go untested.
    ASSERT_TRUE(wait.WaitForOutput(
        [](const std::string& out) {
            return out.find("waiting for the port") != std::string::npos;
        },
        10s))
        << wait.Output();
    sim::SimOptions o;
    o.restartMs = 1000;
    StartTerminal(std::move(o));
    EXPECT_EQ(wait.WaitExit(30s), 0) << wait.Output();
    EXPECT_NE(wait.Output().find("\"state\":\"application\""), std::string::npos) << wait.Output();

    // This port does not appear at all, so the wait ends with 3, the status for a port, and not
    // with the 4 of a terminal that stays silent.
    CliProcess late({"--home", home, "--port", dir.File("none"), "--timeout", "1", "info"});
    EXPECT_EQ(late.WaitExit(10s), 3) << late.Output();

    // Here the port opens and the terminal answers, but in another state than the one asked for.
    // That ends with 4, and the message gives the state last seen.
    CliProcess boot(
        Args({"--timeout", "1", "wait", "--state", "bootloader"}, home, dir.File("line")));
    EXPECT_EQ(boot.WaitExit(10s), 4) << boot.Output();
    EXPECT_NE(boot.Output().find("last seen: application"), std::string::npos) << boot.Output();
}

TEST_F(DownloadCliTest, ImageMakeVerifyAndInfo) {
    const std::string raw = dir.File("raw");
    test::WriteFile(raw, std::string(40000, 'x'));
    const std::string image = dir.File("made.bin");
    {
        CliProcess make({"image", "make", "--hw", "HW_X", "--version", "V_9", "--data", raw,
                         "--out", image, "--header-length", "300"});
        EXPECT_EQ(make.WaitExit(10s), 0) << make.Output();
    }
    CliProcess info({"image", "info", image});
    EXPECT_EQ(info.WaitExit(10s), 0) << info.Output();
    for (const char* line :
         {"Header length:     300\n", "Data length:       40000\n", "Hardware identity: HW_X\n",
          "Version:           V_9\n", "Chunks:            3\n"})
        EXPECT_NE(info.Output().find(line), std::string::npos) << line << info.Output();

    const std::string broken = dir.File("broken.bin");
    std::filesystem::copy_file(image, broken);
    // One byte short: the header of 300 and the data of 40000 make 40300, the copy has 40299.
    std::filesystem::resize_file(broken, 300 + 39999);
    // The good file comes first and must still be reported as OK, while the one broken file turns
    // the exit status of the whole command into 1.
    CliProcess verify({"image", "verify", image, broken});
    EXPECT_EQ(verify.WaitExit(10s), 1);
    EXPECT_NE(verify.Output().find(image + ": OK\n"), std::string::npos) << verify.Output();
    EXPECT_NE(verify.Output().find(broken + ": FAILED (file length"), std::string::npos)
        << verify.Output();

    // A header too small for the chunk table makes nothing.
    CliProcess refused({"image", "make", "--hw", "HW_X", "--version", "V_9", "--data", raw, "--out",
                        dir.File("none.bin"), "--header-length", "194"});
    EXPECT_EQ(refused.WaitExit(10s), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.bin")));
}

TEST_F(DownloadCliTest, DownloadPrintsItsStatesAndFinishes) {
    // The simulated terminal's software version differs from that of the images, so no question
    // comes up and the download needs no --yes. The output goes to a pipe, which is why progress
    // is expected as plain "progress:" lines.
    StartTerminal();
    CliProcess cli(Download());
    EXPECT_EQ(cli.WaitExit(60s), 0) << cli.Output();
    for (const char* text :
         {"Preparing the download", "Downloading boot.bin...", "Downloading amss.bin...",
          "progress: 100%", "The download finished successfully."})
        EXPECT_NE(cli.Output().find(text), std::string::npos) << text << "\n" << cli.Output();
    EXPECT_EQ(Received().size(), 2u);
}

// The run's operation log names the terminal before the download's first line: every line
// after its first two (the run's start and the terminal's ESN) carries the ESN.
TEST_F(DownloadCliTest, DownloadLogLinesNameTheTerminal) {
    StartTerminal();
    CliProcess cli(Download());
    ASSERT_EQ(cli.WaitExit(60s), 0) << cli.Output();
    const std::string esn =
        SafeFormat("%08x", {sim::TerminalState::Load(dir.File("terminal.json")).esn});
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/log"))
        if (entry.path().filename().string().starts_with("Opr"))
            for (const auto& line : test::CrLfLines(test::ReadFile(entry.path().string())))
                lines.push_back(line);
    // More than three lines, so lines[1] exists and the loop from index 2 has at least two lines
    // to check.
    ASSERT_GT(lines.size(), 3u);
    EXPECT_NE(lines[1].find("terminal ESN " + esn), std::string::npos) << lines[1];
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find("] ESN " + esn + " "), std::string::npos) << lines[i];
}

TEST_F(DownloadCliTest, TypeAndFolderOverrideOnlyThisRun) {
    // Type 1 and a folder that does not exist: the run can succeed only if both options replace
    // the configured values. The file is compared as a whole afterwards, so the options must not
    // be saved into it.
    WriteConfig("1", "/nonexistent", "");
    const std::string before = test::ReadFile(home + "/ToolCfg.ini");
    StartTerminal();
    CliProcess cli(Download({"--type", "3", "--folder", images}));
    EXPECT_EQ(cli.WaitExit(60s), 0) << cli.Output();
    const auto received = Received();
    ASSERT_EQ(received.size(), 1u);  // the list of type 3
    // The number in front of boot.bin in the list of type 3, not the download type.
    EXPECT_EQ(received[0].type, 1);
    EXPECT_EQ(test::ReadFile(home + "/ToolCfg.ini"), before);
}

TEST_F(DownloadCliTest, QuestionsAreAnsweredByTheOptions) {
    struct Case {
        std::vector<std::string> options;
        int exit;
        const char* said;
    };
    // Without an option and without a terminal to ask on, the answer is No, so an unattended run
    // changes nothing unless --yes allows it. Both ways to No end alike, with exit status 1 and
    // code 1210.
    const Case cases[] = {
        {{"--no"}, 1, "Download anyway? No (--no)"},
        {{}, 1, "Download anyway? No (no terminal to ask"},
        {{"--yes"}, 0, "Download anyway? Yes (--yes)"},
    };
    for (const auto& c : cases) {
        sim::SimOptions o;
        o.state.softwareVersion = "APP_V2";  // what the images carry
        if (server) server->Stop();
        StartTerminal(std::move(o));
        CliProcess cli(Download(c.options));
        EXPECT_EQ(cli.WaitExit(60s), c.exit) << cli.Output();
        EXPECT_NE(cli.Output().find(c.said), std::string::npos) << cli.Output();
        if (c.exit == 1) {
            EXPECT_NE(cli.Output().find("error: The download was cancelled. (code 1210)"),
                      std::string::npos)
                << cli.Output();
        }
    }
}

TEST_F(DownloadCliTest, FailureExitsWithTheCodesText) {
    std::filesystem::remove(images + "/boot.bin");
    StartTerminal();
    CliProcess cli(Download());
    EXPECT_EQ(cli.WaitExit(60s), 1) << cli.Output();
    // Said once, with the whole path.
    const std::string said = "error: The image file " + images + "/boot.bin does not exist.";
    // The second search starts one character after the first match, so any further "error:" line
    // is found and fails the test.
    const size_t at = cli.Output().find(said);
    EXPECT_NE(at, std::string::npos) << cli.Output();
    EXPECT_EQ(cli.Output().find("error:", at + 1), std::string::npos) << cli.Output();
    EXPECT_NE(cli.Output().find("(code 1207)"), std::string::npos) << cli.Output();
}

// A download that cannot start says why in the terms of the cause, and sends nothing.
TEST_F(DownloadCliTest, ADownloadThatCannotStartNamesItsCause) {
    struct Case {
        const char* name;
        bool silent;
        std::vector<std::string> options;
        std::string config;  // the [DOWNLOADER] type and lists, when not the usual
        int exit;
        std::string said;
    };
    const std::string configPath = home + "/ToolCfg.ini";
    // A silent terminal gives the same message with and without --force. The case with its own
    // configuration stays last: the file is not written back, so a case after it with an empty
    // `config` would run with the empty image list.
    const Case cases[] = {
        {"silent", true, {"--yes"}, "", 4, "the terminal does not answer"},
        {"silent, forced", true, {"--force", "--yes"}, "", 4, "the terminal does not answer"},
        {"type without images",
         false,
         {"--yes"},
         "DLOAD_TYPE=2\nDLOAD_FILE_LIST2=\n",
         1,
         "DLOAD_FILE_LIST2 in " + configPath + " names no image for download type 2"},
    };
    for (const auto& c : cases) {
        if (server) server->Stop();
        std::filesystem::remove(dir.File("terminal.json"));
        sim::SimOptions o;
        if (c.silent) o.faults.dropRate = 1.0;
        StartTerminal(std::move(o));
        // Replaces the file written by SetUp. The type and the list come from the case; the folder
        // stays valid, so that the empty list is the only thing wrong.
        if (!c.config.empty())
            test::WriteFile(configPath, "[DOWNLOADER]\nDLOAD_FILES_FOLDER=" + images + "\n" +
                                            c.config + "[LOGGERS]\nRACE_LOG_FILTER=0\n");
        std::vector<std::string> args = Download(c.options);
        args.insert(args.begin(), {"--timeout", "2"});
        CliProcess cli(args);
        EXPECT_EQ(cli.WaitExit(60s), c.exit) << c.name << "\n" << cli.Output();
        EXPECT_NE(cli.Output().find(c.said), std::string::npos) << c.name << "\n" << cli.Output();
        EXPECT_TRUE(Received().empty()) << c.name;
    }
}

// Declared early because the signal test uses it; the definition stands with the JSON tests below.
std::vector<nlohmann::json> JsonLines(const std::string& output);

// The operation log of the home, whole.
std::string OperationLog(const std::string& home) {
    std::string all;
    for (const auto& f : std::filesystem::recursive_directory_iterator(home))
        if (f.path().filename().string().starts_with("Opr")) all += test::ReadFile(f.path());
    return all;
}

// The search goes on one character after the start of the last match, so overlapping matches count
// too: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Ctrl-C, SIGTERM and SIGHUP (a closed window, a dropped connection) cancel the transfer at the
// same safe point, with the same final line and the same log line.
TEST_F(DownloadCliTest, SignalsCancelTheTransfer) {
    // The three signals share one set of checks, so a signal that took another way out would show
    // as a different status, last line or log entry.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        if (server) server->Stop();
        // State and logs of the previous signal must go, because the checks below count one
        // received image and one log line for this run alone.
        std::filesystem::remove(dir.File("terminal.json"));
        std::filesystem::remove_all(home + "/log");
        MakeImage("amss.bin", 400000, "APP_V2");
        WriteConfig("2", images, "DOWNLOAD_PACKET_SIZE=1\n");
        sim::SimOptions o;
        o.latencyMs = 5;  // some 400 packets: seconds of transfer
        StartTerminal(std::move(o));
        std::vector<std::string> args = Download();
        args.push_back("--json");
        CliProcess cli(args, false, true);
        // Once amss.bin is named, boot.bin has been sent in full and the large image is on its
        // way, so the signal lands inside a transfer.
        ASSERT_TRUE(cli.WaitForOutput("\"image\":\"amss.bin\"", 30s)) << cli.Output();
        cli.Signal(sig);
        // All three signals give 130. It is not 128 plus the signal number, which would be 143 for
        // SIGTERM and 129 for SIGHUP.
        EXPECT_EQ(cli.WaitExit(30s), 130) << sig << cli.Output();
        const auto lines = JsonLines(cli.Output());
        ASSERT_FALSE(lines.empty()) << sig;
        EXPECT_EQ(lines.back()["type"], "error") << sig;
        EXPECT_EQ(lines.back()["exit"], 130) << sig;
        EXPECT_NE(lines.back()["text"].get<std::string>().find("The download was cancelled."),
                  std::string::npos)
            << sig;
        // An image cut off half-way is not recorded as received, so the count stays at 1.
        EXPECT_EQ(Received().size(), 1u) << sig;  // boot.bin only
        EXPECT_EQ(Count(OperationLog(home), "The download was cancelled."), 1u)
            << sig << "\n"
            << OperationLog(home);
    }
}

// Past the last image the run finishes: each signal is refused with the reason, and the
// terminal is left in its new application.
TEST_F(DownloadCliTest, SignalsAfterTheLastImageAreRefusedAndTheRunFinishes) {
    sim::SimOptions o;
    o.restartMs = 1500;  // the reset wait lasts
    StartTerminal(std::move(o));
    CliProcess cli(Download());
    ASSERT_TRUE(cli.WaitForOutput("Resetting the terminal...", 30s)) << cli.Output();
    cli.Signal(SIGINT);
    // The second signal is sent only after the first refusal has been printed. Sent together, the
    // two could be answered by one line, and the count of two below would not hold.
    ASSERT_TRUE(cli.WaitForOutput("not cancelled: Every image is in the terminal", 10s))
        << cli.Output();
    cli.Signal(SIGHUP);
    EXPECT_EQ(cli.WaitExit(60s), 0) << cli.Output();
    EXPECT_EQ(Count(cli.Output(), "not cancelled: "), 2u) << cli.Output();
    EXPECT_EQ(Received().size(), 2u);
    EXPECT_EQ(sim::TerminalState::Load(dir.File("terminal.json")).softwareVersion, "APP_V2");
}

// A restore the download could not finish leaves a note; the next download refuses to back up
// over it, and the restore the message names brings the NV data back and ends the note.
TEST_F(DownloadCliTest, UnrestoredBackupIsRestoredByTheWayTheMessageNames) {
    sim::SimOptions o;
    sim::NvData value{};
    value[0] = 1;
    value[1] = 0x5A;
    ASSERT_EQ(o.state.nv.Write(10, value), sim::kNvDone);
    // The NV as it was before any download, copied before the options are moved into the
    // simulator; the last check compares against it.
    const auto nvBefore = o.state.nv.Items();
    // Command 4B with the data FF81 is answered with error 0x13 three times. That equals
    // DLOAD_TRANS_RETRY_TIMES below, so the tries of the first run meet the refusals and the
    // restore by hand later meets none.
    o.faults.errors = {sim::ErrorFault::Parse("4B/FF81:13:3")};  // the run's restore refused
    StartTerminal(std::move(o));
    WriteConfig("2", images,
                "DLOAD_AUTO_BACKUP_RESTORE=1\nDLOAD_REBUILD_EFS_KEY=1\nDLOAD_HIDDEN_OPTS=SHOW\n"
                "DLOAD_TRANS_RETRY_TIMES=3\n");
    {
        CliProcess cli(Download({"--yes"}));
        EXPECT_EQ(cli.WaitExit(60s), 4) << cli.Output();
        EXPECT_NE(cli.Output().find("mv215pst-cli restore"), std::string::npos) << cli.Output();
    }
    // The note left here is what makes the next download stop with code 1212. Overwriting the
    // backup at this point would lose the only copy of the NV data.
    EXPECT_FALSE(std::filesystem::is_empty(home + "/NvBackups"));
    {
        CliProcess cli(Download({"--yes"}));
        EXPECT_EQ(cli.WaitExit(60s), 1) << cli.Output();
        EXPECT_NE(cli.Output().find("(code 1212)"), std::string::npos) << cli.Output();
    }
    {
        CliProcess cli(Args({"restore"}, home, dir.File("line")));
        EXPECT_EQ(cli.WaitExit(30s), 0) << cli.Output();
    }
    // The note must go and the folder must stay: is_empty throws when the path does not exist.
    EXPECT_TRUE(std::filesystem::is_empty(home + "/NvBackups"));
    server->Stop();
    EXPECT_TRUE(sim::TerminalState::Load(dir.File("terminal.json")).nv.Items() == nvBefore);
}

// On a pseudo-terminal the bar is redrawn in place, so "\r[" and a rate with "/s" must appear. The
// plain "progress:" lines of piped output must not, or both forms would be shown at once.
TEST_F(DownloadCliTest, TerminalShowsOneProgressBar) {
    StartTerminal();
    CliProcess cli(Download(), true);
    EXPECT_EQ(cli.WaitExit(60s), 0) << cli.Output();
    const std::string& out = cli.Output();
    EXPECT_NE(out.find("\r["), std::string::npos) << out;
    EXPECT_NE(out.find("100%"), std::string::npos) << out;
    EXPECT_NE(out.find("/s"), std::string::npos) << out;
    EXPECT_EQ(out.find("progress:"), std::string::npos) << out;
}

// ---- machine-readable output ----

using nlohmann::json;

// Every line a --json run writes to standard output, each parsed; a line that is no JSON fails.
std::vector<json> JsonLines(const std::string& output) {
    // A line that is no JSON, an empty one included, is recorded as a failure and left out, and
    // reading goes on. The result can therefore be empty, so callers check that before they use
    // front() or back().
    std::vector<json> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // accept only tests the line. Calling parse straight away would throw on a bad line and
        // end the test without showing the rest of the output.
        EXPECT_TRUE(json::accept(line)) << "not JSON: " << line;
        if (json::accept(line)) lines.push_back(json::parse(line));
    }
    return lines;
}

// Every command answers a script in JSON that fits the documented schema of its type, failures
// included, with the exit status the README's table gives it, and the same status without
// --json; global options work after the subcommand as well as before it.
TEST_F(DownloadCliTest, EveryCommandAnswersInJsonThatFitsTheSchema) {
    sim::SimOptions factory;
    factory.state.nv.ReplaceValues(sim::FactoryNvItems());
    StartTerminal(std::move(factory));
    // Gives the SPC to the commands below that have no --spc. Where a case passes its own, that
    // one is used: "12345" fails as wrong usage with 2, "654321" is refused by the terminal with
    // 5.
    const test::ScopedEnv spc("MV215_SPC", "000000");
    const std::string amss = images + "/amss.bin";
    const std::string hcp = dir.File("nam.hcp"), prl = dir.File("out.prl");
    // A roaming list the program accepts: 100 bytes of content and then their checksum, high byte
    // first, 102 bytes in all. The checksum is computed before it is appended, so it does not
    // cover itself.
    std::vector<uint8_t> prlBytes(100, 0x3C);
    const uint16_t crc = Crc16Genibus(prlBytes);
    prlBytes.push_back(static_cast<uint8_t>(crc >> 8));
    prlBytes.push_back(static_cast<uint8_t>(crc));
    test::WriteFile(prl, std::string(prlBytes.begin(), prlBytes.end()));
    // Names the file that the "params read" case creates, so the station cases depend on that case
    // having run before them. The second job names its NAM file twice and must be refused.
    test::WriteFile(dir.File("line.job"), "[JOB]\nNAME=line\n[PARAMS]\nNAM=" + hcp + "\n");
    test::WriteFile(dir.File("twice.job"), "[PARAMS]\nNAM=" + hcp + "\nNAM=" + hcp + "\n");
    int silentMaster = -1, silentSlave = -1;
    // A line that opens but has nobody at the other end, for the case that must end with 4. Both
    // ends stay open in the two UniqueFd objects until the test is over, and are closed too if an
    // assertion below leaves the test early.
    ASSERT_EQ(::openpty(&silentMaster, &silentSlave, nullptr, nullptr, nullptr), 0);
    const UniqueFd silentEnd(silentMaster), silentLine(silentSlave);
    char silent[64] = {};
    ASSERT_EQ(::ttyname_r(silentSlave, silent, sizeof silent), 0);
    struct Case {
        std::vector<std::string> command;
        int exit;
        const char* type;       // of the last object
        std::string port = {};  // the line of the terminal when empty
    };
    // In order: a later case reads what an earlier one wrote.
    const Case cases[] = {
        {{"info"}, 0, "result"},
        {{"reset"}, 0, "result"},
        {{"wait", "--state", "application"}, 0, "result"},
        {{"restore"}, 5, "error"},  // no backup to restore
        {{"ports"}, 0, nullptr},    // an array of ports, maybe empty
        {{"params", "read", "--page", "nam", "--out", hcp}, 0, "result"},
        {{"params", "show", hcp}, 0, "result"},
        {{"params", "diff", "--page", "nam", "--in", hcp}, 0, "result"},
        {{"params", "write", "--page", "nam", "--in", hcp}, 0, "result"},
        {{"params", "read", "--page", "nam", "--out", hcp, "--spc", "12345"}, 2, "error"},
        {{"akey", "write", "--dec", "12345678901234567890"}, 0, "result"},
        {{"prl", "write", "--in", prl}, 0, "result"},
        {{"prl", "read", "--out", prl}, 0, "result"},
        {{"prl", "write", "--in", dir.File("none.prl")}, 1, "error"},
        {{"mru", "clear"}, 0, "result"},
        {{"image", "info", amss}, 0, "result"},
        {{"image", "verify", amss, images + "/none.bin"}, 1, "result"},
        {{"image", "make", "--hw", "H", "--version", "V", "--data", amss, "--out",
          dir.File("made.bin")},
         0,
         "result"},
        {{"image", "make", "--hw", std::string(60, 'H'), "--version", "V", "--data", amss, "--out",
          dir.File("x.bin")},
         1,
         "error"},
        {{"station", "check", dir.File("line.job")}, 0, "result"},
        {{"station", "check", dir.File("none.job")}, 1, "error"},
        {{"station", "check", dir.File("twice.job")}, 1, "error"},
        {{"station", "run", dir.File("line.job"), "--port", dir.File("line"), "--stop-after", "1",
          "--again"},
         0,
         "result"},
        {{"station", "report"}, 0, nullptr},  // an array of runs
        {{"station", "report", "--summary"}, 0, "summary"},
        {{"--version"}, 0, "version"},
        {{"nonsense"}, 2, "error"},
        {{"info", "--timeout", "0"}, 2, "error"},
        {{"download", "--type", "9"}, 2, "error"},
        {{"info"}, 3, "error", dir.File("no-such-port")},
        {{"info", "--timeout", "1"}, 4, "error", silent},
        {{"params", "read", "--page", "others", "--out", hcp, "--spc", "654321"}, 5, "error"},
    };
    // One checker serves all cases; Problem returns an empty text when an object fits its schema.
    test::JsonSchemaCheck schema;
    for (const auto& c : cases) {
        const std::string name = c.command.front() + " " + c.command.back();
        SCOPED_TRACE(name);
        // The command runs twice on the same terminal and files, first with --json and then
        // without. A new case must therefore give the same exit status the second time.
        for (const bool json : {true, false}) {
            std::vector<std::string> args = c.command;
            // Appended after the subcommand on purpose, as most other tests here put these options
            // in front of it.
            for (const std::string& option : {std::string("--home"), home, std::string("--port"),
                                              c.port.empty() ? dir.File("line") : c.port})
                args.push_back(option);
            if (json) args.push_back("--json");
            CliProcess cli(args, false, true);
            const int exit = cli.WaitExit(60s);
            EXPECT_EQ(exit, c.exit) << (json ? "--json\n" : "words\n") << cli.Output();
            if (!json) continue;
            const auto lines = JsonLines(cli.Output());
            ASSERT_FALSE(lines.empty()) << cli.Output();
            // Gathers the objects to check: a line that is an array adds its entries, any other
            // line adds itself. The type is written in full because `json` is the flag of the loop
            // here; json::array() still works, since a name before :: is looked up among types and
            // namespaces only.
            std::vector<nlohmann::json> objects;
            for (const auto& line : lines) {
                if (!line.is_array()) objects.push_back(line);
                for (const auto& entry : line.is_array() ? line : json::array())
                    objects.push_back(entry);
            }
            for (const auto& object : objects) EXPECT_EQ(schema.Problem(object), "");
            // No expected type means that the answer is a single array. It may be empty, so this
            // case leaves before the check that there is at least one object.
            if (!c.type) {
                EXPECT_TRUE(lines.size() == 1 && lines[0].is_array()) << cli.Output();
                continue;
            }
            ASSERT_FALSE(objects.empty()) << cli.Output();
            // The type does not follow from the status: "image verify" with a missing file exits
            // with 1 and still ends in a result, while an error object must repeat the exit status
            // of the process.
            EXPECT_EQ(objects.back().value("type", ""), c.type) << cli.Output();
            if (std::string(c.type) == "error") {
                EXPECT_EQ(objects.back()["exit"], exit);
            }
            // Only a stream has more than one object.
            if (c.command.front() != "station" || c.command[1] != "run") {
                EXPECT_EQ(lines.size(), 1u) << cli.Output();
            }
        }
    }
}

// The check holds the old forms of the objects against the schemas: each of them fails.
TEST(JsonSchemaCheckTest, OldAndWrongFormsDoNotFit) {
    test::JsonSchemaCheck schema;
    const char* wrong[] = {
        R"({"type":"result","schema":1,"state":"download boot loader"})",
        R"({"type":"result","schema":1,"state":"application","software":"V1"})",
        R"({"type":"state","schema":1,"state":2,"name":"preparing","text":""})",
        R"({"type":"progress","schema":1,"done":1,"total":2,"percent":50})",
        R"({"type":"state","schema":1,"event":"no_link","time":"2026-12-25 10:00:00"})",
        R"({"type":"error","schema":1,"exit":5,"code":4294901778,"text":"x"})",
        R"({"type":"error","exit":1,"code":0,"text":"no schema version"})",
        R"({"type":"port","schema":1,"device":"/dev/ttyS0"})",
        R"({"type":"nothing","schema":1})",
        R"({"type":"result","schema":1,"page":"nam","file":"f","text":"t","values":{"NAM_0":{"AOC":5}}})",
        R"({"type":"result","schema":1,"page":"nam","file":"f","text":"t","values":{"NAM_0":{"AOC":{"not_active":false}}}})",
    };
    // Only a non-empty answer is required, not a certain wording, so the schema checker may phrase
    // its complaint as it likes.
    for (const char* object : wrong) EXPECT_NE(schema.Problem(json::parse(object)), "") << object;
    // The counter-check: a checker that rejected everything would pass the loop above. This object
    // differs from the first wrong one only in the name of the state.
    EXPECT_EQ(schema.Problem(json::parse(R"({"type":"result","schema":1,"state":"bootloader"})")),
              "");
}

TEST_F(DownloadCliTest, DownloadInJsonIsOneObjectALine) {
    StartTerminal();
    CliProcess cli(Download({"--json"}), false, true);
    // A progress line is there to read before the download has ended.
    EXPECT_TRUE(cli.WaitForOutput("\"type\":\"progress\"", 60s)) << cli.Output();
    EXPECT_EQ(cli.WaitExit(60s), 0) << cli.Output();
    const auto lines = JsonLines(cli.Output());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front()["step"], "preparing");
    std::vector<std::string> images;
    test::JsonSchemaCheck schema;
    for (const auto& line : lines) {
        EXPECT_EQ(schema.Problem(line), "");
        const std::string type = line.value("type", "");
        // Progress counts bytes throughout, the last line too.
        if (type == "progress") {
            EXPECT_EQ(line["unit"], "bytes") << line.dump();
            // A total above 100 rules out a percentage that was merely labelled as bytes: the
            // smaller image alone has 2000.
            EXPECT_GT(line["total"].get<uint64_t>(), 100u) << line.dump();
        }
        EXPECT_TRUE(type == "state" || type == "progress" || type == "result") << line.dump();
        if (type == "state" && line.contains("image")) images.push_back(line["image"]);
    }
    // The names are collected from the state lines in order, so an image announced twice, left out
    // or sent in the wrong order fails here.
    EXPECT_EQ(images, (std::vector<std::string>{"boot.bin", "amss.bin"}));
    EXPECT_EQ(lines.back()["type"], "result");
    EXPECT_EQ(lines.back()["result"], "finished");
    EXPECT_EQ(Received().size(), 2u);
}

// A terminal that already runs the images' versions: up to date with --skip-current, and
// asked as before without it.
TEST_F(DownloadCliTest, SkipCurrentLeavesAnUpToDateTerminalAlone) {
    struct Case {
        std::vector<std::string> options;
        int exit;
        const char* type;
        const char* what;  // the result, or the question's answer
    };
    // Both runs meet the same terminal, whose two versions equal those of the images. With
    // --skip-current this is a success without a question; without it the question is asked, --no
    // answers it, and the run ends as cancelled with code 1210.
    const Case cases[] = {
        {{"--skip-current", "--json"}, 0, "result", "up_to_date"},
        {{"--json", "--no"}, 1, "error", "no"},
    };
    for (const auto& c : cases) {
        sim::SimOptions o;
        o.state.softwareVersion = "APP_V2";
        o.state.otherVersion = "OTHER_V2";
        if (server) server->Stop();
        // Without this the images check at the end could read a state file left by an earlier run.
        std::filesystem::remove(dir.File("terminal.json"));
        StartTerminal(std::move(o));
        CliProcess cli(Download(c.options), false, true);
        EXPECT_EQ(cli.WaitExit(60s), c.exit) << cli.Output();
        const auto lines = JsonLines(cli.Output());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["type"], c.type) << cli.Output();
        if (c.exit == 0) {
            EXPECT_EQ(lines.back()["result"], c.what);
        } else {
            EXPECT_EQ(lines.back()["code"], 1210);
            const bool asked = std::any_of(lines.begin(), lines.end(), [&](const json& l) {
                return l.value("type", "") == "question" && l.value("answer", "") == c.what;
            });
            EXPECT_TRUE(asked) << cli.Output();
        }
        EXPECT_TRUE(Received().empty()) << "nothing is sent to an up-to-date terminal";
    }
}

// A reader that goes away does not stop a download half-way: it runs to its end, and the run
// then fails with a line in the operation log.
TEST_F(DownloadCliTest, ADownloadWhoseReaderWentAwayFinishesThenFails) {
    StartTerminal();
    // Built as text because the pipeline needs a shell. The arguments are put in single quotes,
    // which keeps spaces together but would break on a path that holds a single quote itself.
    std::string line = test::BuiltProgram("mv215pst-cli");
    for (const std::string& arg : Download({"--type", "2", "--yes", "--json"}))
        line += " '" + arg + "'";
    // head leaves after one line, so later output of the download meets a closed pipe. With
    // pipefail the shell returns the status of the download; without it the 0 of head would hide
    // the failure.
    test::ChildProcess shell("/bin/bash",
                             {"-c", "set -o pipefail; " + line + " | head -n1 >/dev/null"});
    // The status is 1 although both images arrived: what failed is the report to the reader, not
    // the download.
    EXPECT_EQ(shell.WaitExit(120s), 1) << shell.Output();
    EXPECT_EQ(Received().size(), 2u) << "the download ran to its end";
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/log"))
        if (entry.path().filename().string().starts_with("Opr"))
            log += test::ReadFile(entry.path().string());
    EXPECT_NE(log.find("standard output went away during the download, which ran to its end"),
              std::string::npos)
        << log;
}

TEST_F(DownloadCliTest, PortsNamesCardsSerialPortsDriversAndHolders) {
    const std::string dev = dir.File("dev");
    std::filesystem::create_directory(dev);
    test::FakeSysfs sysfs(dev);
    // Two USB serial ports that differ only in name and interface, a plain serial port with
    // another driver, and a virtual console. The interface name must decide between "diag" and
    // "card".
    sysfs.Add({{"ttyUSB0", test::Kind::kUsbSerial, std::string(kCardAppInterfaceName), "option"},
               {"ttyUSB1", test::Kind::kUsbSerial, std::string(kCardPcUiInterfaceName), "option"},
               {"ttyS0", test::Kind::kPlatform, "", "serial8250"},
               {"tty1", test::Kind::kVirtual, ""}});
    // Empty files stand in for the three devices that have to be listed. The virtual tty1 gets
    // none, and the list must hold three ports.
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyS0"}) test::WriteFile(dev + "/" + name, "");
    // This test holds the plain port, as a terminal program would.
    const UniqueFd held(::open((dev + "/ttyS0").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held.Valid());
    CliProcess cli({"ports", "--json"}, false, true);
    EXPECT_EQ(cli.WaitExit(30s), 0) << cli.Output();
    const auto lines = JsonLines(cli.Output());
    ASSERT_EQ(lines.size(), 1u) << cli.Output();
    const json& ports = lines[0];
    ASSERT_TRUE(ports.is_array());
    ASSERT_EQ(ports.size(), 3u) << ports.dump();
    // Looked up by device path, so the test does not depend on the order of the list.
    std::map<std::string, json> byDevice;
    for (const auto& p : ports) byDevice[p["device"]] = p;
    const json& diag = byDevice[dev + "/ttyUSB0"];
    EXPECT_EQ(diag["kind"], "diag");
    EXPECT_EQ(diag["interface"], std::string(kCardAppInterfaceName));
    EXPECT_EQ(diag["driver"], "option");
    EXPECT_TRUE(diag["held_by"].empty());
    EXPECT_EQ(byDevice[dev + "/ttyUSB1"]["kind"], "card");
    const json& plain = byDevice[dev + "/ttyS0"];
    EXPECT_EQ(plain["kind"], "serial");
    EXPECT_EQ(plain["driver"], "serial8250");
    ASSERT_EQ(plain["held_by"].size(), 1u) << plain.dump();
    // The holder is this test process, which has the file open, while the program that reports it
    // is its child. A search limited to the program's own open files would not find it.
    EXPECT_EQ(plain["held_by"][0]["pid"], ::getpid());
}

}  // namespace
}  // namespace pst
