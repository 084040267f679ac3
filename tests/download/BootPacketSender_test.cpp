#include "download/BootPacketSender.h"

#include <gtest/gtest.h>

#include "CoreCode/HOST_HDLC.h"
#include "download/DownloadPackets.h"
#include "support/FakePort.h"

namespace pst {
namespace {

using test::FakePort;
using Packet = FakePort::Packet;
using Kind = BootAnswer::Kind;

const Packet kAck{dload::kAckCode};
const Packet kNak6{dload::kNakCode, 0x00, 0x06};
const Packet kSilence{};

// Short waits: silence is what most cases end in.
constexpr BootAckTiming kFast{2, 20};

class BootPacketSenderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(link.Open(std::make_unique<FakePort>(port)), 1); }
    void TearDown() override { link.Close(); }
    // The terminal answers the n-th packet with answers[n] (silence past the end).
    void Answer(std::vector<Packet> answers) {
        // The port copies its handler for each write: the count lives outside it.
        auto next = std::make_shared<size_t>(0);
        port->handler = [answers = std::move(answers), next](const Packet&) {
            const size_t n = (*next)++;
            const Packet answer = n < answers.size() ? answers[n] : kSilence;
            return answer.empty() ? std::vector<Packet>{} : std::vector<Packet>{answer};
        };
    }
    size_t Sent() { return port->Requests().size(); }

    std::shared_ptr<FakePort::Shared> port = std::make_shared<FakePort::Shared>();
    HdlcLink link;
};

TEST_F(BootPacketSenderTest, EachAnswerEndsOrRepeatsTheExchange) {
    const struct {
        const char* name;
        std::vector<Packet> answers;
        Kind kind;
        uint32_t code;
        size_t sent;
    } cases[] = {
        {"acknowledged at once", {kAck}, Kind::kAcknowledged, 0, 1},
        {"acknowledged after silence", {kSilence, kAck}, Kind::kAcknowledged, 0, 2},
        {"acknowledged after a refusal", {kNak6, kAck}, Kind::kAcknowledged, 0, 2},
        {"refused every time", {kNak6, kNak6, kNak6}, Kind::kRefused, 1256, 3},
        {"silent every time", {}, Kind::kSilent, kLinkTimeout, 3},
        // The last try's answer is what the exchange ends with.
        {"refused, then silent", {kNak6, kNak6}, Kind::kSilent, kLinkTimeout, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port->requests.clear();
        Answer(c.answers);
        const BootAnswer answer = BootPacketSender(link, {}, kFast).Send(dload::kResetPacket, 3);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(Sent(), c.sent);
        for (const Packet& request : port->Requests())
            EXPECT_EQ(request, Packet(dload::kResetPacket.begin(), dload::kResetPacket.end()));
    }
}

TEST_F(BootPacketSenderTest, FailedLinkEndsAtOnce) {
    port->failWrites = true;
    const BootAnswer answer = BootPacketSender(link, {}, kFast).Send(dload::kResetPacket, 3);
    EXPECT_EQ(answer.kind, Kind::kFailed);
    EXPECT_NE(answer.code, 0u);
    EXPECT_EQ(port->writes.size(), 0u);
}

// A cancel thrown from the checkpoint ends the exchange before the next send.
TEST_F(BootPacketSenderTest, CheckpointThatThrowsEndsTheExchange) {
    Answer({});
    int checks = 0;
    BootPacketSender sender(
        link,
        [&] {
            if (++checks > 4) throw 1299u;
        },
        kFast);
    EXPECT_THROW(sender.Send(dload::kResetPacket, 3), uint32_t);
    // One send, its two waits for the acknowledgement and the wait for a refusal, then no more.
    EXPECT_EQ(Sent(), 1u);
}

}  // namespace
}  // namespace pst
