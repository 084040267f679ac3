// Framed exchanges with the virtual terminal over a pseudo-terminal, and the frame codec.
// The codec's scenarios stand beside a memcpy of the same packet; the exchanges, unpaced and
// paced like a 115200 bit/s line, beside the time that line needs for their frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "BenchReport.h"
#include "CoreCode/HOST_HdlcFrame.h"
#include "CoreCode/MainControl.h"
#include "sim/SimServer.h"

namespace pst {
namespace {

constexpr uint32_t kLineBaud = 115200;

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    return data;
}

// Milliseconds the line needs for frames of these packet sizes, each with its check and flag,
// at 10 bits a byte.
double LineMs(double packetBytes, double frames) {
    return (packetBytes + 3 * frames) * 10.0 * 1000.0 / double(kLineBaud);
}

// The reference of the codec: copying the packet without any framing.
struct Memcpy16K {
    std::vector<uint8_t> packet = Pattern(16384);
    std::vector<uint8_t> out = std::vector<uint8_t>(16384);
    void operator()() {
        std::memcpy(out.data(), packet.data(), packet.size());
        benchmark::ClobberMemory();
    }
};

void BM_EncodeFrame16K(benchmark::State& state) {
    const auto packet = Pattern(16384);
    std::vector<uint8_t> out(kMaxFrameSize);
    bench::Compare(
        state, [&] { benchmark::DoNotOptimize(EncodeHdlcFrame(packet, false, out)); }, Memcpy16K{});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_EncodeFrame16K);

void BM_DecodeFrame16K(benchmark::State& state) {
    const auto packet = Pattern(16384);
    std::vector<uint8_t> frame(kMaxFrameSize);
    frame.resize(EncodeHdlcFrame(packet, false, frame));
    auto assembler = std::make_unique<HdlcFrameAssembler>();
    bench::Compare(
        state,
        [&] {
            for (uint8_t b : frame)
                if (assembler->Push(b) == HdlcFrameAssembler::Result::kFrame)
                    benchmark::DoNotOptimize(CheckedPacket(assembler->Frame()).size());
        },
        Memcpy16K{});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_DecodeFrame16K);

// The same frame taken in one piece, as a reader that gets a burst from the port does.
void BM_DecodeFrame16KBulk(benchmark::State& state) {
    const auto packet = Pattern(16384);
    std::vector<uint8_t> frame(kMaxFrameSize);
    frame.resize(EncodeHdlcFrame(packet, false, frame));
    auto assembler = std::make_unique<HdlcFrameAssembler>();
    bench::Compare(
        state,
        [&] {
            std::span<const uint8_t> rest(frame);
            while (!rest.empty()) {
                HdlcFrameAssembler::Result result;
                rest = rest.subspan(assembler->PushSome(rest, result));
                if (result == HdlcFrameAssembler::Result::kFrame)
                    benchmark::DoNotOptimize(CheckedPacket(assembler->Frame()).size());
            }
        },
        Memcpy16K{});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_DecodeFrame16KBulk);

// The virtual terminal on a pty and a main control object whose link uses it.
struct Bench {
    explicit Bench(uint32_t baud) {
        folder =
            std::filesystem::temp_directory_path() / ("pst-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        sim::SimOptions options;
        options.baud = baud;
        server = std::make_unique<sim::SimServer>(std::move(options));
        server->Start((folder / "terminal").string());
        control.Port().SetOverride((folder / "terminal").string());
        int error = 0;
        control.Link().Open(control.Port().Open(115200, error));
    }
    ~Bench() {
        control.Link().Close();
        server->Stop();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::unique_ptr<sim::SimServer> server;
    MainControl control;
};

// Unpaced: the host's and the terminal's work, beside what the line alone would take.
void BM_StatusExchange(benchmark::State& state) {
    Bench bench(0);
    uint8_t status[diag::kStatusBodySize];
    const auto start = bench::Clock::now();
    for (auto _ : state)
        if (!bench.control.DIAG_QueryStatus(status)) state.SkipWithError("no answer");
    const double elapsed = bench::Seconds(bench::Clock::now() - start);
    state.SetItemsProcessed(state.iterations());
    // The one-byte request and the status answer with its command byte.
    bench::Report(state, elapsed / double(state.iterations()) * 1e6,
                  LineMs(1 + diag::kStatusBodySize + 1, 2) * 1e3, "us");
}
BENCHMARK(BM_StatusExchange)->UseRealTime();

// 20 NV reads of 133 bytes each way, beside the line time of their frames.
void NamRead(benchmark::State& state, uint32_t baud) {
    Bench bench(baud);
    const uint8_t prefix[] = {0};
    uint8_t value[16];
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        for (uint16_t i = 0; i < 20; ++i) {
            NvTransferItem item{value, prefix, static_cast<uint16_t>(176 + i), sizeof value,
                                sizeof prefix};
            try {
                bench.control.NV_Transfer(item, true);
            } catch (uint32_t code) {
                state.SkipWithError("NV read failed");
                break;
            }
        }
    }
    const double elapsed = bench::Seconds(bench::Clock::now() - start);
    state.SetItemsProcessed(20 * state.iterations());
    bench::Report(state, elapsed / double(state.iterations()) * 1e3, LineMs(20.0 * 2 * 133, 40),
                  "ms");
}
void BM_NamReadUnpaced(benchmark::State& state) { NamRead(state, 0); }
void BM_NamRead115200(benchmark::State& state) { NamRead(state, kLineBaud); }
BENCHMARK(BM_NamReadUnpaced)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamRead115200)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace pst
