/*
 * Walks a pacer through made-up times, with no real waiting: Allowance says how many bytes the
 * line has carried by then, and Consume takes them off.
 */
#include "sim/LinePacer.h"

#include <gtest/gtest.h>

namespace pst::sim {
namespace {

using namespace std::chrono_literals;

TEST(LinePacerTest, BytesPassOnlyOnceTheLineCarriedThem) {
    LinePacer pacer(10000);  // 1 ms a byte
    const auto t0 = LinePacer::Clock::time_point{} + 1s;
    EXPECT_EQ(pacer.Allowance(t0, 100), 0u);
    EXPECT_EQ(pacer.NextAt(), t0 + 1ms);
    EXPECT_EQ(pacer.Allowance(t0 + 1ms, 100), 1u);
    pacer.Consume(1);
    // Five bytes were carried in 5 ms and one is consumed; asking alone spends nothing.
    EXPECT_EQ(pacer.Allowance(t0 + 5ms, 100), 4u);
    EXPECT_EQ(pacer.Allowance(t0 + 5ms, 2), 2u);
    pacer.Consume(2);
    EXPECT_EQ(pacer.Allowance(t0 + 5ms, 100), 2u);
    pacer.Consume(2);
    // An idle line gathers no credit for later bytes.
    pacer.Idle();
    EXPECT_EQ(pacer.Allowance(t0 + 100ms, 100), 0u);
    EXPECT_EQ(pacer.Allowance(t0 + 102ms, 100), 2u);
}

TEST(LinePacerTest, ByteTimeRoundsUpAndZeroMeansUnpaced) {
    // Ten bits a byte at 115200 baud; rounding up keeps bytes from passing early.
    LinePacer odd(115200);  // 86805.5 ns a byte
    const auto t0 = LinePacer::Clock::time_point{} + 1s;
    odd.Allowance(t0, 1);
    EXPECT_EQ(odd.NextAt() - t0, 86806ns);
    LinePacer free(0);
    EXPECT_FALSE(free.Paced());
    EXPECT_EQ(free.Allowance(t0, 12345), 12345u);
}

}  // namespace
}  // namespace pst::sim
