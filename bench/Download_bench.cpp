// A whole download into the virtual terminal, each beside what it is measured against:
// unpaced beside the same bytes pushed through a pseudo-terminal pair without any protocol,
// paced at 115200 bit/s beside the line time of every byte that crossed the line, and the
// peak memory of the command-line program downloading a 64 MB image beside its 32 MB goal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "BenchReport.h"
#include "CliUsage.h"
#include "CoreCode/HOST_HDLC.h"
#include "CoreCode/HOST_NetPort.h"
#include "CoreCode/platform/UniqueFd.h"
#include "download/FwtDloadTask.h"
#include "download/ImageFileWriter.h"
#include "sim/SimServer.h"

namespace pst {
namespace {

using bench::Clock;
using bench::Report;
using bench::Seconds;
namespace fs = std::filesystem;

constexpr const char* kHardware = "MV215_HW_A";
constexpr const char* kNewApp = "MV215_APP_V2.00";
constexpr const char* kNewOther = "MV215_OTHER_V2.00";

std::vector<uint8_t> Data(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return data;
}

// A scratch folder with image files of the given data sizes and a configuration that lists
// them as the full download; removed at the end.
class ImageSet {
public:
    explicit ImageSet(const std::vector<size_t>& sizes, const std::string& extraKeys = {}) {
        m_folder = fs::temp_directory_path() / ("pst-dload-bench-" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "images");
        static constexpr std::pair<const char*, int> kNames[] = {
            {"boot.bin", 1}, {"amsshd.bin", 4}, {"amss.bin", 5}, {"efs.bin", 8}};
        std::string list = "|";
        for (size_t i = 0; i < sizes.size(); ++i) {
            const auto [name, type] = kNames[i];
            const bool application = type == 4 || type == 5;
            const auto data = Data(sizes[i], static_cast<uint32_t>(i));
            ImageFileWriter({kHardware, application ? kNewApp : kNewOther, 0})
                .Write((m_folder / "images" / name).string(), data);
            m_dataBytes += sizes[i];
            list += std::to_string(type) + "|" + name + "|";
        }
        std::ofstream(ConfigPath())
            << "[DOWNLOADER]\nDLOAD_FILES_FOLDER=" << (m_folder / "images").string()
            << "\nDLOAD_TYPE=2\nDLOAD_FILE_LIST2=" << list
            << "\nDLOAD_MODE_WAIT_TIME=5\nDLOAD_RESET_WAIT_TIME=5\n"
            << extraKeys << "[LOGGERS]\nRACE_LOG_FILTER=0\n";
    }
    ~ImageSet() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    std::string ConfigPath() const { return (m_folder / "ToolCfg.ini").string(); }
    std::string Path(const char* name) const { return (m_folder / name).string(); }
    size_t DataBytes() const { return m_dataBytes; }

private:
    fs::path m_folder;
    size_t m_dataBytes = 0;
};

// The port under the link, counting every byte that crosses the line either way.
class CountingPort : public NetPort {
public:
    explicit CountingPort(std::unique_ptr<SerialNetPort> port) : m_port(std::move(port)) {}
    int Write(std::span<const uint8_t> data, SecretRanges secrets) override {
        m_bytes += data.size();
        return m_port->Write(data, secrets);
    }
    int Read(uint8_t* buffer, int count, int* countRead) override {
        const int ok = m_port->Read(buffer, count, countRead);
        if (ok) m_bytes += static_cast<uint64_t>(*countRead);
        return ok;
    }
    void AwaitMore() override { m_port->AwaitMore(); }
    int GetLastError() const override { return m_port->GetLastError(); }
    int Close() override { return m_port->Close(); }
    int Abort() override { return m_port->Abort(); }
    uint64_t Bytes() const { return m_bytes; }
    void ResetCount() { m_bytes = 0; }

private:
    std::unique_ptr<SerialNetPort> m_port;
    std::atomic<uint64_t> m_bytes{0};
};

// Says yes when the terminal already carries the images' version (it does from the second
// round on).
class YesListener : public IDloadListener {
public:
    void OnDloadEvent(uint32_t kind, const DloadNotice& notice, int* answer) override {
        if (kind == kDloadQuestion && answer) *answer = 1;
        if (kind == kDloadError) error = notice.value;
    }
    uint32_t error = 0;
};

// The virtual terminal on a pseudo-terminal, and a download task on a link to it.
class DownloadRig {
public:
    DownloadRig(const ImageSet& images, uint32_t baud) {
        sim::SimOptions options;
        options.baud = baud;
        options.state.hardwareId = kHardware;
        options.state.nextAppVersion = kNewApp;
        options.state.nextOtherVersion = kNewOther;
        m_line = images.Path("terminal");
        m_server = std::make_unique<sim::SimServer>(std::move(options));
        m_server->Start(m_line);
        auto serial = std::make_unique<SerialNetPort>();
        serial->SetDevice(m_line, 115200);
        serial->Open();
        auto counting = std::make_unique<CountingPort>(std::move(serial));
        m_port = counting.get();
        m_link.Open(std::move(counting));
        DloadTaskTiming timing;
        timing.stateRoundMs = 20;
        m_task = std::make_unique<FwtDloadTask>(timing);
        m_task->Init(&m_link, &m_listener);
        m_configPath = images.ConfigPath();
    }
    ~DownloadRig() {
        m_task.reset();
        m_link.Close();
        m_server->Stop();
    }

    // One whole download: its seconds, or a negative value when it failed.
    double Run() {
        m_port->ResetCount();
        const auto start = Clock::now();
        if (!m_task->LoadConfig(m_configPath, false) || !m_task->Run(false) || m_listener.error)
            return -1;
        return Seconds(Clock::now() - start);
    }
    uint64_t LineBytes() const { return m_port->Bytes(); }
    uint32_t Error() const { return m_listener.error ? m_listener.error : m_task->GetError(); }

private:
    std::string m_line;
    std::unique_ptr<sim::SimServer> m_server;
    HdlcLink m_link;
    CountingPort* m_port = nullptr;
    YesListener m_listener;
    std::unique_ptr<FwtDloadTask> m_task;
    std::string m_configPath;
};

// Pushes the bytes through a fresh raw pseudo-terminal pair, from the host's end to the
// terminal's, in packets of the download's size; the seconds until the last byte arrived.
double RawPtyPush(size_t bytes) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    const UniqueFd masterFd(master), slaveFd(slave);
    for (int fd : {master, slave}) {
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    const auto data = Data(16384, 7);
    const auto start = Clock::now();
    std::thread writer([&] {
        for (size_t sent = 0; sent < bytes;) {
            const size_t n = std::min(data.size(), bytes - sent);
            for (size_t done = 0; done < n;) {
                const ssize_t w = ::write(slave, data.data() + done, n - done);
                if (w <= 0) return;
                done += static_cast<size_t>(w);
            }
            sent += n;
        }
    });
    std::vector<uint8_t> buffer(65536);
    size_t received = 0;
    while (received < bytes) {
        const ssize_t r = ::read(master, buffer.data(), buffer.size());
        if (r <= 0) break;
        received += static_cast<size_t>(r);
    }
    const double seconds = Seconds(Clock::now() - start);
    writer.join();
    return received == bytes ? seconds : -1;
}

// (a) 4 MB of images, unpaced.
void BM_Download4MUnpaced(benchmark::State& state) {
    const ImageSet images({1 << 20, 3 << 19, 3 << 19});
    DownloadRig rig(images, 0);
    double tool = 0, reference = 0;
    for (auto _ : state) {
        const double t = rig.Run();
        if (t < 0) {
            state.SkipWithError(("download failed with " + std::to_string(rig.Error())).c_str());
            return;
        }
        const double r = RawPtyPush(images.DataBytes());
        if (r < 0) {
            state.SkipWithError("raw push failed");
            return;
        }
        state.SetIterationTime(t);
        tool += t;
        reference += r;
    }
    const double n = static_cast<double>(state.iterations());
    Report(state, tool / n * 1000, reference / n * 1000, "ms");
}
BENCHMARK(BM_Download4MUnpaced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// (b) 256 KB of images on a 115200 bit/s line, 10 bits a byte.
void BM_Download256KAt115200(benchmark::State& state) {
    constexpr uint32_t kBaud = 115200;
    const ImageSet images({64 << 10, 192 << 10});
    DownloadRig rig(images, kBaud);
    double tool = 0, reference = 0;
    for (auto _ : state) {
        const double t = rig.Run();
        if (t < 0) {
            state.SkipWithError(("download failed with " + std::to_string(rig.Error())).c_str());
            return;
        }
        state.SetIterationTime(t);
        tool += t;
        reference += static_cast<double>(rig.LineBytes()) * 10 / kBaud;
    }
    const double n = static_cast<double>(state.iterations());
    Report(state, tool / n, reference / n, "s");
}
BENCHMARK(BM_Download256KAt115200)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// (c) Peak resident memory of mv215pst-cli downloading a 64 MB image, in MiB.
void BM_CliPeakMemory64M(benchmark::State& state) {
    constexpr double kGoalMiB = 32;
    const ImageSet images({1024, 64 << 20});
    sim::SimOptions options;
    // The command waits for the terminal's restart at the end, as it does in the field.
    options.restartMs = 2000;
    options.state.hardwareId = kHardware;
    options.state.nextAppVersion = kNewApp;
    options.state.nextOtherVersion = kNewOther;
    sim::SimServer server(std::move(options));
    const std::string line = images.Path("terminal");
    server.Start(line);
    const std::string home = images.Path("home");
    fs::create_directories(home);
    fs::copy_file(images.ConfigPath(), home + "/ToolCfg.ini");
    double peak = 0;
    for (auto _ : state) {
        const bench::CliUsage used =
            bench::RunCliMeasured({"--home", home, "--port", line, "download", "--yes"});
        state.SetIterationTime(used.seconds);
        if (!used.ok) {
            state.SkipWithError("the download failed");
            return;
        }
        peak = std::max(peak, used.peakMiB);
    }
    Report(state, peak, kGoalMiB, "MiB");
}
BENCHMARK(BM_CliPeakMemory64M)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace pst
