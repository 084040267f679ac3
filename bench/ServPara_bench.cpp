// "Read Current Table" and "Write Current Table" of the NAM page against the virtual terminal,
// unpaced and paced like a 115200 bit/s line, each beside the time that line needs for their
// frames: paced, how close the page comes to the line; unpaced, the share of it the host takes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "BenchReport.h"
#include "CoreCode/MainControl.h"
#include "servpara/NamTransfer.h"
#include "servpara/TableTransfer.h"
#include "sim/FactoryNv.h"
#include "sim/SimServer.h"

namespace pst {
namespace {

constexpr const char* kSpc = "000000";
constexpr uint32_t kLineBaud = 115200;
constexpr double kNvItems = 20;  // the 19 NAM items and the current NAM

// Frames of one sequence, as packet sizes (request, answer); a frame adds its check and flag.
struct Exchange {
    double request;
    double answer;
    double count;
};
constexpr Exchange kNvExchange{133, 133, kNvItems};
constexpr Exchange kSpcUnlock[] = {{133, 133, 1}, {7, 2, 1}};  // probe, then the unlock
constexpr Exchange kOffline[] = {{3, 3, 2}, {1, 48, 1}};       // mode change twice, the status

double LineMs(std::initializer_list<Exchange> exchanges) {
    double bytes = 0;
    for (const auto& e : exchanges) bytes += e.count * (e.request + 3 + e.answer + 3);
    return bytes * 10.0 * 1000.0 / kLineBaud;
}

// The virtual terminal on a pty with its factory values, and a main control object whose
// mode changes do not pause, so that the time measured is the exchanges'.
struct Bench {
    explicit Bench(uint32_t baud) {
        folder = std::filesystem::temp_directory_path() /
                 ("pst-servpara-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        sim::SimOptions options;
        options.baud = baud;
        options.spcLock = true;
        options.state.nv.ReplaceValues(sim::FactoryNvItems());
        server = std::make_unique<sim::SimServer>(std::move(options));
        server->Start((folder / "terminal").string());
        MainControlTiming timing;
        timing.modeChangeFirstMs = timing.modeChangeSecondMs = timing.offlineRoundMs = 0;
        control.SetTiming(timing);
        control.Link().SetPortOverride((folder / "terminal").string());
        control.Link().Open(115200);
        transfer.SetSpc(kSpc);
    }
    ~Bench() {
        control.Link().Close();
        server->Stop();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::unique_ptr<sim::SimServer> server;
    MainControl control;
    NamPageModel model;
    NamTransfer transfer{control, model};
    TableTransfer table{control};
};

void Run(benchmark::State& state, uint32_t baud, bool write) {
    Bench bench(baud);
    MainControlLock lock(bench.control);
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        try {
            if (write)
                bench.table.WriteCurrentTable(kSpc, bench.transfer);
            else
                bench.table.ReadCurrentTable(kSpc, bench.transfer);
        } catch (uint32_t code) {
            state.SkipWithError(("failed with code " + std::to_string(code)).c_str());
            break;
        }
    }
    const double elapsed = bench::Seconds(bench::Clock::now() - start);
    state.SetItemsProcessed(static_cast<int64_t>(kNvItems) * state.iterations());
    // The window's unlock and the page's own; a write also takes the terminal offline.
    const double line =
        write ? LineMs({kNvExchange, kSpcUnlock[0], kSpcUnlock[1], kSpcUnlock[0], kSpcUnlock[1],
                        kOffline[0], kOffline[1]})
              : LineMs({kNvExchange, kSpcUnlock[0], kSpcUnlock[1], kSpcUnlock[0], kSpcUnlock[1]});
    bench::Report(state, elapsed / double(state.iterations()) * 1e3, line, "ms");
}

void BM_NamReadCurrentTableUnpaced(benchmark::State& state) { Run(state, 0, false); }
void BM_NamWriteCurrentTableUnpaced(benchmark::State& state) { Run(state, 0, true); }
void BM_NamReadCurrentTable115200(benchmark::State& state) { Run(state, kLineBaud, false); }
void BM_NamWriteCurrentTable115200(benchmark::State& state) { Run(state, kLineBaud, true); }
BENCHMARK(BM_NamReadCurrentTableUnpaced)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamWriteCurrentTableUnpaced)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamReadCurrentTable115200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_NamWriteCurrentTable115200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace pst
