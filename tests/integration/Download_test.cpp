#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include "CoreCode/platform/Event.h"
#include "download/FwtDloadTask.h"
#include "download/ImageFileWriter.h"
#include "integration/SimFixture.h"
#include "logging/Logger.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "sim/Sha256.h"
#include "sim/TerminalState.h"
#include "support/EscapeHeavyData.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHardware = "MV215_HW_A";
constexpr const char* kNewApp = "MV215_APP_V2.00";
constexpr const char* kNewOther = "MV215_OTHER_V2.00";

struct ImagePlan {
    std::string name;
    int type;
    size_t size;
    std::string version;
    std::string hardware = kHardware;
};

// The images of the full download: both application images, two others, one of them empty
// and of the flagged type 8, and one data part of exactly one chunk.
const ImagePlan kImages[] = {
    {"boot.bin", 1, 1000, kNewOther},
    {"amsshd.bin", 4, 40000, kNewApp},
    {"amss.bin", 5, 16384, kNewApp},
    {"empty.bin", 8, 0, kNewOther},
};

DloadTaskTiming FastDloadTiming() {
    DloadTaskTiming t;
    t.stateRoundMs = 50;
    t.modeChangeMs = 10;
    t.ackWaitMs = 100;
    return t;
}

std::string HashOf(std::span<const uint8_t> data) {
    sim::Sha256 sha;
    sha.Update(data);
    return sha.HexDigest();
}

// How many of this process's descriptors point into the folder.
int OpenFilesIn(const std::string& folder) {
    int count = 0;
    const std::string prefix = std::filesystem::canonical(folder).string() + "/";
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.starts_with(prefix)) ++count;
    }
    return count;
}

// Copies each download notice off the worker thread and answers the 1208 question.
class DownloadRecorder : public NotificationDecoder {
public:
    int Receive(Notification& n) override {
        if (!n.IsDownload()) return 0;
        const DownloadEventRecord record = *n.download;
        if (n.asked) n.answer = answerSameVersion;
        if (onNotice) onNotice(record);
        {
            std::lock_guard lock(m_mutex);
            m_records.push_back(record);
        }
        m_cond.notify_all();
        return 0;
    }
    // True when a record passing the test came within the time.
    bool WaitFor(const std::function<bool(const DownloadEventRecord&)>& test,
                 std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_cond.wait_for(
            lock, timeout, [&] { return std::any_of(m_records.begin(), m_records.end(), test); });
    }
    std::vector<DownloadEventRecord> Records() {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

    int answerSameVersion = 0;
    std::function<void(const DownloadEventRecord&)> onNotice;  // on the worker thread

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<DownloadEventRecord> m_records;
};

// What one download reported.
struct Outcome {
    std::vector<DownloadEventRecord> records;

    std::vector<uint32_t> Values(uint32_t kind) const {
        std::vector<uint32_t> values;
        for (const auto& r : records)
            if (r.kind == kind) values.push_back(r.notice.value);
        return values;
    }
    std::vector<uint32_t> States() const { return Values(kDloadState); }
    std::vector<uint32_t> Errors() const { return Values(kDloadError); }
    bool Finished() const { return !States().empty() && States().back() == DloadTask::kFinished; }
    bool Cancelled() const { return !States().empty() && States().back() == DloadTask::kCancelled; }
    uint32_t LastError() const { return Errors().empty() ? 0 : Errors().back(); }
    std::string LastErrorMessage() const {
        for (auto r = records.rbegin(); r != records.rend(); ++r)
            if (r->kind == kDloadError) return r->notice.message;
        return {};
    }
    bool HasState(uint32_t state) const {
        const auto s = States();
        return std::find(s.begin(), s.end(), state) != s.end();
    }
    // The image names of the transfer's state notices, each with its count of data packets.
    std::vector<std::pair<std::string, int>> Transfers() const {
        std::vector<std::pair<std::string, int>> images;
        for (const auto& r : records) {
            if (r.kind == kDloadState && r.notice.value == DloadTask::kTransferring)
                images.emplace_back(r.notice.Text(), 0);
            else if (r.kind == kDloadProgress && r.notice.value != 100 && !images.empty())
                ++images.back().second;
        }
        return images;
    }
};

class DownloadTest : public test::SimFixture {
public:
    void SetUp() override {
        RegisterFwtDloadTask(FastDloadTiming(), [this](uint32_t text, uint32_t caption) {
            backupQuestion = {text, caption};
            return answerNoBackup;
        });
        imageDir = dir.File("images");
        std::filesystem::create_directory(imageDir);
        configPath = dir.File("ToolCfg.ini");
        statePath = dir.File("terminal.json");
        for (const auto& image : kImages) MakeImage(image);
        WriteConfig({});
        TextTable::Instance().SetFiles(std::string(PST_SOURCE_DIR) + "/res/ResoueID.dat",
                                       std::string(PST_SOURCE_DIR) + "/res/Resouce.dat");
        ASSERT_TRUE(Logger::Instance().Init(configPath));
    }
    void TearDown() override {
        SimFixture::TearDown();
        Logger::Release();
        DloadTaskFactory::Instance().SetMaker({});
    }

    void MakeImage(const ImagePlan& image) {
        data[image.name] = test::EscapeHeavyData(image.size, image.type);
        ASSERT_TRUE(ImageFileWriter({image.hardware, image.version, 0})
                        .Write(ImagePath(image.name), data[image.name]));
    }
    std::string ImagePath(const std::string& name) const { return imageDir + "/" + name; }

    // The test's configuration: short waits, the three download types, and `keys` on top.
    void WriteConfig(const std::map<std::string, std::string>& keys) {
        std::map<std::string, std::string> all = {
            {"DLOAD_FILES_FOLDER", imageDir},
            {"DLOAD_TYPE", "2"},
            {"DLOAD_FILE_LIST1", "|4|amsshd.bin|5|amss.bin|"},
            {"DLOAD_FILE_LIST2", "|5|amss.bin|1|boot.bin|8|empty.bin|4|amsshd.bin|"},
            {"DLOAD_FILE_LIST3", "|1|boot.bin|8|empty.bin|"},
            {"DLOAD_MODE_WAIT_TIME", "5"},
            {"DLOAD_RESET_WAIT_TIME", "5"},
            {"DLOAD_BACKUP_WAIT_TIME", "2"},
            {"DLOAD_RESTORE_WAIT_TIME", "20"},
            {"DLOAD_TRANS_RETRY_TIMES", "2"},
        };
        for (const auto& [k, v] : keys) all[k] = v;
        std::string text = "[DOWNLOADER]\n";
        for (const auto& [k, v] : all) text += k + "=" + v + "\n";
        text += "[LOGGERS]\nLOG_DIR=" + dir.File("log") + "\nRACE_LOG_FILTER=0\n";
        test::WriteFile(configPath, text);
    }

    // A terminal that reports the images' versions after the download.
    sim::SimOptions Terminal() {
        sim::SimOptions o;
        o.statePath = statePath;
        o.state.nextAppVersion = kNewApp;
        o.state.nextOtherVersion = kNewOther;
        return o;
    }

    // Starts a new terminal (and link) for each case of a table.
    void Restart(sim::SimOptions options) {
        control.Uninit();
        if (server) server->Stop();
        std::filesystem::remove(statePath);
        recorder.Clear();
        StartSim(std::move(options));
    }

    Outcome Download(bool force = false) {
        if (!control.IsActive()) {
            EXPECT_TRUE(control.Init()) << control.GetLastError();
            control.SetObserver(&recorder);
        }
        const size_t logStart = OperationLog().size();
        EXPECT_TRUE(control.RunDownloadTask(configPath, force));
        EXPECT_TRUE(control.WaitDownloadEnd(60000)) << "the download did not end";
        // Whatever the outcome, no image file stays open.
        EXPECT_EQ(OpenFilesIn(imageDir), 0);
        lastLog = OperationLog().substr(logStart);
        return {recorder.Records()};
    }

    std::string OperationLog() const {
        std::string all;
        if (!std::filesystem::exists(dir.File("log"))) return all;
        for (const auto& f : std::filesystem::directory_iterator(dir.File("log")))
            if (f.path().filename().string().starts_with("Opr")) all += test::ReadFile(f.path());
        return all;
    }
    bool Logged(uint32_t text) const {
        return lastLog.find(TextTable::Instance().Text(text)) != std::string::npos;
    }

    // The terminal's state as it saved it last; it saves only what changed.
    sim::TerminalState Saved() const {
        return std::filesystem::exists(statePath) ? sim::TerminalState::Load(statePath)
                                                  : sim::TerminalState{};
    }
    sim::ReceivedImage Received(const std::string& name, uint16_t type) {
        return {type, static_cast<uint32_t>(data[name].size()), HashOf(data[name])};
    }
    std::vector<sim::ReceivedImage> AllReceived() {
        return {Received("boot.bin", 1), Received("amsshd.bin", 4), Received("amss.bin", 5),
                Received("empty.bin", 8)};
    }

    std::string imageDir;
    std::string configPath;
    std::string statePath;
    std::map<std::string, std::vector<uint8_t>> data;
    DownloadRecorder recorder;
    std::string lastLog;
    bool answerNoBackup = false;
    std::pair<uint32_t, uint32_t> backupQuestion{0, 0};
};

TEST_F(DownloadTest, NormalDownloadTakesEveryImageIntoTheTerminal) {
    sim::SimOptions options = Terminal();
    options.restartMs = 150;  // the mode is asked again until the terminal is back
    StartSim(std::move(options));
    const Outcome o = Download();
    ASSERT_TRUE(o.Finished()) << o.LastError();
    // No backup, no restore work: only their states are skipped, never the order.
    EXPECT_EQ(o.States(), (std::vector<uint32_t>{2, 3, 3, 3, 3, 4, 5, 9}));
    // Files in the order of their types; one data packet per 16 KB, none for the empty image.
    EXPECT_EQ(o.Transfers(),
              (std::vector<std::pair<std::string, int>>{
                  {"boot.bin", 1}, {"amsshd.bin", 3}, {"amss.bin", 1}, {"empty.bin", 0}}));
    // Progress counts data against whole files and ends with 100/100.
    uint32_t total = 0;
    for (const auto& image : kImages)
        total += static_cast<uint32_t>(std::filesystem::file_size(ImagePath(image.name)));
    uint32_t lastDone = 0;
    for (const auto& r : o.records) {
        if (r.kind != kDloadProgress || r.notice.value == 100) continue;
        EXPECT_EQ(r.notice.value, total);
        EXPECT_GT(r.notice.SecondValue(), lastDone);
        lastDone = r.notice.SecondValue();
    }
    EXPECT_EQ(lastDone, 1000u + 40000u + 16384u);
    EXPECT_EQ(o.records.back().kind, kDloadState);
    EXPECT_EQ(o.records[o.records.size() - 2].notice.value, 100u);

    const sim::TerminalState after = Saved();
    EXPECT_EQ(after.images, AllReceived());
    EXPECT_EQ(after.softwareVersion, kNewApp);
    EXPECT_EQ(after.otherVersion, kNewOther);
}

// The task object lives on from run to run: nothing the first run found or did may steer the
// second.
TEST_F(DownloadTest, ASecondRunOnTheSameTaskDoesNotActOnTheFirstRunsState) {
    struct Case {
        const char* name;
        sim::SimOptions terminal;
        std::map<std::string, std::string> firstConfig;
        std::function<void(DownloadTest&)> betweenRuns;
        std::function<void(const Outcome& first, const Outcome& second)> check;
    };
    sim::SimOptions upToDate = Terminal();
    upToDate.state.softwareVersion = kNewApp;
    upToDate.state.otherVersion = kNewOther;
    sim::SimOptions failsItsCheck = Terminal();
    failsItsCheck.state.nextAppVersion = "MV215_APP_V1.50";
    const Case cases[] = {
        // Found up to date, the first run sends nothing and leaves the terminal in its
        // application; the second, told to send anyway, must send.
        {"up to date, then a download of the same images",
         upToDate,
         {{"DLOAD_SKIP_CURRENT", "1"}},
         [](DownloadTest& t) {
             t.WriteConfig({});
             t.recorder.answerSameVersion = 1;
         },
         [](const Outcome& first, const Outcome& second) {
             EXPECT_TRUE(first.Finished());
             EXPECT_FALSE(first.HasState(DloadTask::kTransferring));
             EXPECT_TRUE(second.Finished())
                 << second.LastError() << " " << second.LastErrorMessage();
             EXPECT_TRUE(second.HasState(DloadTask::kTransferring));
         }},
        // The first run backed up, switched the terminal and got its images in; the second
        // sees its first image change while it is sent, and must not say that images went in.
        {"images in and backup restored, then a run stopped before its first image was in",
         failsItsCheck,
         {{"DLOAD_AUTO_BACKUP_RESTORE", "1"}},
         [](DownloadTest& t) {
             const std::string path = t.ImagePath("boot.bin");
             t.recorder.onNotice = [path](const DownloadEventRecord& r) {
                 if (r.kind == kDloadState && r.notice.value == DloadTask::kTransferring &&
                     r.notice.Text() == "boot.bin")
                     std::ofstream(path, std::ios::app) << "x";
             };
         },
         [](const Outcome& first, const Outcome& second) {
             EXPECT_EQ(first.LastError(), 1204u);
             EXPECT_EQ(second.Errors(), (std::vector<uint32_t>{1206, 1207}));
             const std::string said = second.LastErrorMessage();
             EXPECT_EQ(said.find(TextTable::Instance().Text(text_id::DLOAD_IMAGES_IN)),
                       std::string::npos)
                 << said;
             EXPECT_NE(said.find(TextTable::Instance().Text(text_id::DLOAD_LEFT_BOOT_LOADER)),
                       std::string::npos)
                 << said;
         }},
    };
    for (const auto& c : cases) {
        Restart(c.terminal);
        for (const auto& image : kImages) MakeImage(image);
        WriteConfig(c.firstConfig);
        const Outcome first = Download();
        recorder.Clear();
        c.betweenRuns(*this);
        const Outcome second = Download();
        recorder.onNotice = {};
        recorder.answerSameVersion = 0;
        SCOPED_TRACE(c.name);
        c.check(first, second);
    }
}

TEST_F(DownloadTest, ForcedDownloadIntoAWaitingTerminal) {
    sim::SimOptions o = Terminal();
    o.forcedBoot = true;
    StartSim(std::move(o));
    const Outcome out = Download(true);
    ASSERT_TRUE(out.Finished()) << out.LastError();
    EXPECT_EQ(out.States(), (std::vector<uint32_t>{2, 3, 3, 3, 3, 4, 5, 9}));
    const sim::TerminalState after = Saved();
    EXPECT_EQ(after.images, AllReceived());
    EXPECT_EQ(after.softwareVersion, kNewApp);
}

TEST_F(DownloadTest, TerminalInTheWrongModeIsRefusedBeforeAnythingIsSent) {
    struct Case {
        bool forcedBoot;
        bool force;
        uint32_t error;
    };
    for (const Case c : {Case{false, true, 1209}, Case{true, false, 1203}}) {
        sim::SimOptions o = Terminal();
        o.forcedBoot = c.forcedBoot;
        Restart(std::move(o));
        const Outcome out = Download(c.force);
        EXPECT_EQ(out.LastError(), c.error) << c.force;
        EXPECT_FALSE(out.HasState(DloadTask::kTransferring)) << c.force;
        EXPECT_TRUE(Saved().images.empty()) << c.force;
    }
}

TEST_F(DownloadTest, BackupCleanAndRebuildFollowTheirOptions) {
    struct Case {
        const char* name;
        const char* backup;
        const char* clean;
        const char* rebuild;
        const char* hidden;
        bool nvKept;
        bool backupLeft;
        std::vector<uint32_t> logged;
        std::vector<uint32_t> notLogged;
    };
    const Case cases[] = {
        {"all on, shown", "1", "1", "1", "SHOW", true, false, {20026, 20028, 20029}, {}},
        {"all on, hidden", "1", "1", "1", "HIDE", true, true, {20026, 20028}, {20029}},
        {"rebuild alone, shown", "0", "0", "1", "SHOW", false, true, {}, {20026, 20028}},
        {"clean and rebuild, lower-case show", "0", "1", "1", "show", true, true, {}, {20029}},
    };
    sim::NvData value{};
    value[0] = 1;  // the second NAM
    value[1] = 0x5A;
    for (const auto& c : cases) {
        sim::SimOptions o = Terminal();
        ASSERT_EQ(o.state.nv.Write(10, value), sim::kNvDone);
        o.state.prl = {{1, 2, 3}, 24};
        o.state.backup = sim::NvBackup{2, o.state.nv.Items(), o.state.prl};
        const auto nvBefore = o.state.nv;
        Restart(std::move(o));
        WriteConfig({{"DLOAD_AUTO_BACKUP_RESTORE", c.backup},
                     {"DLOAD_AUTO_CLEAN_BACKUP_DATA", c.clean},
                     {"DLOAD_REBUILD_EFS_KEY", c.rebuild},
                     {"DLOAD_HIDDEN_OPTS", c.hidden}});
        const Outcome out = Download();
        ASSERT_TRUE(out.Finished()) << c.name << ": " << out.LastError();
        EXPECT_EQ(out.HasState(DloadTask::kBackingUp), std::string(c.backup) == "1") << c.name;
        // The state line says "restoring" only when a restore is sent.
        EXPECT_EQ(out.HasState(DloadTask::kRestoring), std::string(c.backup) == "1") << c.name;
        const sim::TerminalState after = Saved();
        EXPECT_EQ(after.nv == nvBefore, c.nvKept) << c.name;
        EXPECT_EQ(after.backup.has_value(), c.backupLeft) << c.name;
        EXPECT_EQ(after.images, AllReceived()) << c.name;
        for (uint32_t text : c.logged) EXPECT_TRUE(Logged(text)) << c.name << " " << text;
        for (uint32_t text : c.notLogged) EXPECT_FALSE(Logged(text)) << c.name << " " << text;
    }
}

TEST_F(DownloadTest, RefusedBackupAsksWhetherToGoOn) {
    for (const bool goOn : {false, true}) {
        sim::SimOptions o = Terminal();
        o.faults.refuseBackup = true;
        Restart(std::move(o));
        WriteConfig({{"DLOAD_AUTO_BACKUP_RESTORE", "1"}});
        answerNoBackup = goOn;
        backupQuestion = {};
        const Outcome out = Download();
        EXPECT_EQ(backupQuestion, (std::pair<uint32_t, uint32_t>{20024, 20019})) << goOn;
        EXPECT_TRUE(Logged(20025)) << goOn;
        EXPECT_FALSE(Logged(20026)) << goOn;
        if (goOn) {
            ASSERT_TRUE(out.Finished()) << out.LastError();
            EXPECT_FALSE(Logged(20028));  // nothing to restore
            EXPECT_EQ(Saved().images, AllReceived());
        } else {
            // Cancelled, and the terminal stays in its application.
            EXPECT_TRUE(out.Cancelled());
            EXPECT_TRUE(out.Errors().empty());
            EXPECT_FALSE(out.HasState(DloadTask::kTransferring));
            EXPECT_TRUE(Saved().images.empty());
            EXPECT_EQ(control.DownloadTask()->GetError(), 0u);
        }
    }
}

TEST_F(DownloadTest, DownloadTypeChoosesTheVersionsChecked) {
    struct Case {
        const char* type;
        bool appComesBack;
        bool otherComesBack;
        uint32_t error;  // 0: finished
    };
    const Case cases[] = {
        {"1", true, false, 0}, {"1", false, true, 1204}, {"2", true, false, 1204},
        {"2", true, true, 0},  {"3", false, true, 0},    {"3", true, false, 1204},
    };
    for (const auto& c : cases) {
        sim::SimOptions o = Terminal();
        o.state.nextAppVersion = c.appComesBack ? kNewApp : "MV215_APP_V1.50";
        o.state.nextOtherVersion = c.otherComesBack ? kNewOther : "MV215_OTHER_V1.50";
        Restart(std::move(o));
        WriteConfig({{"DLOAD_TYPE", c.type}});
        const Outcome out = Download();
        EXPECT_EQ(out.LastError(), c.error) << c.type << c.appComesBack << c.otherComesBack;
        EXPECT_EQ(out.Finished(), c.error == 0) << c.type;
        EXPECT_TRUE(out.HasState(DloadTask::kVerifying)) << c.type;
    }
}

TEST_F(DownloadTest, TerminalWithTheImagesVersionAsksFirst) {
    for (const int answer : {0, 1}) {
        sim::SimOptions o = Terminal();
        o.state.softwareVersion = kNewApp;
        Restart(std::move(o));
        recorder.answerSameVersion = answer;
        const Outcome out = Download();
        EXPECT_EQ(out.Values(kDloadQuestion), std::vector<uint32_t>{1208}) << answer;
        if (answer) {
            EXPECT_TRUE(out.Finished()) << out.LastError();
            EXPECT_EQ(Saved().images, AllReceived());
        } else {
            EXPECT_EQ(out.LastError(), 1210u);
            EXPECT_FALSE(out.Cancelled());
            EXPECT_FALSE(out.HasState(DloadTask::kTransferring));
        }
    }
}

TEST_F(DownloadTest, CancelStopsTheTransferAtAPacketBoundary) {
    MakeImage({"amsshd.bin", 4, 64 * 1024, kNewApp});
    WriteConfig({{"DOWNLOAD_PACKET_SIZE", "1"},  // 64 packets for this image
                 {"DLOAD_AUTO_BACKUP_RESTORE", "1"}});
    sim::SimOptions o = Terminal();
    o.latencyMs = 5;
    StartSim(std::move(o));
    std::atomic<int> progressAfterCancel{0};
    std::atomic<bool> cancelled{false};
    recorder.onNotice = [&](const DownloadEventRecord& r) {
        if (cancelled && r.kind == kDloadProgress) ++progressAfterCancel;
    };
    ASSERT_TRUE(control.Init());
    control.SetObserver(&recorder);
    ASSERT_TRUE(control.RunDownloadTask(configPath, false));
    ASSERT_TRUE(recorder.WaitFor(
        [](const DownloadEventRecord& r) {
            return r.kind == kDloadState && r.notice.value == DloadTask::kTransferring &&
                   r.notice.Text() == "amsshd.bin";
        },
        30s));
    ASSERT_TRUE(recorder.WaitFor(
        [](const DownloadEventRecord& r) { return r.kind == kDloadProgress; }, 30s));
    cancelled = true;
    control.DownloadTask()->Cancel();
    ASSERT_TRUE(control.WaitDownloadEnd(30000));
    const Outcome out{recorder.Records()};
    EXPECT_TRUE(out.Cancelled());
    EXPECT_FALSE(out.HasState(DloadTask::kResetting));
    EXPECT_LE(progressAfterCancel.load(), 1);
    // The interrupted image never completed in the terminal.
    const auto images = Saved().images;
    EXPECT_TRUE(std::none_of(images.begin(), images.end(),
                             [](const sim::ReceivedImage& i) { return i.type == 4; }));
    EXPECT_EQ(OpenFilesIn(imageDir), 0);
    // The cancel says where the terminal is, the way back, and where its NV data is.
    const std::string said = out.records.back().notice.message;
    EXPECT_NE(said.find(TextTable::Instance().Text(20042)), std::string::npos) << said;
    EXPECT_NE(said.find(TextTable::Instance().Text(20046)), std::string::npos) << said;
}

// No cancel, cut or restart strands the terminal: a normal download is refused with the way
// out, and a forced download brings it back with the new versions.
TEST_F(DownloadTest, TerminalLeftInItsBootLoaderComesBackByAForcedDownload) {
    for (const bool powerCycled : {false, true}) {
        Restart(Terminal());
        WriteConfig({});
        // Cut short inside the application image, as a cancel or a pulled plug leaves it.
        recorder.onNotice = [this](const DownloadEventRecord& r) {
            if (r.kind == kDloadProgress && r.notice.SecondValue() > 1000)
                control.DownloadTask()->Cancel();
        };
        ASSERT_TRUE(Download().Cancelled());
        recorder.onNotice = {};
        EXPECT_TRUE(Saved().applicationBroken);
        if (powerCycled) server->PowerCycle();

        recorder.Clear();
        const Outcome normal = Download();
        EXPECT_EQ(normal.LastError(), 1203u);
        EXPECT_EQ(normal.records.back().notice.message,
                  TextTable::Instance().Text(powerCycled ? 20044 : 20043));
        EXPECT_FALSE(normal.HasState(DloadTask::kTransferring));

        recorder.Clear();
        const Outcome forced = Download(true);
        ASSERT_TRUE(forced.Finished()) << powerCycled << ": " << forced.LastError();
        const sim::TerminalState after = Saved();
        EXPECT_FALSE(after.applicationBroken);
        EXPECT_EQ(after.softwareVersion, kNewApp);
        EXPECT_EQ(after.otherVersion, kNewOther);
        // The boot loader keeps what it took before the cancel: the forced download's four
        // images come last.
        ASSERT_GE(after.images.size(), 4u);
        EXPECT_EQ(std::vector(after.images.end() - 4, after.images.end()), AllReceived());
    }
}

TEST_F(DownloadTest, UnpluggedTerminalWaitsForAForcedDownloadThatBringsItBack) {
    sim::SimOptions o = Terminal();
    o.faults.unplugAfter = 30000;  // inside amsshd.bin
    o.faults.replugDelayMs = 100;
    Event lineBack;
    o.onLine = [&](sim::LineEvent event, const std::string&) {
        if (event == sim::LineEvent::kUp) lineBack.Set();
    };
    StartSim(std::move(o));
    lineBack.Reset();
    const Outcome cut = Download();
    EXPECT_EQ(cut.LastError(), static_cast<uint32_t>(kLinkWriteFailed));
    const std::string said = cut.records.back().notice.message;
    EXPECT_NE(said.find(TextTable::Instance().Text(20040)), std::string::npos) << said;
    // Nothing was read after the cut: the state is unknown, and how to find it out is said.
    EXPECT_NE(said.find(TextTable::Instance().Text(20068)), std::string::npos) << said;
    EXPECT_EQ(said.find(TextTable::Instance().Text(20042)), std::string::npos) << said;
    // Powered again with a broken application: it waits for a forced download.
    EXPECT_TRUE(Saved().applicationBroken);

    ASSERT_TRUE(lineBack.Wait(10s));
    control.Uninit();
    recorder.Clear();
    const Outcome forced = Download(true);
    ASSERT_TRUE(forced.Finished()) << forced.LastError();
    EXPECT_FALSE(Saved().applicationBroken);
    EXPECT_EQ(Saved().softwareVersion, kNewApp);
}

// A backup made in the run is restored before a later failure is told, or said to be kept.
TEST_F(DownloadTest, BackupIsRestoredBeforeALaterFailureIsReported) {
    sim::SimOptions o = Terminal();
    o.state.nextAppVersion = "MV215_APP_V1.50";
    Restart(std::move(o));
    WriteConfig({{"DLOAD_AUTO_BACKUP_RESTORE", "1"}});
    bool restoredBeforeTheError = false;
    recorder.onNotice = [&](const DownloadEventRecord& r) {
        if (r.kind == kDloadError)
            restoredBeforeTheError =
                OperationLog().find(TextTable::Instance().Text(20028)) != std::string::npos;
    };
    const Outcome out = Download();
    EXPECT_EQ(out.LastError(), 1204u);
    EXPECT_TRUE(restoredBeforeTheError);
    const std::string said = out.records.back().notice.message;
    EXPECT_NE(said.find("MV215_APP_V1.50"), std::string::npos) << said;
    EXPECT_NE(said.find(kNewApp), std::string::npos) << said;
    EXPECT_NE(said.find(TextTable::Instance().Text(20045)), std::string::npos) << said;
}

TEST_F(DownloadTest, RefusedRestoreFailsTheRunAndKeepsTheBackup) {
    sim::SimOptions o = Terminal();
    o.faults.refuseRestore = true;
    Restart(std::move(o));
    WriteConfig({{"DLOAD_AUTO_BACKUP_RESTORE", "1"},
                 {"DLOAD_AUTO_CLEAN_BACKUP_DATA", "1"},
                 {"DLOAD_HIDDEN_OPTS", "SHOW"}});
    const Outcome out = Download();
    EXPECT_FALSE(out.Finished());
    EXPECT_EQ(out.LastError(), 1211u);
    EXPECT_TRUE(Logged(20027));
    EXPECT_FALSE(Logged(20028));
    const sim::TerminalState after = Saved();
    EXPECT_EQ(after.images, AllReceived());
    EXPECT_TRUE(after.backup.has_value()) << "the backup must stay for a restore by hand";
}

TEST_F(DownloadTest, RefusedPacketsAreSentAgain) {
    struct Case {
        const char* nak;
        const char* retries;
        uint32_t error;
        const char* said;  // the start of the failure's words
    };
    // Boot packets 1-3 are the first image's begin, data and end; 2 is its data packet.
    const Case cases[] = {
        {"6:2", "2", 0, ""},  // refused once, taken the second time
        {"6:*", "1", 1256,
         "The terminal did not acknowledge the begin packet of boot.bin (try 1): it answered a "
         "refusal (Nak) with reason 6."},
        {"6:2-9", "2", 1256,
         "The terminal did not acknowledge data packet 1 of boot.bin (try 2): it answered a "
         "refusal (Nak) with reason 6."},
        {"14:*", "1", 1255,
         "The terminal did not acknowledge the begin packet of boot.bin (try 1): it answered a "
         "refusal (Nak) with reason 14."},
    };
    for (const auto& c : cases) {
        sim::SimOptions o = Terminal();
        o.faults.nak = sim::NakFault::Parse(c.nak);
        Restart(std::move(o));
        WriteConfig({{"DLOAD_TRANS_RETRY_TIMES", c.retries}});
        const Outcome out = Download();
        EXPECT_EQ(out.LastError(), c.error) << c.nak;
        // The packet, its image and the refusal lead the explanation, before where it left the
        // terminal.
        if (c.error != 0) {
            EXPECT_EQ(out.LastErrorMessage().rfind(c.said, 0), 0u) << out.LastErrorMessage();
            EXPECT_FALSE(out.HasState(DloadTask::kResetting)) << c.nak;
        }
        if (c.error == 0) {
            ASSERT_TRUE(out.Finished()) << c.nak;
            // The resent data packet kept its sequence number: the data arrived once.
            EXPECT_EQ(Saved().images, AllReceived());
        }
    }
}

TEST_F(DownloadTest, BrokenImagesAndConfigurationsEndWithTheirCode) {
    struct Case {
        const char* name;
        std::function<void(DownloadTest&)> breakIt;
        std::vector<uint32_t> errors;
        std::string detail;  // of the first error notice
    };
    const auto truncate = [](DownloadTest& t) {
        std::filesystem::resize_file(t.ImagePath("amss.bin"),
                                     std::filesystem::file_size(t.ImagePath("amss.bin")) - 1);
    };
    const Case cases[] = {
        {"missing image",
         [](DownloadTest& t) { std::filesystem::remove(t.ImagePath("boot.bin")); },
         {1206, 1207},
         "boot.bin"},
        {"truncated image", truncate, {1206, 1207}, "amss.bin"},
        {"directory instead of an image",
         [](DownloadTest& t) {
             std::filesystem::remove(t.ImagePath("amsshd.bin"));
             std::filesystem::create_directory(t.ImagePath("amsshd.bin"));
         },
         {1206, 1207},
         "amsshd.bin"},
        {"unreadable image",
         [](DownloadTest& t) {
             // Regular, opens, but every read fails, whoever reads it.
             std::filesystem::remove(t.ImagePath("boot.bin"));
             std::filesystem::create_symlink("/proc/self/mem", t.ImagePath("boot.bin"));
         },
         {1206, 1207},
         "boot.bin"},
        {"long image name",
         [](DownloadTest& t) {
             t.WriteConfig({{"DLOAD_FILE_LIST2", "|1|images-of-the-spring-release-boot.bin|"}});
         },
         {1206, 1207},
         "spring-release-boot.bin"},
        {"images for other hardware",
         [](DownloadTest& t) {
             t.MakeImage({"boot.bin", 1, 1000, kNewOther, "MV215_HW_B"});
         },
         {1207},
         ""},
        {"images of two versions",
         [](DownloadTest& t) {
             t.MakeImage({"amss.bin", 5, 16384, "MV215_APP_V2.01"});
         },
         {1207},
         ""},
        {"no configuration",
         [](DownloadTest& t) { std::filesystem::remove(t.configPath); },
         {1205},
         ""},
        {"type out of range",
         [](DownloadTest& t) {
             t.WriteConfig({{"DLOAD_FILE_LIST2", "|9|x.bin|"}});
         },
         {1205},
         ""},
        {"type without a name",
         [](DownloadTest& t) {
             t.WriteConfig({{"DLOAD_FILE_LIST2", "|1|x.bin"}});
         },
         {1205},
         ""},
        {"packet size 0",
         [](DownloadTest& t) {
             t.WriteConfig({{"DOWNLOAD_PACKET_SIZE", "256"}});
         },
         {1205},
         ""},
        {"no try to send with",
         [](DownloadTest& t) {
             t.WriteConfig({{"DLOAD_TRANS_RETRY_TIMES", "0"}});
         },
         {1205},
         ""},
    };
    for (const auto& c : cases) {
        Restart(Terminal());
        std::filesystem::remove_all(imageDir);
        std::filesystem::create_directory(imageDir);
        for (const auto& image : kImages) MakeImage(image);
        WriteConfig({});
        c.breakIt(*this);
        const Outcome out = Download();
        EXPECT_EQ(out.Errors(), c.errors) << c.name;
        EXPECT_FALSE(out.HasState(DloadTask::kTransferring)) << c.name;
        if (!c.detail.empty() && !out.records.empty()) {
            EXPECT_EQ(out.records[1].notice.Text(), c.detail) << c.name;
        }
        EXPECT_TRUE(Saved().images.empty()) << c.name;
    }
}

// An image that cannot be opened is named with the reason.
TEST_F(DownloadTest, ImageThatCannotBeOpenedSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* why;
    };
    const Case cases[] = {
        {"a loop of links",
         [](const std::string& path) { std::filesystem::create_symlink(path, path); },
         "a loop of symbolic links"},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "a FIFO, not a file"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "a folder, not a file"},
    };
    for (const auto& c : cases) {
        Restart(Terminal());
        for (const auto& image : kImages) MakeImage(image);
        std::filesystem::remove(ImagePath("amss.bin"));
        c.make(ImagePath("amss.bin"));
        const Outcome out = Download();
        EXPECT_EQ(out.Errors(), (std::vector<uint32_t>{1206, 1207})) << c.name;
        const std::string said = out.LastErrorMessage();
        EXPECT_NE(said.find(ImagePath("amss.bin") + " cannot be used: " + c.why), std::string::npos)
            << c.name << ": " << said;
        std::filesystem::remove(ImagePath("amss.bin"));
    }
}

// A file changed after the check is caught by the host before the changed part is sent: the run
// fails naming the file, and the terminal is told how to come back.
TEST_F(DownloadTest, ImageThatChangesWhileSentEndsTheRunNamingIt) {
    struct Case {
        const char* name;
        const char* changed;      // the file changed
        const char* whenSending;  // when the transfer of this image begins
        std::function<void(const std::string& path)> change;
        size_t imagesTaken;  // completed in the terminal before the failure
    };
    const auto flipByte = [](const std::string& path) {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(-1, std::ios::end);
        const char last = static_cast<char>(f.get());
        f.seekp(-1, std::ios::end);
        f.put(static_cast<char>(last ^ 1));
    };
    const Case cases[] = {
        {"shrinks while it is sent", "amsshd.bin", "amsshd.bin",
         [](const std::string& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) - 100);
         },
         1},
        {"a byte of the next image", "amss.bin", "amsshd.bin", flipByte, 2},
        {"grows while it is sent", "boot.bin", "boot.bin",
         [](const std::string& path) { std::ofstream(path, std::ios::app) << "x"; }, 0},
    };
    for (const auto& c : cases) {
        Restart(Terminal());
        for (const auto& image : kImages) MakeImage(image);
        WriteConfig({{"DLOAD_FILE_LIST2", "|1|boot.bin|4|amsshd.bin|5|amss.bin|"}});
        const std::string path = ImagePath(c.changed);
        recorder.onNotice = [&](const DownloadEventRecord& r) {
            if (r.kind == kDloadState && r.notice.value == DloadTask::kTransferring &&
                r.notice.Text() == c.whenSending)
                c.change(path);
        };
        const Outcome out = Download();
        recorder.onNotice = {};
        EXPECT_EQ(out.Errors(), (std::vector<uint32_t>{1206, 1207})) << c.name;
        const std::string message = out.records.empty() ? "" : out.records.back().notice.message;
        EXPECT_NE(message.find(path + " changed after it was checked"), std::string::npos)
            << c.name << ": " << message;
        EXPECT_NE(message.find(TextTable::Instance().Text(20042)), std::string::npos) << message;
        EXPECT_EQ(Saved().images.size(), c.imagesTaken) << c.name;
    }
}

TEST_F(DownloadTest, TerminalFaultsEndTheRunWithTheirCode) {
    struct Case {
        const char* name;
        std::function<void(sim::SimOptions&)> fault;
        uint32_t error;  // 0: finished
    };
    const Case cases[] = {
        // Silence is no mode: not 1203, which tells the user to put the terminal in another.
        {"never answers", [](sim::SimOptions& o) { o.faults.dropRate = 1.0; }, 310},
        {"refuses the version query",
         [](sim::SimOptions& o) { o.faults.errors = {sim::ErrorFault::Parse("4B/FF03:13")}; },
         1000},
        {"refuses the switch as unknown",
         [](sim::SimOptions& o) { o.faults.errors = {sim::ErrorFault::Parse("3A:13")}; }, 1000},
        {"refuses the switch in its mode once",
         [](sim::SimOptions& o) { o.faults.errors = {sim::ErrorFault::Parse("3A:18:1")}; }, 0},
        {"refuses the switch in its mode always",
         [](sim::SimOptions& o) { o.faults.errors = {sim::ErrorFault::Parse("3A:18")}; }, 1001},
        {"never reaches download mode", [](sim::SimOptions& o) { o.restartMs = 60000; }, 310},
        // The terminal restarts before its acknowledgement of the reset is out: the
        // application it is found in afterwards says that the reset took.
        {"loses the reset's acknowledgement",
         [](sim::SimOptions& o) { o.faults.lostAnswers = {sim::LostAnswerFault::Parse("0A")}; }, 0},
        {"loses the other-version query",
         [](sim::SimOptions& o) { o.faults.errors = {sim::ErrorFault::Parse("4B/FF22:13")}; }, 310},
    };
    for (const auto& c : cases) {
        sim::SimOptions o = Terminal();
        c.fault(o);
        Restart(std::move(o));
        WriteConfig({{"DLOAD_MODE_WAIT_TIME", "2"}});
        const Outcome out = Download();
        EXPECT_EQ(out.LastError(), c.error) << c.name;
        EXPECT_EQ(out.Finished(), c.error == 0) << c.name;
    }
}

// A cut line ends the download with 104, also when the line comes back at once: the download
// does not carry on over a line the terminal has re-enumerated.
TEST_F(DownloadTest, UnpluggedInTheMiddleOfAnImage) {
    for (const bool replug : {false, true}) {
        sim::SimOptions o = Terminal();
        o.faults.unplugAfter = 30000;  // inside amsshd.bin
        o.faults.replug = replug;
        o.faults.replugDelayMs = 100;
        Restart(std::move(o));
        const Outcome out = Download();
        EXPECT_FALSE(out.Finished()) << replug;
        EXPECT_TRUE(out.HasState(DloadTask::kTransferring)) << replug;
        EXPECT_EQ(out.LastError(), static_cast<uint32_t>(kLinkWriteFailed)) << replug;
    }
}

// No packet counts as delivered that the terminal did not acknowledge.
TEST_F(DownloadTest, ImageEndLostOnEveryTryFailsTheRunNamingIt) {
    sim::SimOptions o = Terminal();
    o.faults.droppedRequests = {sim::DroppedRequestFault::Parse("43")};
    StartSim(std::move(o));
    const Outcome out = Download();
    EXPECT_EQ(out.LastError(), 310u);
    EXPECT_FALSE(out.HasState(DloadTask::kResetting));
    EXPECT_EQ(out.LastErrorMessage().rfind("The terminal did not acknowledge the end packet of "
                                           "boot.bin (try 2): it answered nothing.",
                                           0),
              0u)
        << out.LastErrorMessage();
    EXPECT_TRUE(Saved().images.empty());
}

// A terminal that restarted in the middle of an image, or a line gone silent, ends the run
// within a few packets, saying where the terminal is as it answered.
TEST_F(DownloadTest, PowerCycleOrSilenceMidImageEndsTheRunAtOnce) {
    struct Case {
        const char* name;
        const char* image;     // power cycled inside it
        uint32_t quietMs;      // how long it answers nothing afterwards
        const char* retries;   // tries of each packet
        uint32_t error;        // of the run
        const char* answered;  // what the packet got
        uint32_t outlook;      // the words of where the terminal is
    };
    const Case cases[] = {
        // An application image half-written: the terminal waits for a forced download, and
        // its boot loader refuses data without a begin.
        {"inside amsshd.bin", "amsshd.bin", 0, "2", 1252, "it now waits for a forced download",
         20044},
        // Its application is whole: it comes back there and refuses boot-loader packets.
        {"inside boot.bin", "boot.bin", 0, "2", 1000, "it now runs its application", 20070},
        {"silent afterwards", "amsshd.bin", 60000, "2", 310, "it answered nothing", 20068},
        // Still off when its mode is first asked (after the packet's answer wait and the mode
        // query's 1 s), back in its boot loader for a later try: seen as restarted, not as a
        // boot loader refusing packets.
        {"silent, then back", "amsshd.bin", 1500, "10", 310, "it now waits for a forced download",
         20044},
    };
    for (const auto& c : cases) {
        Restart(Terminal());
        MakeImage({"boot.bin", 1, 8000, kNewOther});
        WriteConfig({{"DOWNLOAD_PACKET_SIZE", "1"}, {"DLOAD_TRANS_RETRY_TIMES", c.retries}});
        std::atomic<int> packetsAfter{-1};
        std::string current;
        recorder.onNotice = [&](const DownloadEventRecord& r) {
            if (r.kind == kDloadState && r.notice.value == DloadTask::kTransferring)
                current = r.notice.Text();
            if (r.kind != kDloadProgress || r.notice.value == 100) return;
            if (packetsAfter >= 0) {
                ++packetsAfter;
            } else if (current == c.image) {
                server->PowerCycle(c.quietMs);
                packetsAfter = 0;
            }
        };
        const Outcome out = Download();
        recorder.onNotice = {};
        EXPECT_EQ(out.LastError(), c.error) << c.name;
        EXPECT_EQ(packetsAfter.load(), 0) << c.name << ": no packet counts after the cycle";
        EXPECT_FALSE(out.HasState(DloadTask::kResetting)) << c.name;
        const std::string said = out.LastErrorMessage();
        EXPECT_NE(said.find(c.answered), std::string::npos) << c.name << ": " << said;
        EXPECT_NE(said.find(TextTable::Instance().Text(c.outlook)), std::string::npos)
            << c.name << ": " << said;
    }
}

// Past the last image a cancel is refused: the run verifies, restores and resets, and the
// terminal runs its new application with its NV data.
TEST_F(DownloadTest, CancelAfterTheLastImageIsRefusedAndTheRunFinishes) {
    sim::NvData value{};
    value[0] = 1;
    value[1] = 0x5A;
    for (const uint32_t state :
         {DloadTask::kResetting, DloadTask::kVerifying, DloadTask::kRestoring}) {
        sim::SimOptions o = Terminal();
        ASSERT_EQ(o.state.nv.Write(10, value), sim::kNvDone);
        const auto nvBefore = o.state.nv;
        Restart(std::move(o));
        // The download wipes the NV data: only the restore brings it back.
        WriteConfig({{"DLOAD_AUTO_BACKUP_RESTORE", "1"},
                     {"DLOAD_REBUILD_EFS_KEY", "1"},
                     {"DLOAD_HIDDEN_OPTS", "SHOW"}});
        std::string refusal;
        recorder.onNotice = [&](const DownloadEventRecord& r) {
            if (r.kind != kDloadState || r.notice.value != state) return;
            control.DownloadTask()->Cancel();
            refusal = control.DownloadTask()->CancelRefusal();
        };
        const Outcome out = Download();
        recorder.onNotice = {};
        ASSERT_TRUE(out.Finished())
            << state << ": " << out.LastError() << " " << out.LastErrorMessage();
        EXPECT_EQ(refusal, TextTable::Instance().Text(20074)) << state;
        const sim::TerminalState after = Saved();
        EXPECT_EQ(after.images, AllReceived()) << state;
        EXPECT_EQ(after.softwareVersion, kNewApp) << state;
        EXPECT_TRUE(after.nv == nvBefore) << state;
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("NvBackups"))) << state;
    }
}

// A backup that was never restored is not backed up over: the next download is refused until
// it is restored or explicitly discarded.
TEST_F(DownloadTest, UnrestoredBackupIsNeverBackedUpOver) {
    sim::NvData value{};
    value[0] = 1;
    value[1] = 0x5A;
    sim::SimOptions o = Terminal();
    ASSERT_EQ(o.state.nv.Write(10, value), sim::kNvDone);
    const auto nvBefore = o.state.nv;
    o.faults.errors = {sim::ErrorFault::Parse("4B/FF81:13")};  // every restore refused
    StartSim(std::move(o));
    WriteConfig({{"DLOAD_AUTO_BACKUP_RESTORE", "1"},
                 {"DLOAD_REBUILD_EFS_KEY", "1"},
                 {"DLOAD_HIDDEN_OPTS", "SHOW"}});
    const Outcome first = Download();
    EXPECT_EQ(first.LastError(), 310u);
    const std::string said = first.LastErrorMessage();
    EXPECT_NE(said.find(TextTable::Instance().Text(20047)), std::string::npos) << said;
    EXPECT_NE(said.find(TextTable::Instance().Text(20067)), std::string::npos) << said;
    EXPECT_NE(said.find(TextTable::Instance().Text(20069)), std::string::npos) << said;
    ASSERT_TRUE(Saved().backup.has_value());
    EXPECT_TRUE(Saved().backup->items == nvBefore.Items());
    EXPECT_FALSE(Saved().nv == nvBefore);

    // The same terminal, its restore working again: a new download would back up the wiped
    // NV data over the good backup, so it is refused before anything is sent.
    sim::SimOptions again = Terminal();
    again.state = Saved();
    control.Uninit();
    server->Stop();
    recorder.Clear();
    recorder.answerSameVersion = 1;  // it runs the images' version already
    StartSim(std::move(again));
    const Outcome second = Download();
    EXPECT_EQ(second.LastError(), 1212u);
    EXPECT_FALSE(second.HasState(DloadTask::kTransferring));
    EXPECT_NE(second.LastErrorMessage().find("--discard-backup"), std::string::npos)
        << second.LastErrorMessage();
    EXPECT_TRUE(Saved().backup->items == nvBefore.Items()) << "the good backup stays";

    // Discarded on purpose, the backup is replaced and the run goes through.
    WriteConfig({{"DLOAD_AUTO_BACKUP_RESTORE", "1"}, {"DLOAD_DISCARD_BACKUP", "1"}});
    recorder.Clear();
    const Outcome third = Download();
    ASSERT_TRUE(third.Finished()) << third.LastError() << " " << third.LastErrorMessage();
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("NvBackups")));
}

}  // namespace
}  // namespace pst
