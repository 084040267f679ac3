// Tracing a packet beside writing the same bytes with plain fwrite, and writing the trace's
// text already made beside the same raw write, each pair measured in one scenario. Rates are in
// packet bytes per second for every case; "line_us" is the time the packet needs on a
// 115200 bit/s line (11520 bytes/s with start and stop bits), to set beside the time per packet.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchReport.h"
#include "logging/Logger.h"
#include "logging/StdioFile.h"

namespace pst {
namespace {

namespace fs = std::filesystem;

constexpr double kLineBytesPerSecond = 11520.0;

// A temporary log folder with a logger tracing both directions into big files.
class TraceFolder {
public:
    static TraceFolder& Get() {
        static TraceFolder folder;
        return folder;
    }
    const std::string& Path() const { return m_path; }

    // Drops the trace files written so far, all but the open one.
    void DropOldTraces() {
        if (Logger::Instance().FindExpired(Logger::kTraceLogs))
            Logger::Instance().DeleteExpired(Logger::kTraceLogs);
    }

private:
    TraceFolder() {
        std::string tmpl = (fs::temp_directory_path() / "pst-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
        std::ofstream(m_path + "/ToolCfg.ini")
            << "[LOGGERS]\nLOG_DIR=" << m_path << "/log\nRACE_LOG_FILTER=3\n"
            << "MAX_TRACE_LOG_FILE_LENGTH=268435456\nMAX_TRACE_LOG_NUM=1\n";
        if (!Logger::Instance().Init(m_path + "/ToolCfg.ini"))
            throw std::runtime_error("logger did not start");
    }
    ~TraceFolder() {
        Logger::Release();
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }

    std::string m_path;
};

std::vector<uint8_t> Packet(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// The text a send record of the packet takes in the trace file.
std::string RecordText(const std::vector<uint8_t>& packet) {
    std::string text = "Send Data:[2024-01-01 00:00:00]\n";
    for (size_t i = 0; i < packet.size(); ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", packet[i]);
        text += digits;
        size_t p = i + 1;
        if (p < packet.size() || p % 24 == 0) text += p % 24 == 0 ? "\r\n" : p % 8 == 0 ? " " : "-";
    }
    return text + "\r\n";
}

// One fwrite and one flush per packet, as the trace log writes each record, into a plain file
// in the trace folder; removed when done.
class PlainWriter {
public:
    PlainWriter(std::string bytes, const char* name)
        : m_bytes(std::move(bytes)),
          m_path(TraceFolder::Get().Path() + "/" + name),
          m_file(std::fopen(m_path.c_str(), "wb")) {}
    ~PlainWriter() {
        m_file.reset();
        std::error_code ec;
        fs::remove(m_path, ec);
    }
    explicit operator bool() const { return m_file != nullptr; }
    void operator()() {
        std::fwrite(m_bytes.data(), 1, m_bytes.size(), m_file.get());
        std::fflush(m_file.get());
    }

private:
    std::string m_bytes;
    std::string m_path;
    StdioFile m_file;
};

// Runs `tool` beside the raw write of the packet and reports both per packet.
template <class Tool>
void CompareWithRawWrite(benchmark::State& state, const std::vector<uint8_t>& packet, Tool&& tool) {
    PlainWriter raw(std::string(packet.begin(), packet.end()), "raw.bin");
    if (!raw) {
        state.SkipWithError("cannot open the file");
        return;
    }
    bench::Compare(state, tool, raw);
    const double bytes =
        static_cast<double>(state.iterations()) * static_cast<double>(packet.size());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["line_us"] = static_cast<double>(packet.size()) / kLineBytesPerSecond * 1e6;
}

void BM_TraceSend(benchmark::State& state) {
    TraceFolder& folder = TraceFolder::Get();
    const auto packet = Packet(static_cast<size_t>(state.range(0)));
    CompareWithRawWrite(state, packet,
                        [&] { benchmark::DoNotOptimize(Logger::Instance().TraceSend(packet)); });
    folder.DropOldTraces();
}

void BM_TraceReceive(benchmark::State& state) {
    TraceFolder& folder = TraceFolder::Get();
    const auto packet = Packet(static_cast<size_t>(state.range(0)));
    CompareWithRawWrite(state, packet,
                        [&] { benchmark::DoNotOptimize(Logger::Instance().TraceReceive(packet)); });
    folder.DropOldTraces();
}

// The record's text made beforehand: what the trace costs beyond the raw bytes when nothing
// has to be formatted.
void BM_FwriteReadyDumpText(benchmark::State& state) {
    const auto packet = Packet(static_cast<size_t>(state.range(0)));
    PlainWriter text(RecordText(packet), "text.bin");
    if (!text) {
        state.SkipWithError("cannot open the file");
        return;
    }
    CompareWithRawWrite(state, packet, text);
}

BENCHMARK(BM_TraceSend)->Arg(133)->Arg(16384);
BENCHMARK(BM_TraceReceive)->Arg(133)->Arg(16384);
BENCHMARK(BM_FwriteReadyDumpText)->Arg(133)->Arg(16384);

}  // namespace
}  // namespace pst
