/*
 * Checks two signalling types that differ in when a signal is used up: a successful wait on Event
 * consumes it, while EventFd keeps it pending until Consume takes it. In both, signals set twice
 * before being taken count as one. Waits of 0ms poll the state, and the 5s limits make a lost
 * wake-up fail the test instead of hanging it.
 */
#include "CoreCode/platform/Event.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "CoreCode/platform/EventFd.h"
#include "CoreCode/platform/Tick.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

TEST(EventTest, AutoResetConsumesOneSignal) {
    Event e;
    EXPECT_FALSE(e.Wait(0ms));
    e.Set();
    e.Set();
    EXPECT_TRUE(e.Wait(0ms));
    EXPECT_FALSE(e.Wait(0ms));
    Event initially(true);
    EXPECT_TRUE(initially.Wait(0ms));
}

TEST(EventTest, ResetDropsAPendingSignal) {
    Event e;
    e.Set();
    e.Reset();
    EXPECT_FALSE(e.Wait(0ms));
}

TEST(EventTest, TimedWaitEndsAfterItsTime) {
    Event e;
    const uint64_t start = TickCount64();
    EXPECT_FALSE(e.WaitMs(30));
    EXPECT_GE(TickCount64() - start, 30u);
}

TEST(EventTest, SetWakesAWaiterOnAnotherThread) {
    Event request, reply;
    auto waiter = std::async(std::launch::async, [&] {
        if (!request.Wait(5s)) return false;
        reply.Set();
        return true;
    });
    // Set may run before the other thread reaches its Wait; the signal stays pending, so either
    // order works.
    request.Set();
    EXPECT_TRUE(reply.Wait(5s));
    EXPECT_TRUE(waiter.get());
}

TEST(EventFdTest, SignalStaysPendingUntilConsumed) {
    EventFd fd;
    ASSERT_TRUE(fd.Valid());
    EXPECT_FALSE(fd.Consume());
    fd.Signal();
    fd.Signal();
    EXPECT_TRUE(fd.Consume());
    EXPECT_FALSE(fd.Consume());
}

TEST(EventFdTest, WaitEndsAfterItsTimeOrOnASignalThatStaysPending) {
    EventFd fd;
    ASSERT_TRUE(fd.Valid());
    const uint64_t start = TickCount64();
    EXPECT_FALSE(fd.Wait(30ms));
    EXPECT_GE(TickCount64() - start, 30u);

    auto waiter = std::async(std::launch::async, [&] { return fd.Wait(5s); });
    fd.Signal();
    EXPECT_TRUE(waiter.get());
    // A second wait succeeds because the waiter's Wait took nothing.
    EXPECT_TRUE(fd.Wait(0ms));
    EXPECT_TRUE(fd.Consume());
}

}  // namespace
}  // namespace pst
