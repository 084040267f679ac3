/*
 * Runs a real SimServer on a link in a temporary directory and talks to it through HostLine, as a
 * host program would. A test fills in the options first, starts the server, then sends frames and
 * checks the answers. The server works apart from the test's thread and reports the line going up
 * or being cut through a callback, so the tests wait on events. Faults such as drops, bad checks,
 * bursts and unplugging are set in the options.
 */
#include "sim/SimServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "CoreCode/platform/Event.h"
#include "HostLine.h"
#include "SimPackets.h"
#include "support/TempDir.h"

namespace pst::sim {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::HostLine;

class SimServerTest : public ::testing::Test {
protected:
    SimServerTest() : link(dir.File("line")) {
        // The server calls this while a test may be waiting. The count goes up before the event is
        // set, so a test woken by the event reads the new count.
        options.onLine = [this](LineEvent e, const std::string&) {
            (e == LineEvent::kUp ? ups : cuts).fetch_add(1);
            (e == LineEvent::kUp ? lineUp : lineCut).Set();
        };
    }

    void StartServer() {
        server = std::make_unique<SimServer>(options);
        server->Start(link);
        // A zero wait passes only if Start reported the line up before it returned.
        ASSERT_TRUE(lineUp.Wait(0ms));
    }

    // Order matters: link is built from dir, and server, declared last, is destroyed first, while
    // the events and counters its callback uses still exist.
    test::TempDir dir;
    std::string link;
    SimOptions options;
    Event lineUp, lineCut;
    std::atomic<int> ups{0}, cuts{0};
    std::unique_ptr<SimServer> server;
};

TEST_F(SimServerTest, AnswersFramesWithAndWithoutALeadingFlag) {
    StartServer();
    HostLine host(link);
    const Bytes status = host.Exchange({0x0C});
    ASSERT_EQ(status.size(), 48u);
    // The ESN offset counts from behind the command byte, hence the 1.
    EXPECT_EQ(GetLe32(status, 1 + kStatusEsnOffset), options.state.esn);
    EXPECT_EQ(host.Exchange(test::Subsystem(0xFF84), true),
              test::Cat(test::Subsystem(0xFF84), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Noise and a frame with a bad check are dropped; the next good frame is still answered.
    const uint8_t noise[] = {0x7E, 0x01, 0x02, 0x03, 0x04, 0x7E, 0x7E};
    host.WriteRaw(noise);
    EXPECT_EQ(host.Exchange({0x29, 0x01, 0x00}), (Bytes{0x29, 0x01, 0x00}));
}

TEST_F(SimServerTest, ServesOneHostAfterAnother) {
    StartServer();
    {
        // The block closes this host before the second one opens the line.
        HostLine first(link);
        EXPECT_EQ(first.Exchange({0x29, 0x01, 0x00}), (Bytes{0x29, 0x01, 0x00}));
    }
    HostLine second(link);
    // The terminal stayed powered: it is still offline.
    EXPECT_EQ(GetLe16(second.Exchange({0x0C}), 32), 2);
}

TEST_F(SimServerTest, StopRemovesTheLinkAndStartServesAgain) {
    StartServer();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    server->Stop();
    // symlink_status looks at the link itself, so a dangling link would still count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    server->Stop();
    // It can serve again after a stop.
    server->Start(link);
    test::HostLine host(link);
    EXPECT_EQ(host.Exchange({0x0C}).size(), 48u);
}

TEST_F(SimServerTest, RefusesToReplaceAFileThatIsNoLink) {
    test::WriteFile(link, "keep me");
    SimServer s(options);
    EXPECT_THROW(s.Start(link), std::runtime_error);
    EXPECT_EQ(test::ReadFile(link), "keep me");
}

TEST_F(SimServerTest, SavesTheStateOnEveryChange) {
    options.statePath = dir.File("state.json");
    StartServer();
    HostLine host(link);
    // Exchange returns once the answer is in, so the load that follows needs the state saved
    // before the answer is sent.
    host.Exchange(test::NvRequest(0x27, 562, {0x42}));
    const auto saved = TerminalState::Load(options.statePath);
    NvData data{};
    EXPECT_EQ(saved.nv.Read(562, data), kNvDone);
    EXPECT_EQ(data[0], 0x42);
}

TEST_F(SimServerTest, BadFrameCheckRateOneSpoilsEveryFrame) {
    options.faults.badFcsRate = 1.0;
    StartServer();
    HostLine host(link);
    for (const Bytes& request : {Bytes{0x0C}, test::NvRequest(0x26, 0), Bytes{0x7E, 0x7D}}) {
        host.Send(request);
        auto frame = host.ReadFrame(5s);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(CheckedPacket(*frame).empty());
        EXPECT_GT(frame->size(), 3u);
    }
}

TEST_F(SimServerTest, DropRateOneLeavesRequestsUnanswered) {
    options.faults.dropRate = 1.0;
    StartServer();
    HostLine host(link);
    host.Send({0x0C});
    EXPECT_FALSE(host.ReadFrame(300ms));
}

TEST_F(SimServerTest, RestartingTerminalAnswersNothingForTheRestartTime) {
    options.restartMs = 400;
    StartServer();
    HostLine host(link);
    const Bytes modeQuery = test::Subsystem(0xFF84);
    for (const Bytes& restart : {Bytes{0x3A}, Bytes{0x0A}}) {
        // Taken before the request, so the terminal's restart cannot have begun earlier.
        const auto start = std::chrono::steady_clock::now();
        host.Send(restart, true);
        // The restart request is itself answered; the silence starts after that.
        ASSERT_TRUE(host.ReadPacket());
        host.Send(modeQuery, true);
        EXPECT_FALSE(host.ReadFrame(100ms));  // well inside the restart
        // Asked again until it answers: not before the restart time has passed.
        std::optional<Bytes> answer;
        while (!answer && std::chrono::steady_clock::now() - start < 5s) {
            host.Send(modeQuery, true);
            answer = host.ReadPacket(100ms);
        }
        ASSERT_TRUE(answer);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
        // Byte 4 gives the mode: 0x3A restarts into 2, 0x0A back into 1.
        EXPECT_EQ((*answer)[4], restart[0] == 0x3A ? 2 : 1);
    }
}

TEST_F(SimServerTest, ErrorAndBurstFaultsShapeTheAnswer) {
    // Request 0x0C gets error 0x47 once. That answer carries the request behind the error byte,
    // and the second 0x0C gets its normal 48 bytes. Two unsolicited packets come before both
    // answers.
    options.faults.errors = {ErrorFault::Parse("0C:47:1")};
    options.faults.burst = 2;
    StartServer();
    HostLine host(link);
    host.Send({0x0C});
    for (int i = 0; i < 2; ++i) {
        const auto unsolicited = host.ReadPacket();
        ASSERT_TRUE(unsolicited);
        EXPECT_TRUE((*unsolicited)[0] == kPrintMessage || (*unsolicited)[0] == kTextMessage);
    }
    EXPECT_EQ(host.ReadPacket(), (Bytes{0x47, 0x0C}));
    host.Send({0x0C});
    host.ReadPacket();
    host.ReadPacket();
    EXPECT_EQ(host.ReadPacket()->size(), 48u);
}

TEST_F(SimServerTest, CutsTheLineAfterTheGivenBytesAndPlugsItAgain) {
    // Three packet bytes, two check bytes and a flag make up the 6.
    options.faults.unplugAfter = 8;  // the 6-byte request in, 2 bytes of its answer out
    options.faults.replugDelayMs = 20;
    StartServer();
    {
        HostLine host(link);
        host.Send({0x29, 0x01, 0x00});
        EXPECT_TRUE(lineCut.Wait(5s));
        EXPECT_TRUE(host.WaitGone(5s));
    }
    ASSERT_TRUE(lineUp.Wait(5s));
    HostLine host(link);
    // Power came back: online again, and the cut happens only once.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetLe16(host.Exchange({0x0C}), 32), 0);
    EXPECT_EQ(cuts.load(), 1);
    EXPECT_EQ(ups.load(), 2);
}

TEST_F(SimServerTest, StaysUnpluggedWithoutReplug) {
    options.faults.unplugAfter = 1;
    options.faults.replug = false;
    StartServer();
    HostLine host(link);
    host.Send({0x0C});
    EXPECT_TRUE(lineCut.Wait(5s));
    EXPECT_TRUE(host.WaitGone(5s));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    server->Stop();
    // Still one, so neither the wait nor Stop plugged the line in again.
    EXPECT_EQ(ups.load(), 1);
}

TEST_F(SimServerTest, PacedLineStillCarriesAFullDownload) {
    // At ten bits a byte, the 6000 stuffed bytes below take about 130 ms, well inside the 5 s that
    // ReadPacket waits.
    options.baud = 460800;
    options.state.nextAppVersion = "NEW";
    StartServer();
    HostLine host(link);
    EXPECT_EQ(host.Exchange({0x3A}), Bytes{0x3A});
    EXPECT_EQ(host.Exchange(test::Subsystem(0xFF84), true)[4], 2);
    const Bytes data(3000, 0x7E);  // all stuffed: 6000 bytes on the line
    EXPECT_EQ(host.Exchange(test::ImageBegin(1, 3000), true), test::kAck);
    EXPECT_EQ(host.Exchange(test::ImageData(1, data), true), test::kAck);
    EXPECT_EQ(host.Exchange(test::ImageEnd(3000, 1), true), test::kAck);
    EXPECT_EQ(host.Exchange({0x0A}, true), test::kAck);
    // nextAppVersion becomes the reported version once the image is complete and 0x0A has
    // restarted the terminal.
    EXPECT_EQ(test::TextAt(host.Exchange({0x76}), 1, 31), "NEW");
}

}  // namespace
}  // namespace pst::sim
