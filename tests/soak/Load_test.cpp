// Four command-line downloads at once, each into its own virtual terminal, all sharing one home
// folder and so one log folder.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>

#include "download/ImageFileWriter.h"
#include "logging/AppFolder.h"
#include "logging/TextTable.h"
#include "sim/SimServer.h"
#include "sim/TerminalState.h"
#include "soak/LogShape.h"
#include "support/ChildProcess.h"
#include "support/LogLines.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHardware = "MV215_HW_A";
constexpr size_t kDownloads = 4;
constexpr uint32_t kTextBackupDone = 20026;
constexpr uint32_t kTextRestoreDone = 20028;

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = dir.File("home");
        const std::string images = dir.File("images");
        std::filesystem::create_directory(home);
        std::filesystem::create_directory(images);
        MakeImage(images + "/boot.bin", 3000, "OTHER_V2");
        MakeImage(images + "/amss.bin", 40000, "APP_V2");
        // The text tables the four programs copy into the home folder themselves. The backup
        // and the restore write to the operation log.
        test::WriteFile(home + "/ToolCfg.ini",
                        "[LOGGERS]\nRACE_LOG_FILTER=3\n"
                        "[DOWNLOADER]\nDLOAD_TYPE=2\nDLOAD_FILES_FOLDER=" +
                            images +
                            "\nDLOAD_FILE_LIST2=|1|boot.bin|5|amss.bin|\n"
                            "DLOAD_AUTO_BACKUP_RESTORE=1\n"
                            "DLOAD_MODE_WAIT_TIME=10\nDLOAD_RESET_WAIT_TIME=10\n");
        for (size_t i = 0; i < kDownloads; ++i) {
            sim::SimOptions o;
            o.statePath = StatePath(i);
            o.state.hardwareId = kHardware;
            // Four terminals, four ESNs: each backup has its own note in the one home.
            o.state.esn += static_cast<uint32_t>(i);
            o.state.nextAppVersion = "APP_V2";
            o.state.nextOtherVersion = "OTHER_V2";
            // Print messages between the answers, a different number on each line, so that the
            // four traces differ from their first record on.
            o.faults.burst = static_cast<uint32_t>(i);
            terminals[i] = std::make_unique<sim::SimServer>(std::move(o));
            terminals[i]->Start(Line(i));
        }
    }
    void TearDown() override {
        for (auto& t : terminals)
            if (t) t->Stop();
        TextTable::Release();
    }

    void MakeImage(const std::string& path, size_t size, const std::string& version) {
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 131 + size);
        ASSERT_TRUE(ImageFileWriter({kHardware, version, 0}).Write(path, data));
    }
    std::string Line(size_t i) const { return dir.File("line" + std::to_string(i)); }
    std::string StatePath(size_t i) const {
        return dir.File("terminal" + std::to_string(i) + ".json");
    }
    std::string Output(size_t i) const { return dir.File("output" + std::to_string(i)); }
    // The log files of one kind, whole.
    std::vector<std::string> Logs(const std::string& prefix) const {
        std::vector<std::string> texts;
        for (const auto& entry : std::filesystem::directory_iterator(home + "/log"))
            if (entry.path().filename().string().starts_with(prefix))
                texts.push_back(test::ReadFile(entry.path()));
        return texts;
    }

    test::TempDir dir;
    std::string home;
    std::array<std::unique_ptr<sim::SimServer>, kDownloads> terminals;
};

TEST_F(LoadTest, FourDownloadsAtOnceKeepEveryLogLineWhole) {
    std::vector<std::unique_ptr<test::ChildProcess>> downloads;
    for (size_t i = 0; i < kDownloads; ++i)
        downloads.push_back(std::make_unique<test::ChildProcess>(
            test::BuiltProgram("mv215pst-cli"),
            std::vector<std::string>{"--home", home, "--port", Line(i), "download", "--yes"},
            test::ChildOutput::File(Output(i))));
    for (size_t i = 0; i < kDownloads; ++i)
        EXPECT_EQ(downloads[i]->WaitExit(120s), 0) << test::ReadFile(Output(i));
    for (size_t i = 0; i < kDownloads; ++i)
        EXPECT_EQ(sim::TerminalState::Load(StatePath(i)).images.size(), 2u) << i;

    for (const auto& problem : soak::LogFolderProblems(home + "/log")) ADD_FAILURE() << problem;
    // Each program's records, in files of their own.
    size_t sends = 0;
    const auto traces = Logs("Trace");
    EXPECT_EQ(traces.size(), kDownloads);
    for (const auto& text : traces)
        for (size_t at = text.find("Send Data:["); at != std::string::npos;
             at = text.find("Send Data:[", at + 1))
            ++sends;
    EXPECT_GT(sends, 10 * kDownloads);
    // Each program's lines, with the texts it read from the tables it copied.
    TextTable::Instance().SetFiles(home + "/" + kTextIdFileName, home + "/" + kTextFileName);
    const auto oprLogs = Logs("Opr");
    ASSERT_EQ(oprLogs.size(), 1u);
    // Each line carries its run's tag ("mv215pst-cli[pid] ESN ... ") before the text.
    std::map<std::string, size_t> counts;
    for (const auto& line : test::CrLfLines(oprLogs[0]))
        ++counts[line.substr(std::min(line.size(), line.find("] ESN ") + 15))];
    for (const uint32_t text : {kTextBackupDone, kTextRestoreDone})
        EXPECT_EQ(counts[TextTable::Instance().Text(text)], kDownloads) << oprLogs[0];
}

}  // namespace
}  // namespace pst
