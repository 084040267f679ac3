/*
 * Checks the plan that decides which requests to a simulated device go wrong. Faults are parsed
 * from short texts, collected in FaultOptions and handed to a FaultPlan, which is then asked about
 * each request. Intercept returns a substitute answer or nothing, while LoseAnswer and DropRequest
 * return whether the fault strikes. The plan counts down as faults strike, so the order of calls
 * within a test matters.
 */
#include "sim/FaultPlan.h"

#include <gtest/gtest.h>

#include "SimPackets.h"

namespace pst::sim {
namespace {

using test::Bytes;

// The form is command, optional subsystem command after a slash, code and optional count. Command
// and code are hexadecimal, with or without 0x, and a count of 0, the default, means no limit.
TEST(FaultPlanTest, ParsesErrorFaults) {
    const auto plain = ErrorFault::Parse("26:13");
    EXPECT_EQ(plain.command, 0x26);
    EXPECT_FALSE(plain.subsystemCommand);
    EXPECT_EQ(plain.code, 0x13);
    EXPECT_EQ(plain.times, 0u);
    const auto sub = ErrorFault::Parse("0x4B/FF80:47:2");
    EXPECT_EQ(sub.subsystemCommand, 0xFF80);
    EXPECT_EQ(sub.code, 0x47);
    EXPECT_EQ(sub.times, 2u);
    EXPECT_EQ(ErrorFault::Parse("0C:16").code, 0x16);
    // Among the refused texts, "26:12" has a code that is not accepted, "3A/FF80:13" gives a
    // subsystem command to a command other than 4B, and "126:13" exceeds one byte.
    for (const char* bad : {"", "26", "26:12", "26:13:x", "3A/FF80:13", "4B/FF80/1:13", "zz:13",
                            "26:13:1:1", "126:13"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ErrorFault::Parse(bad), std::invalid_argument);
    }
}

TEST(FaultPlanTest, ParsesNakFaults) {
    const auto list = NakFault::Parse("6:2,5-7");
    // Packets are listed singly or as inclusive ranges, so "2,5-7" selects 2, 5, 6 and 7. Counting
    // starts at 1, which is why 0 is refused, as is a range that runs backwards.
    EXPECT_EQ(list.reason, 6);
    EXPECT_EQ(list.packets, (std::set<uint32_t>{2, 5, 6, 7}));
    EXPECT_TRUE(NakFault::Parse("13:*").everyPacket);
    for (const char* bad : {"6", "6:", "6:0", "6:3-2", "x:1", "6:1-2-3", "6:1,,2"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(NakFault::Parse(bad), std::invalid_argument);
    }
}

TEST(FaultPlanTest, ErrorFaultHitsItsCommandTheGivenTimes) {
    FaultOptions o;
    o.errors = {ErrorFault::Parse("4B/FF84:18:2"), ErrorFault::Parse("0C:42")};
    FaultPlan plan(o);
    const Bytes query = test::Subsystem(0xFF84);
    // A different subsystem command passes and does not use up one of the two hits.
    EXPECT_FALSE(plan.Intercept(test::Subsystem(0xFF03), false));
    // The error answer is the code followed by the whole request.
    EXPECT_EQ(plan.Intercept(query, false), test::Cat({0x18}, query));
    EXPECT_EQ(plan.Intercept(query, true), test::Cat({0x18}, query));  // the boot loader too
    EXPECT_FALSE(plan.Intercept(query, false));
    // This fault was given without a count, so it strikes repeatedly.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plan.Intercept(Bytes{0x0C}, false), (Bytes{0x42, 0x0C}));
}

TEST(FaultPlanTest, NakHitsTheCountedBootPackets) {
    FaultOptions o;
    o.nak = NakFault::Parse("6:2,4");
    FaultPlan plan(o);
    std::vector<bool> hit;
    // Counting goes by boot packets received, not by sequence number: begin is 1, the first data
    // packet 2, its repeat 3 and end 4. Packets 2 and 4 are hit.
    const Bytes packets[] = {test::ImageBegin(1, 1), test::ImageData(1, {1}),
                             test::Subsystem(0xFF84),  // not a boot packet: not counted
                             test::ImageData(1, {1}), test::ImageEnd(1, 1)};
    for (const auto& p : packets) {
        const auto answer = plan.Intercept(p, true);
        if (answer) {
            EXPECT_EQ(*answer, test::Nak(6));
        }
        hit.push_back(answer.has_value());
    }
    EXPECT_EQ(hit, (std::vector<bool>{false, true, false, false, true}));
    // The application's 0x41 is an SPC unlock, not a boot packet.
    EXPECT_FALSE(FaultPlan(o).Intercept(test::ImageBegin(1, 1), false));
}

TEST(FaultPlanTest, RefusedBackupIsAnsweredAsNotMade) {
    FaultOptions o;
    o.refuseBackup = true;
    FaultPlan plan(o);
    Bytes backup = test::Subsystem(0xFF80);
    backup.resize(16, 0);
    backup[4] = 2;
    // The refusal has the request's length. The value 2 that the request carries in byte 4 moves
    // to byte 5, and byte 4 becomes 1.
    Bytes refused = test::Subsystem(0xFF80);
    refused.resize(16, 0);
    refused[4] = 1;
    refused[5] = 2;
    EXPECT_EQ(plan.Intercept(backup, false), refused);
    Bytes restore = backup;
    // Byte 2 is the low byte of the subsystem command, so this turns 0xFF80 into 0xFF81, which the
    // option leaves alone.
    restore[2] = 0x81;
    EXPECT_FALSE(plan.Intercept(restore, false));
    EXPECT_FALSE(FaultPlan(FaultOptions{}).Intercept(backup, false));
}

TEST(FaultPlanTest, NvStatusFaultAnswersItsItemTheGivenTimes) {
    FaultOptions o;
    // Item 259, status 7, two times. The item number is decimal, unlike the hexadecimal commands
    // above.
    o.nvStatus = {NvStatusFault::Parse("259:7:2")};
    FaultPlan plan(o);
    const Bytes write = test::NvRequest(0x27, 259, {1, 2});
    Bytes refused = test::NvRequest(0x27, 259, {});  // the item, no value
    // The status goes into byte 131, behind the item number and the value area. The value that was
    // sent is not echoed.
    refused[131] = 7;
    EXPECT_FALSE(plan.Intercept(test::NvRequest(0x27, 260, {1}), false));
    EXPECT_EQ(plan.Intercept(write, false), refused);
    // The read takes the second and last hit, so the write after it passes.
    EXPECT_TRUE(plan.Intercept(test::NvRequest(0x26, 259, {1}), false));  // reads too
    EXPECT_FALSE(plan.Intercept(write, false));
    for (const char* bad : {"259", "259:0", "x:7", "259:7:2:1"})
        EXPECT_THROW(NvStatusFault::Parse(bad), std::invalid_argument) << bad;
}

TEST(FaultPlanTest, LostAnswerFaultHitsItsCommandTheGivenTimes) {
    FaultOptions o;
    o.lostAnswers = {LostAnswerFault::Parse("41:1")};
    FaultPlan plan(o);
    const Bytes spc = {0x41, '1', '2', '3', '4', '5', '6'};
    EXPECT_FALSE(plan.LoseAnswer(Bytes{0x0C}));
    EXPECT_TRUE(plan.LoseAnswer(spc));
    EXPECT_FALSE(plan.LoseAnswer(spc));
    // Bytes after the slash must be whole pairs of hexadecimal digits, which rules out "020", and
    // a single slash is allowed.
    for (const char* bad : {"", "zz", "41:x", "41:1:2", "29/", "29/020", "29/zz", "29/01/02"})
        EXPECT_THROW(LostAnswerFault::Parse(bad), std::invalid_argument) << bad;
}

// The bytes after the command pick the requests: the mode change to reset, not to offline.
TEST(FaultPlanTest, RequestFaultsMatchTheBytesAfterTheCommand) {
    FaultOptions o;
    // No count is given, so the answer to the reset request is lost both times below, while the
    // dropped request has a limit of two. Each list applies to its own question: the reset loses
    // its answer but is not dropped.
    o.lostAnswers = {LostAnswerFault::Parse("29/0200")};
    o.droppedRequests = {DroppedRequestFault::Parse("29/0100:2")};
    FaultPlan plan(o);
    const Bytes offline = {0x29, 0x01, 0x00};
    const Bytes reset = {0x29, 0x02, 0x00};
    EXPECT_FALSE(plan.LoseAnswer(offline));
    EXPECT_TRUE(plan.LoseAnswer(reset));
    EXPECT_TRUE(plan.LoseAnswer(reset));
    EXPECT_FALSE(plan.LoseAnswer(Bytes{0x29}));  // too short to carry the bytes
    EXPECT_FALSE(plan.DropRequest(reset));
    EXPECT_TRUE(plan.DropRequest(offline));
    EXPECT_TRUE(plan.DropRequest(offline));
    EXPECT_FALSE(plan.DropRequest(offline));  // its two times are used up
}

TEST(FaultPlanTest, RatesFollowTheSeed) {
    // Builds a new plan for each call, so the random sequence restarts from the seed and two calls
    // can be compared draw by draw.
    auto draws = [](double rate, uint64_t seed) {
        FaultOptions o;
        o.dropRate = rate;
        o.seed = seed;
        FaultPlan plan(o);
        std::vector<bool> out;
        for (int i = 0; i < 64; ++i) out.push_back(plan.DropRequest(Bytes{0x0C}));
        return out;
    };
    EXPECT_EQ(draws(0.5, 7), draws(0.5, 7));
    EXPECT_NE(draws(0.5, 7), draws(0.5, 8));
    EXPECT_EQ(draws(1.0, 7), std::vector<bool>(64, true));
    EXPECT_EQ(draws(0.0, 7), std::vector<bool>(64, false));
    const auto half = draws(0.5, 7);
    const auto hits = std::count(half.begin(), half.end(), true);
    // Around 32 of 64 draws are expected at rate 0.5. The wide bounds catch a rate that is ignored
    // or inverted into always or never, without depending on the exact sequence.
    EXPECT_GT(hits, 10);
    EXPECT_LT(hits, 54);
}

}  // namespace
}  // namespace pst::sim
