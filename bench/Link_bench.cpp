// Framed exchanges with the virtual terminal over a pseudo-terminal, the frame codec beside
// memcpy, and a NAM's worth of NV reads paced like a 115200 bit/s line beside that line's time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "CoreCode/HOST_HdlcFrame.h"
#include "CoreCode/MainControl.h"
#include "sim/SimServer.h"

namespace pst {
namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    return data;
}

void BM_EncodeFrame16K(benchmark::State& state) {
    const auto packet = Pattern(16384);
    std::vector<uint8_t> out(kMaxFrameSize);
    for (auto _ : state) benchmark::DoNotOptimize(EncodeHdlcFrame(packet, false, out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_EncodeFrame16K);

void BM_DecodeFrame16K(benchmark::State& state) {
    const auto packet = Pattern(16384);
    std::vector<uint8_t> frame(kMaxFrameSize);
    frame.resize(EncodeHdlcFrame(packet, false, frame));
    auto assembler = std::make_unique<HdlcFrameAssembler>();
    for (auto _ : state) {
        for (uint8_t b : frame)
            if (assembler->Push(b) == HdlcFrameAssembler::Result::kFrame)
                benchmark::DoNotOptimize(CheckedPacket(assembler->Frame()).size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_DecodeFrame16K);

// The same frame taken in one piece, as a reader that gets a burst from the port does.
void BM_DecodeFrame16KBulk(benchmark::State& state) {
    const auto packet = Pattern(16384);
    std::vector<uint8_t> frame(kMaxFrameSize);
    frame.resize(EncodeHdlcFrame(packet, false, frame));
    auto assembler = std::make_unique<HdlcFrameAssembler>();
    for (auto _ : state) {
        std::span<const uint8_t> rest(frame);
        while (!rest.empty()) {
            HdlcFrameAssembler::Result result;
            rest = rest.subspan(assembler->PushSome(rest, result));
            if (result == HdlcFrameAssembler::Result::kFrame)
                benchmark::DoNotOptimize(CheckedPacket(assembler->Frame()).size());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_DecodeFrame16KBulk);

void BM_Memcpy16K(benchmark::State& state) {
    const auto packet = Pattern(16384);
    std::vector<uint8_t> out(16384);
    for (auto _ : state) {
        std::memcpy(out.data(), packet.data(), packet.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_Memcpy16K);

// The virtual terminal on a pty and a main control object whose link uses it.
struct Bench {
    explicit Bench(uint32_t baud) {
        folder = std::filesystem::temp_directory_path() / ("pst-bench-" + std::to_string(::getpid()));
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

void BM_StatusExchange(benchmark::State& state) {
    Bench bench(0);
    uint8_t status[kStatusReplySize];
    for (auto _ : state)
        if (!bench.control.DIAG_QueryStatus(status)) state.SkipWithError("no answer");
    state.counters["exchanges/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StatusExchange)->UseRealTime();

// 20 NV reads of 133 bytes each way; the line time is their framed bytes at 10 bits a byte.
void NamRead(benchmark::State& state, uint32_t baud) {
    Bench bench(baud);
    const uint8_t prefix[] = {0};
    uint8_t value[16];
    for (auto _ : state) {
        for (uint16_t i = 0; i < 20; ++i) {
            NvTransferItem item{value, prefix, static_cast<uint16_t>(176 + i), sizeof value, sizeof prefix};
            try {
                bench.control.NV_Transfer(item, true);
            } catch (uint32_t code) {
                state.SkipWithError("NV read failed");
                break;
            }
        }
    }
    state.counters["items/s"] = benchmark::Counter(20.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    if (baud) {
        // A 133-byte request frame and its 133-byte answer, each with FCS and flag.
        const double lineSeconds = 20.0 * 2 * (133 + 3) * 10.0 / baud;
        state.counters["line_ms"] = lineSeconds * 1000.0;
    }
}
void BM_NamReadUnpaced(benchmark::State& state) { NamRead(state, 0); }
void BM_NamRead115200(benchmark::State& state) { NamRead(state, 115200); }
BENCHMARK(BM_NamReadUnpaced)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamRead115200)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace pst
