/*
 * Tests the HDLC link from the inside out: ResponseQueue, then PacketHeader, then HdlcLink over a
 * FakePort. The fake port's state sits in a shared struct that the test keeps after giving the
 * port to the link, so it can feed bytes in, make reads or writes fail and inspect what went out.
 * Bytes fed in are unframed on the link's receive thread and reach both the observer and the
 * queue, from which Receive and ReceivePacket take them by key. Tests of a running wait start it
 * with std::async and call WaitForWaiter before acting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "CoreCode/HOST_HDLC.h"
#include "support/FakePort.h"

namespace pst {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using test::FakePort;

Bytes Frame(const Bytes& packet) {
    Bytes out(kMaxFrameSize);
    out.resize(EncodeHdlcFrame(packet, false, out));
    return out;
}

TEST(ResponseQueueTest, KeepsTheTenNewest) {
    ResponseQueue q;
    // Eleven packets go into a queue that holds ten: {0x50, 0} is the oldest and is dropped,
    // {0x50, 10} is the newest and stays.
    for (uint8_t i = 0; i < 11; ++i) q.Put(Bytes{0x50, i});
    EXPECT_EQ(q.Size(), 10u);
    uint8_t buf[8];
    int len = 0;
    EXPECT_EQ(q.Wait(buf, sizeof buf, len, MakeMatchKey(0x50, 0), 0), 0);
    EXPECT_EQ(q.Error(), kLinkTimeout);
    ASSERT_EQ(q.Wait(buf, sizeof buf, len, MakeMatchKey(0x50, 10), 0), 1);
    EXPECT_EQ(len, 2);
}

TEST(ResponseQueueTest, MatchesByKey) {
    struct Case {
        Bytes packet;
        MatchKey key;
        bool match;
    };
    // The third part of a key is compared low byte first, so 0xFF84 wants 0x84 and then 0xFF.
    // Parts left out match anything, even a packet that ends there, but a given part needs its
    // bytes: {0x26} fails against (0x26, 0x01).
    const Case cases[] = {
        {{0x26, 0x01}, MakeMatchKey(0x26), true},
        {{0x26}, MakeMatchKey(0x26), true},
        {{0x26}, MakeMatchKey(0x26, 0x01), false},
        {{0x4B, 0xC9, 0x84, 0xFF}, MakeMatchKey(0x4B, 0xC9, 0xFF84), true},
        {{0x4B, 0xC9, 0x84, 0xFE}, MakeMatchKey(0x4B, 0xC9, 0xFF84), false},
        {{0x4B, 0xC9, 0x84}, MakeMatchKey(0x4B, 0xC9, 0xFF84), false},
        {{0x27, 0x01}, MakeMatchKey(0x26), false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesKey(c.packet, c.key), c.match);
}

TEST(ResponseQueueTest, ErrorResponsesEndTheWaitAndLeaveTheQueue) {
    struct Case {
        uint8_t code;
        int error;
    };
    const Case cases[] = {{0x13, 1000}, {0x18, 1001}, {0x15, 1002}, {0x42, 1003},
                          {0x14, 1004}, {0x47, 1005}, {0x16, 1006}};
    for (const auto& c : cases) {
        ResponseQueue q;
        // The byte after the error code names the refused command; it is what ties the response to
        // the wait for 0x26.
        q.Put(Bytes{c.code, 0x26, 0x00});
        uint8_t buf[8];
        int len = 0;
        EXPECT_EQ(q.Wait(buf, sizeof buf, len, MakeMatchKey(0x26), 1000), 0);
        EXPECT_EQ(q.Error(), c.error);
        EXPECT_EQ(q.Size(), 0u);
    }
    // Too short to name a command: neither an answer nor an error.
    ResponseQueue q;
    q.Put(Bytes{0x13});
    uint8_t buf[8];
    int len = 0;
    EXPECT_EQ(q.Wait(buf, sizeof buf, len, MakeMatchKey(0x13, 0x26), 0), 0);
    EXPECT_EQ(q.Error(), kLinkTimeout);
}

TEST(ResponseQueueTest, ErrorResponseArrivingDuringTheWaitEndsItAtOnce) {
    ResponseQueue q;
    // The waiter refers to q, which is declared first and so outlives it: the future from
    // std::async blocks in its destructor until the wait has returned, even when an ASSERT leaves
    // the test early.
    auto waiter = std::async(std::launch::async, [&] {
        uint8_t buf[16];
        int len = 0;
        return q.Wait(buf, sizeof buf, len, MakeMatchKey(0x0C), 60000);
    });
    ASSERT_TRUE(q.WaitForWaiter(MakeMatchKey(0x0C), 5000));
    q.Put(Bytes{0x15, 0x0C});
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 0);
    EXPECT_EQ(q.Error(), kLinkBadLength);
}

// A cancel against a silent terminal: the running wait ends at once, later ones do not begin
// to wait, an answer already queued is still taken, and after the resume waits wait again.
TEST(ResponseQueueTest, StoppedWaitsEndAtOnceUntilResumed) {
    ResponseQueue q;
    uint8_t buf[16];
    int len = 0;
    auto waiter = std::async(std::launch::async, [&q] {
        uint8_t b[16];
        int l = 0;
        return q.Wait(b, sizeof b, l, MakeMatchKey(0x26), 60000);
    });
    ASSERT_TRUE(q.WaitForWaiter(MakeMatchKey(0x26), 5000));
    EXPECT_FALSE(q.StoppedAWait());
    q.StopWaits();
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 0);
    EXPECT_EQ(q.Error(), kLinkWaitStopped);
    EXPECT_TRUE(q.StoppedAWait());
    // The stop outlasts the wait it ended. Without that, this call would sit out its 60 seconds,
    // since nothing for 0x27 is queued yet.
    EXPECT_EQ(q.Wait(buf, sizeof buf, len, MakeMatchKey(0x27), 60000), 0);
    EXPECT_EQ(q.Error(), kLinkWaitStopped);
    q.Put(Bytes{0x27, 1});
    // A matching packet counts before the stop does, so an answer that came in meanwhile is not
    // lost.
    EXPECT_EQ(q.Wait(buf, sizeof buf, len, MakeMatchKey(0x27), 60000), 1);

    q.ResumeWaits();
    EXPECT_FALSE(q.StoppedAWait());
    EXPECT_EQ(q.Wait(buf, sizeof buf, len, MakeMatchKey(0x27), 50), 0);
    EXPECT_EQ(q.Error(), kLinkTimeout);
}

TEST(ResponseQueueTest, SmallCapacityLeavesThePacketQueued) {
    ResponseQueue q;
    q.Put(Bytes{0x26, 1, 2, 3, 4});
    uint8_t buf[8];
    int len = 0;
    // Five bytes do not fit a capacity of 4. The packet must stay queued for the next call with a
    // larger buffer.
    EXPECT_EQ(q.Wait(buf, 4, len, MakeMatchKey(0x26), 0), 0);
    EXPECT_EQ(q.Error(), kLinkBufferTooSmall);
    ASSERT_EQ(q.Wait(buf, 8, len, MakeMatchKey(0x26), 0), 1);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(q.Size(), 0u);
}

// The queue keeps ten packets, so an answer that merely lay in it would be pushed out by the
// twenty behind it before a slow waiter woke. An awaited packet has to be kept from that.
TEST(ResponseQueueTest, AwaitedAnswerSurvivesAFloodOfUnaskedFrames) {
    ResponseQueue q;
    auto waiter = std::async(std::launch::async, [&] {
        uint8_t buf[16];
        int len = 0;
        int ok = q.Wait(buf, sizeof buf, len, MakeMatchKey(0x0C), 5000);
        return ok == 1 && len == 3 && buf[1] == 0xAA;
    });
    ASSERT_TRUE(q.WaitForWaiter(MakeMatchKey(0x0C), 5000));
    // The answer and twenty unasked frames behind it, all before the waiter runs again.
    q.Put(Bytes{0x0C, 0xAA, 0xBB});
    for (int i = 0; i < 20; ++i) q.Put(Bytes{0x1F, static_cast<uint8_t>(i)});
    EXPECT_TRUE(waiter.get());
}

TEST(ResponseQueueTest, PartialMatchWaitsOnAndTimesOut) {
    ResponseQueue q;
    auto waiter = std::async(std::launch::async, [&] {
        uint8_t buf[16];
        int len = 0;
        return q.Wait(buf, sizeof buf, len, MakeMatchKey(0x4B, 0xC9, 0xFF84), 300);
    });
    ASSERT_TRUE(q.WaitForWaiter(MakeMatchKey(0x4B, 0xC9, 0xFF84), 5000));
    q.Put(Bytes{0x4B, 0xC9, 0x03, 0xFF});
    EXPECT_EQ(waiter.get(), 0);
    EXPECT_EQ(q.Error(), kLinkTimeout);
}

TEST(ResponseQueueTest, PartialMatchThenTheRightAnswer) {
    ResponseQueue q;
    auto waiter = std::async(std::launch::async, [&] {
        uint8_t buf[16];
        int len = 0;
        return q.Wait(buf, sizeof buf, len, MakeMatchKey(0x4B, 0xC9, 0xFF84), 5000);
    });
    ASSERT_TRUE(q.WaitForWaiter(MakeMatchKey(0x4B, 0xC9, 0xFF84), 5000));
    q.Put(Bytes{0x4B, 0xC9, 0x03, 0xFF});
    q.Put(Bytes{0x4B, 0xC9, 0x84, 0xFF, 0x01});
    EXPECT_EQ(waiter.get(), 1);
}

TEST(PacketHeaderTest, BytesAndKeys) {
    uint8_t out[4] = {};
    const auto h0 = PacketHeader::Command(3);
    // A key holds the header bytes from the lowest up, with 0xFF in the places the header does not
    // use: command 3 gives 0xFFFFFF03, and 0x29 with 0x01 gives 0xFFFF0129.
    EXPECT_EQ(h0.Key(), 0xFFFFFF03u);
    EXPECT_EQ(h0.Write(out), 1u);
    const auto h1 = PacketHeader::WithSub(0x29, 0x01);
    EXPECT_EQ(h1.Key(), 0xFFFF0129u);
    const auto h2 = PacketHeader::Subsystem(0x4B, 0xC9, 0xFF84);
    EXPECT_EQ(h2.Key(), 0xFF84C94Bu);
    ASSERT_EQ(h2.Write(out), 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x4B, 0xC9, 0x84, 0xFF}));
    PacketHeader none;
    none.kind = 7;
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_EQ(none.Key(), 0u);
}

// Records what the receive thread hands over.
class RecordingObserver : public LinkObserver {
public:
    // The lock is dropped before the event is set, so the test it wakes can take the mutex at
    // once.
    void OnReceive(int, int length, uint8_t* data) override {
        {
            std::lock_guard lock(mutex);
            packets.emplace_back(data, data + length);
        }
        received.Set();
        // Thrown after the packet is recorded, so the test can first wait for it. An int is not a
        // std::exception, so the link must catch whatever comes.
        if (throwFromNotify) throw 42;
    }
    std::mutex mutex;
    std::vector<Bytes> packets;
    Event received;
    // Not guarded by the mutex: set it before feeding the first frame.
    bool throwFromNotify = false;
};

class HdlcLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        link.SetObserver(&observer);
        ASSERT_EQ(link.Open(std::make_unique<FakePort>(port)), 1);
    }
    void Feed(const Bytes& bytes) { port->Feed(bytes); }
    std::vector<Bytes> Writes() {
        std::lock_guard lock(port->mutex);
        return port->writes;
    }
    std::shared_ptr<FakePort::Shared> port = std::make_shared<FakePort::Shared>();
    RecordingObserver observer;
    // Declared last and so destroyed first, while the observer and the port state its thread uses
    // still exist.
    HdlcLink link;
};

TEST_F(HdlcLinkTest, SendModes) {
    const Bytes abc = {0x61, 0x62, 0x63};
    // Mode 0 adds two check bytes and the closing 0x7E, mode 2 puts a 0x7E in front as well, and
    // mode 1 sends the bytes as they are.
    ASSERT_EQ(link.Send(0, abc.data(), 3), 1);
    ASSERT_EQ(link.Send(2, abc.data(), 3), 1);
    ASSERT_EQ(link.Send(1, abc.data(), 3), 1);
    const auto w = Writes();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], (Bytes{0x61, 0x62, 0x63, 0x25, 0x9E, 0x7E}));
    EXPECT_EQ(w[1], (Bytes{0x7E, 0x61, 0x62, 0x63, 0x25, 0x9E, 0x7E}));
    EXPECT_EQ(w[2], abc);
}

TEST_F(HdlcLinkTest, TooLongPacketsWriteNothing) {
    const Bytes big(kMaxFrameSize + 1, 0x01);
    EXPECT_EQ(link.Send(0, big.data(), static_cast<int>(kMaxPacketSize + 1)), 0);
    EXPECT_EQ(link.GetLastError(), kLinkPacketTooLong);
    EXPECT_EQ(link.Send(1, big.data(), static_cast<int>(kMaxFrameSize + 1)), 0);
    // The payload alone would fit; the one header byte takes it over the limit.
    EXPECT_EQ(
        link.SendPacket(PacketHeader::Command(0x26), big.data(), static_cast<int>(kMaxPacketSize)),
        0);
    EXPECT_EQ(link.GetLastError(), kLinkPacketTooLong);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(link.Send(1, big.data(), static_cast<int>(kMaxFrameSize)), 1);
}

TEST_F(HdlcLinkTest, FailedWriteReports104) {
    port->failWrites = true;
    const Bytes p = {0x0C};
    EXPECT_EQ(link.Send(0, p.data(), 1), 0);
    EXPECT_EQ(link.GetLastError(), kLinkWriteFailed);
}

TEST_F(HdlcLinkTest, SendPacketPutsTheHeaderFirstAndShiftsSecrets) {
    const Bytes payload = {0x31, 0x32};
    const SecretRange secret[] = {{0, 2}};
    // The secret range counts from the start of the payload. Four header bytes go in front, so
    // offset 0 has to reach the port as 4, or the wrong bytes would be marked.
    ASSERT_EQ(
        link.SendPacket(PacketHeader::Subsystem(0x4B, 0xC9, 0xFF03), payload.data(), 2, secret), 1);
    const auto w = Writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(Bytes(w[0].begin(), w[0].begin() + 6), (Bytes{0x4B, 0xC9, 0x03, 0xFF, 0x31, 0x32}));
    std::lock_guard lock(port->mutex);
    ASSERT_FALSE(port->writeSecrets[0].empty());
    EXPECT_EQ(port->writeSecrets[0][0].offset, 4u);
}

TEST_F(HdlcLinkTest, GoodFramesReachObserverAndQueueBadOnesNothing) {
    Bytes bad = Frame({0x0C, 0x11});
    bad[0] ^= 0x40;
    Feed(bad);
    Feed({0x7E, 0x7E, 0x01, 0x7E});  // empty frames and a frame too short to check
    Feed(Frame({0x0C, 0x22, 0x33}));
    ASSERT_TRUE(observer.received.Wait(5s));
    {
        std::lock_guard lock(observer.mutex);
        ASSERT_EQ(observer.packets.size(), 1u);
        EXPECT_EQ(observer.packets[0], (Bytes{0x0C, 0x22, 0x33}));
    }
    uint8_t buf[16];
    int len = 0;
    // The observer's event does not say that the packet is queued yet, hence the time allowed
    // here.
    ASSERT_EQ(link.Receive(buf, sizeof buf, len, MakeMatchKey(0x0C), 1000), 1);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(link.Queue().Size(), 0u);
}

TEST_F(HdlcLinkTest, ObserverThatThrowsDoesNotStopTheReceiveThread) {
    observer.throwFromNotify = true;
    Feed(Frame({0x7A, 0x01}));
    ASSERT_TRUE(observer.received.Wait(5s));
    Feed(Frame({0x0C, 0x01}));
    uint8_t buf[16];
    int len = 0;
    EXPECT_EQ(link.Receive(buf, sizeof buf, len, MakeMatchKey(0x0C), 5000), 1);
}

TEST_F(HdlcLinkTest, ReceivePacketCopiesCapacityBytesAfterTheHeader) {
    Feed(Frame({0x26, 0xAA, 0xBB}));
    uint8_t buf[8];
    std::fill(std::begin(buf), std::end(buf), 0xEE);
    int len = 0;
    // The capacity counts payload bytes without the header. All 6 are written, the two received
    // and four zeros, and the two 0xEE behind them must stay untouched.
    ASSERT_EQ(link.ReceivePacket(PacketHeader::Command(0x26), buf, 6, len, 5000), 1);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{0xAA, 0xBB, 0, 0, 0, 0, 0xEE, 0xEE}));
}

TEST_F(HdlcLinkTest, ReceiveTimesOutWith103) {
    uint8_t buf[8];
    int len = 0;
    EXPECT_EQ(link.Receive(buf, sizeof buf, len, MakeMatchKey(0x26), 50), 0);
    EXPECT_EQ(link.GetLastError(), kLinkTimeout);
}

TEST_F(HdlcLinkTest, FailingReadsDoNotStopTheLinkAndCloseEndsIt) {
    {
        std::unique_lock lock(port->mutex);
        port->failReads = true;
        port->cond.notify_all();
        // Waiting releases the mutex, so the receive thread can go on reading and failing; three
        // failures show that one does not end it.
        ASSERT_TRUE(port->cond.wait_for(lock, 5s, [&] { return port->readFailures >= 3; }));
        port->failReads = false;
    }
    Feed(Frame({0x0C, 0x01}));
    uint8_t buf[8];
    int len = 0;
    EXPECT_EQ(link.Receive(buf, sizeof buf, len, MakeMatchKey(0x0C), 5000), 1);
    EXPECT_EQ(link.Close(), 1);
    EXPECT_FALSE(link.IsOpen());
}

TEST(HdlcLinkClosedTest, CloseOnAClosedLinkAndAfterClose) {
    HdlcLink link;
    EXPECT_EQ(link.Close(), 1);
    EXPECT_EQ(link.GetLastError(), 0);
    const Bytes p = {0x0C};
    EXPECT_EQ(link.Send(0, p.data(), 1), 0);
    auto port = std::make_shared<FakePort::Shared>();
    ASSERT_EQ(link.Open(std::make_unique<FakePort>(port)), 1);
    int length = 0;
    EXPECT_EQ(link.Receive(nullptr, 0, length, MakeMatchKey(1), 0), 0);
    EXPECT_EQ(link.Close(), 1);
    EXPECT_EQ(link.GetLastError(), 0);
    EXPECT_EQ(link.Close(), 1);
}

// The background thread closes and reopens the link while a download's thread sends: the sends
// that find it open go out, and the thread sanitizer sees no race on the port.
TEST(HdlcLinkClosedTest, SendsBesideAReopeningLinkGoOutOrFailCleanly) {
    HdlcLink link;
    auto port = std::make_shared<FakePort::Shared>();
    ASSERT_EQ(link.Open(std::make_unique<FakePort>(port)), 1);
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::jthread sender([&] {
        const Bytes p = {0x0C};
        while (!done) sent += link.Send(0, p.data(), 1);
    });
    // EXPECT and not ASSERT in this loop: leaving early would skip done = true, and the jthread's
    // destructor would then join a sender that does not stop.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(link.Close(), 1);
        // Each new FakePort shares the same state, so writes adds up over all reopenings.
        EXPECT_EQ(link.Open(std::make_unique<FakePort>(port)), 1);
    }
    done = true;
    sender.join();
    EXPECT_EQ(link.Close(), 1);
    std::lock_guard lock(port->mutex);
    EXPECT_GT(sent.load(), 0);
    // A send that returned 1 wrote once and one that returned 0 wrote nothing, so the counts
    // agree.
    EXPECT_EQ(port->writes.size(), static_cast<size_t>(sent.load()));
}

}  // namespace
}  // namespace pst
