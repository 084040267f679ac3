#include "download/BootPacketSender.h"

#include <gtest/gtest.h>

#include "CoreCode/HOST_HDLC.h"
#include "download/DownloadPackets.h"
#include "support/FakePort.h"
#include "support/ToolHome.h"

namespace pst {
namespace {

using test::FakePort;
using Packet = FakePort::Packet;

const Packet kReset(dload::kResetPacket.begin(), dload::kResetPacket.end());

class BootPacketSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.Start();  // the answers' words come from the text table
        ASSERT_EQ(link.Open(std::make_unique<FakePort>(port)), 1);
    }
    void TearDown() override { link.Close(); }
    // Every packet is answered with `answer` (nothing for an empty one).
    void AnswerWith(const Packet& answer) {
        port->handler = [answer](const Packet&) {
            return answer.empty() ? std::vector<Packet>{} : std::vector<Packet>{answer};
        };
    }

    test::ToolHome home;
    std::shared_ptr<FakePort::Shared> port = std::make_shared<FakePort::Shared>();
    HdlcLink link;
    // Short waits: silence is what some cases end in.
    BootPacketSender sender{link, 20};
};

TEST_F(BootPacketSenderTest, EachAnswerIsTold) {
    const struct {
        const char* name;
        Packet answer;
        uint32_t code;
        bool words;
    } cases[] = {
        {"acknowledged", {dload::kAckCode}, 0, false},
        {"refused with a reason", {dload::kNakCode, 0x00, 0x06}, 1256, true},
        {"silent", {}, kLinkTimeout, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port->requests.clear();
        AnswerWith(c.answer);
        const BootPacketSender::Answer answer = sender.Send(kReset);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(!answer.words.empty(), c.words) << answer.words;
        EXPECT_EQ(port->Requests(), std::vector<Packet>{kReset});
    }
}

// An acknowledgement that came late to an earlier try does not stand for the next one.
TEST_F(BootPacketSenderTest, LateAnswerIsDroppedBeforeTheNextTry) {
    port->Inject({dload::kAckCode});
    port->Inject({dload::kNakCode, 0x00, 0x01});
    // Once a frame sent after them is taken, the two are queued in the link.
    constexpr uint8_t kMarker = 0x55;
    port->Inject({kMarker});
    uint8_t marker[1] = {};
    int length = 0;
    ASSERT_TRUE(link.Receive(marker, sizeof marker, length, MakeMatchKey(kMarker), 10000));
    sender.DropLateAnswers();
    AnswerWith({});
    EXPECT_EQ(sender.Send(kReset).code, uint32_t{kLinkTimeout});
}

TEST_F(BootPacketSenderTest, FailedSendIsTheLinesError) {
    port->failWrites = true;
    const BootPacketSender::Answer answer = sender.Send(kReset);
    EXPECT_NE(answer.code, 0u);
    EXPECT_NE(answer.code, uint32_t{kLinkTimeout});
    EXPECT_TRUE(port->writes.empty());
}

// A cancel thrown from the checkpoint ends the wait.
TEST_F(BootPacketSenderTest, CheckpointThatThrowsEndsTheWait) {
    AnswerWith({});
    int checks = 0;
    BootPacketSender cancelled(link, 20, [&] {
        if (++checks == 2) throw 1299u;
    });
    EXPECT_THROW(cancelled.Send(kReset), uint32_t);
    EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace pst
