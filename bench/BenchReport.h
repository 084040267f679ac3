// What every scenario of every bench reports, so that bench/run can print one line per scenario
// that stands on its own: the tool's figure, the figure it is measured against and their ratio,
// all in one unit named by the label. The CSV output of a bench aborts at the first scenario
// with a counter the bench's first scenario lacks, so every scenario reports through Report(),
// a further counter only where every scenario of the bench sets it, and rates through
// SetBytesProcessed() or SetItemsProcessed(), which the CSV output keeps apart.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pst::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline void Report(benchmark::State& state, double tool, double reference, const char* unit) {
    state.counters["tool"] = tool;
    state.counters["reference"] = reference;
    state.counters["ratio"] = reference > 0 ? tool / reference : 0;
    state.SetLabel(unit);
}

// Mean seconds one call of `reference` takes, calling it for about `seconds` (at least once):
// the reference measured in the scenario that needs it, right after the tool's own loop, so
// both see the same machine at the same moment. The clock is read between batches of calls
// only, since on some hosts reading it costs as much as a short call.
template <class F>
double ReferenceSeconds(F&& reference, double seconds) {
    reference();  // warm the caches as the tool's loop has
    double calls = 0, batch = 1, elapsed = 0;
    const auto start = Clock::now();
    for (;;) {
        for (double i = 0; i < batch; ++i) reference();
        calls += batch;
        elapsed = Seconds(Clock::now() - start);
        if (elapsed >= seconds) break;
        const double left = (seconds - elapsed) / (elapsed / calls);
        batch = std::max(1.0, std::min(2 * calls, std::ceil(left)));
    }
    return elapsed / calls;
}

// Runs the scenario's loop on `tool`, then `reference` for as long, and reports the mean time
// of one call of each, in microseconds (scale 1e6, unit "us") or another scale and unit.
template <class Tool, class Reference>
void Compare(benchmark::State& state, Tool&& tool, Reference&& reference, double scale = 1e6,
             const char* unit = "us") {
    const auto start = Clock::now();
    for (auto _ : state) tool();
    const double elapsed = Seconds(Clock::now() - start);
    if (state.error_occurred()) return;
    const double n = static_cast<double>(state.iterations());
    Report(state, elapsed / n * scale, ReferenceSeconds(reference, elapsed) * scale, unit);
}

}  // namespace pst::bench
