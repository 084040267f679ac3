/*
 * Runs MainControl against a scripted terminal. The handler passed to Answer sees each request and
 * returns the packets that come back, none meaning silence, while the port state records the
 * requests, so a test can judge the outcome and also what was sent and how often. Answers travel
 * through a real HdlcLink, which hands packets to the control object as its observer; that in turn
 * notifies the RecordingObserver. Inject brings in packets nobody asked for. Failures show as a
 * return value with GetLastError, as a result code or as a thrown uint32_t.
 */
#include "CoreCode/MainControl.h"

#include <gtest/gtest.h>

#include "logging/Logger.h"
#include "support/FakePort.h"
#include "support/FastTiming.h"
#include "support/TempDir.h"

namespace pst {
namespace {

using namespace std::chrono_literals;
using Packet = std::vector<uint8_t>;
using test::FakePort;

// Builds a reply as command, item number in bytes 1 and 2, 128 bytes of data, then the status in
// bytes 131 and 132, both numbers low byte first. The data of the request is echoed. The item is a
// parameter of its own so that a reply can name another item than the request did, and so that a
// bare command byte is enough as request.
Packet NvReply(const Packet& request, uint16_t status, uint16_t item) {
    Packet reply(request.begin(), request.end());
    reply.resize(1 + diag::kNvBodySize, 0);
    reply[1] = static_cast<uint8_t>(item);
    reply[2] = static_cast<uint8_t>(item >> 8);
    reply[131] = static_cast<uint8_t>(status);
    reply[132] = static_cast<uint8_t>(status >> 8);
    return reply;
}

uint16_t ItemOf(const Packet& request) {
    return static_cast<uint16_t>(request[1] | (request[2] << 8));
}

// The terminal's answer to a request: the request behind an error response's byte.
Packet Refusal(uint8_t code, const Packet& request) {
    // Every byte starts as the code and all but the first are overwritten: {0x0C} refused with
    // 0x13 becomes {0x13, 0x0C}.
    Packet refusal(1 + request.size(), code);
    std::copy(request.begin(), request.end(), refusal.begin() + 1);
    return refusal;
}

Packet StatusReply(bool offline) {
    Packet status(1 + diag::kStatusBodySize, 0);
    status[0] = 0x0C;
    status[1 + 31] = offline ? 2 : 0;
    return status;
}

bool IsModeQuery(const Packet& r) { return r.size() == 4 && r[0] == 0x4B && r[1] == 0xC9; }

class RecordingObserver : public IMainControlObserver {
public:
    int Notify(int type, intptr_t, const void* text) override {
        std::lock_guard lock(mutex);
        types.push_back(type);
        // For other types the pointer need not be a string, so it is not read. An empty text is
        // stored instead, which keeps texts and types in step, index for index.
        texts.emplace_back(text && (type == 5 || type == 6) ? static_cast<const char*>(text) : "");
        return 0;
    }
    std::mutex mutex;
    std::vector<int> types;
    std::vector<std::string> texts;
};

// The main control object over a scripted terminal, without its background thread.
class MainControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scripted terminal answers at once: what has not come within 100 ms never comes.
        MainControlTiming t = test::FastTiming();
        t.modeChangeFirstMs = t.modeChangeSecondMs = t.offlineRoundMs = t.nvRetryMs = 1;
        // Longer than the rounds above because AwaitTerminalStateIsPacedAndEndsAtARefusal counts
        // the looks: 200 ms hold ten rounds of 20 ms.
        t.stateRoundMs = 20;
        test::ShortenAnswerWaits(t, 100);
        control.SetTiming(t);
        ASSERT_EQ(control.Link().Open(std::make_unique<FakePort>(port)), 1);
        // The control object has to be the link's observer to see unasked packets such as 0x7A,
        // 0x1F and 0x80.
        control.Link().SetObserver(&control);
        control.SetObserver(&observer);
    }
    void Answer(FakePort::Handler handler) {
        std::lock_guard lock(port->mutex);
        port->handler = std::move(handler);
    }
    size_t CountRequests(uint8_t command) {
        size_t n = 0;
        for (const auto& r : port->Requests()) n += !r.empty() && r[0] == command;
        return n;
    }
    std::shared_ptr<FakePort::Shared> port = std::make_shared<FakePort::Shared>();
    RecordingObserver observer;
    MainControl control;
};

// A legacy terminal whose NV replies carry the given status for one item.
FakePort::Handler LegacyNv(uint16_t failingItem, uint16_t status) {
    // Captures by value, because the handler is called after LegacyNv has returned.
    return [=](const Packet& r) -> std::vector<Packet> {
        if (r[0] != 0x26 && r[0] != 0x27) return {};
        const uint16_t item = static_cast<uint16_t>(r[1] | (r[2] << 8));
        return {NvReply(r, item == failingItem ? status : 0, item)};
    };
}

TEST_F(MainControlTest, NvAccessByIndexRetriesOnlyWhereItHelps) {
    struct Case {
        uint16_t status;
        int result;
        size_t writes;  // NV write requests for the item
    };
    // Statuses 7, 5 and 6 end the access after one write, each with its own result code; 1, 3 and
    // 9 are worth another try and give three writes.
    const Case cases[] = {{7, kResultNvReadOnly, 1}, {5, kResultNvEmpty, 1},
                          {6, kResultNvInvalid, 1},  {1, kResultNvFailed, 3},
                          {3, kResultNvFull, 3},     {9, kResultOutOfMemory, 3}};
    for (const auto& c : cases) {
        port->requests.clear();
        Answer(LegacyNv(945, c.status));
        int result = -1;
        EXPECT_FALSE(control.NV_ClearMRU(&result));
        EXPECT_EQ(result, c.result) << c.status;
        EXPECT_EQ(CountRequests(0x27), c.writes) << c.status;
    }
}

TEST_F(MainControlTest, NvTransferAcceptsStatusTwoAndFiveAndThrowsOnThreeFailures) {
    struct Case {
        uint16_t status;
        std::optional<uint32_t> thrown;
        size_t sends;
    };
    // The thrown code is 1049 plus the status, so status 7 gives 1056 and 11 gives 1060. Unlike
    // the access by index above, NV_Transfer tries three times even for status 7, and takes 2 and
    // 5 as done.
    const Case cases[] = {{0, std::nullopt, 1}, {2, std::nullopt, 1}, {5, std::nullopt, 1},
                          {7, 1056u, 3},        {1, 1050u, 3},        {10, 1059u, 3},
                          {11, 1060u, 3}};
    for (const auto& c : cases) {
        port->requests.clear();
        Answer([&](const Packet& r) -> std::vector<Packet> {
            return {NvReply(r, c.status, ItemOf(r))};
        });
        uint8_t value[2] = {};
        NvTransferItem item{value, nullptr, 178, 2, 0};
        if (c.thrown) {
            try {
                control.NV_Transfer(item, true);
                ADD_FAILURE() << "no throw for status " << c.status;
            } catch (uint32_t code) {
                EXPECT_EQ(code, *c.thrown);
                EXPECT_EQ(control.GetLastError(), static_cast<int>(*c.thrown));
            }
        } else {
            EXPECT_NO_THROW(control.NV_Transfer(item, true)) << c.status;
        }
        EXPECT_EQ(CountRequests(0x26), c.sends) << c.status;
    }
}

// A lost request or a lost answer leaves nothing to go by: neither a write nor a read may pass
// as done without a reply.
TEST_F(MainControlTest, NvTransferAsksAgainUntilAReplyComes) {
    struct Case {
        bool read;
        size_t answeredSend;  // 0: none
        std::optional<uint32_t> thrown;
    };
    const Case cases[] = {{true, 2, std::nullopt}, {false, 0, uint32_t{kLinkTimeout}}};
    for (const auto& c : cases) {
        port->requests.clear();
        const uint8_t command = c.read ? 0x26 : 0x27;
        size_t sends = 0;
        Answer([&](const Packet& r) -> std::vector<Packet> {
            // Requests with another command are not counted, since || stops at its first part for
            // them. sends is at least 1 when compared, so answeredSend 0 matches no request and
            // the terminal stays silent.
            if (r[0] != command || ++sends != c.answeredSend) return {};
            Packet reply = NvReply(r, 0, ItemOf(r));
            reply[3] = 0x5A;
            return {reply};
        });
        uint8_t value[1] = {};
        NvTransferItem item{value, nullptr, 178, 1, 0};
        try {
            control.NV_Transfer(item, c.read);
            EXPECT_FALSE(c.thrown) << "no throw";
            EXPECT_EQ(value[0], 0x5A);
        } catch (uint32_t code) {
            EXPECT_EQ(c.thrown, code);
        }
        EXPECT_EQ(CountRequests(command), c.answeredSend ? c.answeredSend : 3u) << c.read;
    }
}

// The bytes of every dump in a trace log, as hexadecimal digits without separators.
std::string DumpDigits(const std::string& trace) {
    std::string digits;
    size_t start = 0;
    for (size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = trace.substr(start, end - start);
        // Lines with this mark are left out. The digits of the other lines run together, so a
        // secret split over two lines is still found. A '*' is kept, so that the digits on both
        // sides of a masked stretch do not join into a false match.
        if (line.find("Data:[") != std::string::npos) continue;
        for (char c : line)
            if (std::isxdigit(static_cast<unsigned char>(c)) || c == '*') digits += c;
    }
    return digits;
}

// A refusal repeats the refused request, and with it the secret the request carried.
TEST_F(MainControlTest, RefusedRequestsLeaveNoSecretInTheTrace) {
    test::TempDir dir;
    test::WriteFile(dir.File("ToolCfg.ini"),
                    "[LOGGERS]\nLOG_DIR=" + dir.File("log") + "\nRACE_LOG_FILTER=3\n");
    ASSERT_TRUE(Logger::Instance().Init(dir.File("ToolCfg.ini")));
    // A legacy terminal that is locked: it refuses everything but the generation probe.
    Answer([](const Packet& r) -> std::vector<Packet> {
        if (r[0] == 0x26 && ItemOf(r) == 0) return {NvReply({0x26}, 0, 0)};
        Packet refusal = {0x42};
        refusal.insert(refusal.end(), r.begin(), r.end());
        return {refusal};
    });
    int result = 0;
    EXPECT_FALSE(control.NV_WriteAKey(0x3C5A96E1B2D40F87ull, &result));
    EXPECT_FALSE(control.DIAG_UnlockSPC("739184", &result));
    uint8_t password[127] = {'P', 'w', '-', '4', '4', '1', '7'};
    // The length goes as a one-byte prefix in front of a 127-byte field, whose unused rest is
    // zero.
    const uint8_t length[] = {7};
    EXPECT_THROW(control.NV_Transfer({password, length, 1192, 127, 1}, false), uint32_t);
    Logger::Release();
    std::string trace;
    for (const auto& f : std::filesystem::directory_iterator(dir.File("log")))
        if (f.path().filename().string().starts_with("Trace")) trace += test::ReadFile(f.path());

    const std::string digits = DumpDigits(trace);
    // The refused transfer is sent once, whereas one that meets silence is sent three times.
    EXPECT_EQ(CountRequests(0x27), 4u);  // three tries of the A-KEY, one of the password
    // Makes sure that received dumps are in the trace at all; without them the search below would
    // pass for an empty file.
    EXPECT_NE(trace.find("Receive Data:"), std::string::npos);
    // The searched forms are the bytes as sent: the A-KEY as a 64-bit number with its low byte
    // first, the SPC and the password as their character codes.
    for (const char* secret : {"8785B3B81A043A2E", "373339313834", "50772D34343137"})
        EXPECT_EQ(digits.find(secret), std::string::npos) << secret << "\n" << trace;
}

TEST_F(MainControlTest, NvTransferWithAForeignReplyEndsWith103) {
    // A reply for item 999 is no answer to a request for 178. It is passed over, and the transfer
    // ends like one without any reply.
    Answer([](const Packet& r) -> std::vector<Packet> { return {NvReply(r, 0, 999)}; });
    uint8_t value[2] = {};
    NvTransferItem item{value, nullptr, 178, 2, 0};
    try {
        control.NV_Transfer(item, true);
        ADD_FAILURE() << "no throw";
    } catch (uint32_t code) {
        EXPECT_EQ(code, static_cast<uint32_t>(kLinkTimeout));
    }
}

TEST_F(MainControlTest, NvTransferPutsPrefixAndValueAndCopiesTheValueBack) {
    Answer([](const Packet& r) -> std::vector<Packet> {
        Packet reply = NvReply(r, 0, ItemOf(r));
        // Byte 3 holds the one-byte prefix, so the value begins at byte 4; without a prefix it
        // would begin at byte 3.
        reply[4] = 0xAB;
        reply[5] = 0xCD;
        return {reply};
    });
    const uint8_t prefix[] = {1};
    uint8_t value[2] = {0x11, 0x22};
    NvTransferItem item{value, prefix, 178, 2, 1};
    ASSERT_NO_THROW(control.NV_Transfer(item, false));
    const Packet sent = port->Requests().back();
    ASSERT_EQ(sent.size(), 1 + diag::kNvBodySize);
    EXPECT_EQ(sent[0], 0x27);
    EXPECT_EQ(sent[3], 1);
    EXPECT_EQ(sent[4], 0x11);
    EXPECT_EQ(sent[5], 0x22);
    ASSERT_NO_THROW(control.NV_Transfer(item, true));
    EXPECT_EQ(value[0], 0xAB);
    EXPECT_EQ(value[1], 0xCD);
}

TEST_F(MainControlTest, OfflineTerminalGetsOnlyTheStatusRequest) {
    Answer([](const Packet& r) -> std::vector<Packet> {
        if (r[0] != 0x0C) return {};
        Packet status(1 + diag::kStatusBodySize, 0);
        status[0] = 0x0C;
        status[1 + 31] = 2;
        return {status};
    });
    EXPECT_EQ(control.DIAG_OffLine(), 1);
    ASSERT_EQ(port->Requests().size(), 1u);
    EXPECT_EQ(port->Requests()[0], Packet{0x0C});
}

TEST_F(MainControlTest, StatusReplyOfWrongLengthIs301) {
    Answer([](const Packet& r) -> std::vector<Packet> {
        if (r[0] != 0x0C) return {};
        // Filling the packet with 0x0C makes its first byte match the status request, so the
        // answer is received and it is the body of 46 bytes that is rejected.
        return {Packet(1 + 46, 0x0C)};
    });
    uint8_t status[diag::kStatusBodySize];
    EXPECT_FALSE(control.DIAG_QueryStatus(status));
    EXPECT_EQ(control.GetLastError(), kErrorNotOffline);
}

TEST_F(MainControlTest, ShortSpcSendsNothing) {
    int result = -1;
    EXPECT_FALSE(control.DIAG_UnlockSPC("12345", &result));
    EXPECT_EQ(result, kResultSpcLength);
    EXPECT_TRUE(port->Requests().empty());
}

TEST_F(MainControlTest, DldWaitKeepsTheFirst500Bytes) {
    Answer([](const Packet& r) -> std::vector<Packet> {
        // 601 bytes with the command. ResponseLength reports the 600 behind it, while Response
        // keeps 500 of them, so the length must not be used as a bound for reading Response.
        Packet reply(1 + 600, 0x5A);
        reply[0] = r[0];
        return {reply};
    });
    const uint8_t request[] = {0x3A};
    ASSERT_EQ(control.Link().Send(0, request, 1), 1);
    ASSERT_EQ(control.DLD_Wait(0x3A), 1);
    EXPECT_EQ(control.ResponseLength(), 600);
    EXPECT_EQ(control.Response().size(), 500u);
}

TEST_F(MainControlTest, ModeChangeReturnsOneWithoutAnswers) {
    // Silence counts as success after the second try, unlike a refusal, which returns 0 in
    // ModeChangeRefusedBothTimesReturnsZero. A caller that needs to know the new mode must look at
    // the terminal.
    EXPECT_EQ(control.DIAG_ModeChange(2), 1);
    EXPECT_EQ(CountRequests(0x29), 2u);
}

// An answered change is sent once: a second reset would restart the terminal again.
TEST_F(MainControlTest, ModeChangeAnsweredIsSentOnce) {
    Answer([](const Packet& r) -> std::vector<Packet> {
        if (r[0] != 0x29) return {};
        return {r};
    });
    for (const uint16_t mode : {diag::kModeOffline, diag::kModeReset}) {
        const size_t before = CountRequests(0x29);
        EXPECT_EQ(control.DIAG_ModeChange(mode), 1) << mode;
        EXPECT_EQ(CountRequests(0x29) - before, 1u) << mode;
    }
}

TEST_F(MainControlTest, ModeChangeRefusedBothTimesReturnsZero) {
    Answer([](const Packet& r) -> std::vector<Packet> { return {Refusal(0x13, r)}; });
    EXPECT_EQ(control.DIAG_ModeChange(1), 0);
    EXPECT_EQ(control.GetLastError(), kLinkBadCommand);
    EXPECT_EQ(CountRequests(0x29), 2u);
}

// An error response ends the wait at once with its own code, 0x16 as much as the others;
// silence is told apart as 103.
TEST_F(MainControlTest, RefusalIsToldFromSilence) {
    struct Case {
        const char* name;
        std::optional<uint8_t> refusal;  // none: silence
        int error;
    };
    const Case cases[] = {{"0x16", 0x16, kLinkNotAccepted},
                          {"0x13", 0x13, kLinkBadCommand},
                          {"silence", std::nullopt, kLinkTimeout}};
    for (const auto& c : cases) {
        Answer([&](const Packet& r) -> std::vector<Packet> {
            if (!c.refusal) return {};
            return {Refusal(*c.refusal, r)};
        });
        uint8_t status[diag::kStatusBodySize];
        EXPECT_FALSE(control.DIAG_QueryStatus(status)) << c.name;
        EXPECT_EQ(control.GetLastError(), c.error) << c.name;
        EXPECT_EQ(IsRefusal(control.GetLastError()), c.refusal.has_value()) << c.name;
    }
}

// A wait for the terminal looks at it once a round at most, ends at the first refusal of the
// mode query, and ends at its time when the terminal stays away.
TEST_F(MainControlTest, AwaitTerminalStateIsPacedAndEndsAtARefusal) {
    struct Case {
        const char* name;
        std::function<std::vector<Packet>(const Packet&)> terminal;
        int state;
        int error;
        size_t maxQueries;
    };
    const auto mode = [](uint8_t m) {
        return [m](const Packet& r) -> std::vector<Packet> {
            if (!IsModeQuery(r)) return {};
            Packet answer = r;
            answer.resize(4 + 10, 0);
            answer[4] = m;
            return {answer};
        };
    };
    // State 4 comes back for a refusal as well as for silence, and the error tells the two apart.
    // A state other than the wanted one is returned without an error when the time is up. The
    // limit of 11 is the first look plus 200 / 20 = 10 rounds; a silent query takes its 100 ms, so
    // about two fit and 3 leaves one to spare.
    const Case cases[] = {
        {"application", mode(1), 1, 0, 1},
        {"refused", [](const Packet& r) -> std::vector<Packet> { return {Refusal(0x13, r)}; }, 4,
         kLinkBadCommand, 1},
        // 200 ms of a terminal that answers at once with another state: one look per 20 ms.
        {"boot loader", mode(2), 2, 0, 11},
        {"silent", [](const Packet&) -> std::vector<Packet> { return {}; }, 4, kLinkTimeout, 3},
    };
    for (const auto& c : cases) {
        port->requests.clear();
        Answer(c.terminal);
        EXPECT_EQ(control.AwaitTerminalState({TerminalStateMonitor::kApplication}, 200), c.state)
            << c.name;
        EXPECT_EQ(control.GetLastError(), c.error) << c.name;
        const size_t queries = CountRequests(0x4B);
        EXPECT_GE(queries, 1u) << c.name;
        EXPECT_LE(queries, c.maxQueries) << c.name;
    }
}

// Back means the application answers its status again, seen after silence of a restart.
TEST_F(MainControlTest, WaitUntilBackWaitsOutARestart) {
    int silentLooks = 3;
    bool statusRefused = false;
    Answer([&](const Packet& r) -> std::vector<Packet> {
        if (IsModeQuery(r)) {
            // Counts down one silent look per mode query and stops at 0, where the first part
            // keeps it from going negative.
            if (silentLooks > 0 && silentLooks--) return {};
            Packet answer = r;
            answer.resize(4 + 10, 0);
            answer[4] = 1;
            return {answer};
        }
        if (r[0] == 0x0C) return {statusRefused ? Refusal(0x16, r) : StatusReply(false)};
        return {};
    });
    EXPECT_TRUE(control.WaitUntilBack(5000));
    EXPECT_EQ(silentLooks, 0);

    // The mode query still gets its answer; it is the refused status request that must make the
    // wait fail, with the refusal's own code.
    statusRefused = true;
    EXPECT_FALSE(control.WaitUntilBack(5000));
    EXPECT_EQ(control.GetLastError(), kLinkNotAccepted);

    silentLooks = 1000;
    EXPECT_FALSE(control.WaitUntilBack(300));
    EXPECT_EQ(control.GetLastError(), kLinkTimeout);
}

// Offline is seen in the status, never taken for granted; why it failed is kept.
TEST_F(MainControlTest, OfflineFailureSaysWhetherTheTerminalWasSilentOrRefused) {
    struct Case {
        const char* name;
        std::function<std::vector<Packet>(const Packet&)> modeChange;
        bool offline;
        int cause;
    };
    // Declared before the cases, as the last one sets it through a reference. The status handler
    // below reads it, so the terminal counts as offline just from the moment the mode change
    // arrives.
    bool goesOffline = false;
    const Case cases[] = {
        {"mode change dropped", [](const Packet&) -> std::vector<Packet> { return {}; }, false,
         kLinkTimeout},
        {"mode change refused",
         [](const Packet& r) -> std::vector<Packet> { return {Refusal(0x13, r)}; }, false,
         kLinkBadCommand},
        {"answered, never offline", [](const Packet& r) -> std::vector<Packet> { return {r}; },
         false, kErrorNotOffline},
        {"answer lost, offline",
         [&](const Packet&) -> std::vector<Packet> {
             goesOffline = true;
             return {};
         },
         true, 0},
    };
    for (const auto& c : cases) {
        goesOffline = false;
        Answer([&](const Packet& r) -> std::vector<Packet> {
            if (r[0] == 0x0C) return {StatusReply(goesOffline)};
            if (r[0] == 0x29) return c.modeChange(r);
            return {};
        });
        if (c.offline) {
            EXPECT_EQ(control.DIAG_OffLine(), 1) << c.name;
            continue;
        }
        EXPECT_THROW(control.DIAG_OffLine(), uint32_t) << c.name;
        // The last error is the same for each failure; OfflineCause keeps what the mode change
        // met: silence, a refusal, or an answer without effect.
        EXPECT_EQ(control.GetLastError(), kErrorNotOffline) << c.name;
        EXPECT_EQ(control.OfflineCause(), c.cause) << c.name;
    }
}

TEST_F(MainControlTest, PrlOfThousandBitsGoesOutInTwoFragments) {
    Answer([](const Packet& r) -> std::vector<Packet> {
        if (r[0] == 0x26) return {NvReply(r, 0, ItemOf(r))};  // probes: a legacy terminal
        if (r[0] == 0x48) return {Packet{0x48, 0, 0, 0}};
        return {};
    });
    // 125 bytes are 1000 bits. The first fragment carries 960 bits, or 120 bytes, which leaves 40
    // bits, or 5 bytes, for the second.
    std::vector<uint8_t> prl(125, 0x33);
    int result = -1;
    ASSERT_TRUE(control.PRL_Write(prl, 1000, &result));
    std::vector<Packet> fragments;
    for (const auto& r : port->Requests())
        if (r[0] == 0x48) fragments.push_back(r);
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(fragments[0][1], 0);  // sequence
    EXPECT_EQ(fragments[0][2], 1);  // more
    // Bytes 4 and 5 hold the fragment's length in bits, low byte first; the data starts at byte 6.
    EXPECT_EQ(fragments[0][4] | (fragments[0][5] << 8), 960);
    EXPECT_EQ(fragments[1][1], 1);
    EXPECT_EQ(fragments[1][2], 0);
    EXPECT_EQ(fragments[1][4] | (fragments[1][5] << 8), 40);
    EXPECT_EQ(fragments[1][6 + 4], 0x33);  // the fifth byte of the second fragment
    EXPECT_EQ(fragments[1][6 + 5], 0x00);
}

TEST_F(MainControlTest, DispatcherFrameLengths) {
    // A 0x7A packet of 53 bytes yields a text of 50 characters; one of 52 is dropped.
    Packet text(53, 'A');
    text[0] = 0x7A;
    text[1] = 0;
    Packet shortText(52, 'A');
    shortText[0] = 0x7A;
    shortText[1] = 0;
    Packet print(87, 0);
    print[0] = 0x1F;
    print[1] = 7;  // message count
    const char format[] = "value %d";
    // The format lies at byte 27 and its argument at byte 67, so 42 fills in the %d. sizeof copies
    // the ending null too.
    std::memcpy(&print[27], format, sizeof format);
    print[67] = 42;
    // One byte shorter and one longer than the accepted 87; either getting through would add an
    // entry to the observer's types.
    Packet print86(86, 0), print88(88, 0);
    print86[0] = print88[0] = 0x1F;
    print86[1] = print88[1] = 7;
    for (const Packet* p : {&shortText, &print86, &print88, &text, &print}) port->Inject(*p);
    // A status answer behind them tells when all have passed the dispatcher.
    port->Inject(Packet{0x0C});
    uint8_t buf[8];
    int length = 0;
    ASSERT_EQ(control.Link().Receive(buf, sizeof buf, length, MakeMatchKey(0x0C), 5000), 1);
    std::lock_guard lock(observer.mutex);
    ASSERT_EQ(observer.types, (std::vector<int>{6, 5}));
    EXPECT_EQ(observer.texts[0], std::string(50, 'A'));
    EXPECT_NE(observer.texts[1].find("value 42"), std::string::npos);
}

TEST_F(MainControlTest, LinkClosedByTheTerminalIsReported) {
    port->Inject(Packet{0x80});
    // This answer comes after the 0x80 and is still received, which shows that the 0x80 has been
    // dispatched.
    port->Inject(Packet{0x0C});
    uint8_t buf[8];
    int length = 0;
    ASSERT_EQ(control.Link().Receive(buf, sizeof buf, length, MakeMatchKey(0x0C), 5000), 1);
    std::lock_guard lock(observer.mutex);
    ASSERT_EQ(observer.types, (std::vector<int>{kNotifyLinkClosedByTerminal}));
    EXPECT_FALSE(control.IsActive());
}

}  // namespace
}  // namespace pst
