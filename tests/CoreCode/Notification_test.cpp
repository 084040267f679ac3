/*
 * Checks how the type, value and pointer of a Notify call become a Notification that owns its
 * data, and how NotificationQueue hands such objects on. Decode reads the raw pointer as an
 * identity, a code or a text, depending on the type and, for a status, on the state. The queue
 * cases call Notify and take the results back with Next or NextWhere. A question runs both ways:
 * the answerer's result goes out through the record's answer address and is also kept in the
 * queued copy.
 */
#include "CoreCode/Notification.h"

#include <gtest/gtest.h>

#include <thread>

namespace pst {
namespace {

using namespace std::chrono_literals;

TEST(NotificationTest, StatusCarriesTheIdentityInStateOneAndACodeOtherwise) {
    const TerminalIdentity identity{0x1A2B3C, "SW", "HW"};
    const Notification ready =
        Notification::Decode(kNotifyStatus, TerminalStateMonitor::kApplication, &identity);
    ASSERT_TRUE(ready.identity);
    EXPECT_EQ(ready.identity->esn, 0x1A2B3Cu);
    EXPECT_EQ(ready.identity->softwareVersion, "SW");
    EXPECT_FALSE(ready.code);

    // The same untyped argument points to an int here and to a TerminalIdentity in state 1, so the
    // state passed must match what the pointer refers to.
    const int code = 103;
    for (int state : {TerminalStateMonitor::kNoAnswer, TerminalStateMonitor::kUnchanged}) {
        const Notification n = Notification::Decode(kNotifyStatus, state, &code);
        EXPECT_EQ(n.State(), state);
        EXPECT_EQ(n.code, 103) << state;
        EXPECT_FALSE(n.identity) << state;
    }
    const Notification boot =
        Notification::Decode(kNotifyStatus, TerminalStateMonitor::kBootLoader, nullptr);
    EXPECT_FALSE(boot.code);
    EXPECT_FALSE(boot.identity);
    // A state 1 without a record (a window told to look again) is no identity.
    EXPECT_FALSE(
        Notification::Decode(kNotifyStatus, TerminalStateMonitor::kApplication, nullptr).identity);
}

TEST(NotificationTest, TextsAreCopiedAndOtherTypesCarryOnlyTheirValue) {
    std::string text = "boot 1.0";
    const Notification n = Notification::Decode(kNotifyTerminalText, 0, text.c_str());
    // Overwriting the source after Decode exposes a notification that kept the pointer instead of
    // the characters.
    text = "changed";
    EXPECT_EQ(n.text, "boot 1.0");
    EXPECT_EQ(Notification::Decode(kNotifyPrintMessage, 0, nullptr).text, "");
    const Notification closed = Notification::Decode(kNotifyLinkClosedByTerminal, 0, nullptr);
    EXPECT_EQ(closed.type, kNotifyLinkClosedByTerminal);
    EXPECT_FALSE(closed.code || closed.identity || closed.download);
}

TEST(NotificationTest, DownloadRecordIsCopiedWithoutTheSendersAnswerAddress) {
    int answer = 5;
    DownloadEventRecord record{kDloadQuestion, {}, &answer};
    record.notice.value = 1208;
    const Notification asked =
        Notification::Decode(kNotifyDownload, DownloadEventValue(record), nullptr);
    // The record is changed after Decode, so the 1208 below can only come from a copy.
    record.notice.value = 0;
    ASSERT_TRUE(asked.IsDownload());
    EXPECT_EQ(asked.download->notice.value, 1208u);
    // The sender's int may be a local, as in Ask below, while a queued notification can outlive
    // it; the copy therefore holds no address to write through later.
    EXPECT_EQ(asked.download->answer, nullptr);
    EXPECT_TRUE(asked.asked);
    EXPECT_EQ(asked.answer, 5);  // the sender's default until a receiver answers
    EXPECT_EQ(asked.value, 0);

    // A state event without an answer address is no question, and a value of 0 stands for no
    // record at all.
    const DownloadEventRecord state{kDloadState, {}, nullptr};
    EXPECT_FALSE(Notification::Decode(kNotifyDownload, DownloadEventValue(state), nullptr).asked);
    EXPECT_FALSE(Notification::Decode(kNotifyDownload, 0, nullptr).IsDownload());
}

// Sends one question the way the main control object does and returns what came back.
int Ask(IMainControlObserver& observer, int senderDefault) {
    // The observer has to write its answer before Notify returns, because this local is read right
    // after the call and then goes away.
    int answer = senderDefault;
    const DownloadEventRecord record{kDloadQuestion, {}, &answer};
    observer.Notify(kNotifyDownload, DownloadEventValue(record), nullptr);
    return answer;
}

TEST(NotificationQueueTest, AnswerGoesBackToTheSenderAndTheQuestionIsQueued) {
    NotificationQueue queue;
    EXPECT_EQ(Ask(queue, 7), 7);  // no answerer: the sender's default stays
    queue.SetAnswerer([](const Notification& n) { return n.asked ? 1 : 9; });
    EXPECT_EQ(Ask(queue, 0), 1);
    // The copies come out in the order sent: the first kept its sender's default of 7, the second
    // the answerer's 1.
    for (int expected : {7, 1}) {
        const auto n = queue.Next(0ms);
        ASSERT_TRUE(n && n->IsDownload());
        EXPECT_EQ(n->answer, expected);
    }
    EXPECT_FALSE(queue.Next(0ms));
}

TEST(NotificationQueueTest, WatcherSeesEachNotificationBeforeItIsQueued) {
    NotificationQueue queue;
    std::vector<int> watched;
    queue.SetWatcher([&](const Notification& n) {
        watched.push_back(n.type);
        // Calling Next from inside the watcher also requires that Notify not hold a non-recursive
        // lock that Next takes.
        EXPECT_FALSE(queue.Next(0ms)) << "queued before it was watched";
    });
    queue.Notify(kNotifyNoLink, 0, nullptr);
    EXPECT_EQ(watched, std::vector<int>{kNotifyNoLink});
}

TEST(NotificationQueueTest, NextWhereDropsOthersAndEndsWhenNoneComes) {
    NotificationQueue queue;
    queue.Notify(kNotifyNoLink, 0, nullptr);
    queue.Notify(kNotifyStatus, TerminalStateMonitor::kBootLoader, nullptr);
    queue.Notify(kNotifyNoLink, 0, nullptr);
    const auto isStatus = [](const Notification& n) { return n.IsStatus(); };
    // The search takes the first kNotifyNoLink off the queue for good and stops at the status,
    // leaving the third entry behind.
    const auto status = queue.NextWhere(isStatus, 1s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->State(), TerminalStateMonitor::kBootLoader);
    EXPECT_FALSE(queue.NextWhere(isStatus, 20ms));
    EXPECT_FALSE(queue.Next(0ms));  // the last one was dropped on the way
}

TEST(NotificationQueueTest, NextWakesWhenAnotherThreadNotifies) {
    NotificationQueue queue;
    std::thread sender([&] { queue.Notify(kNotifyLinkClosedByTerminal, 0, nullptr); });
    const auto n = queue.Next(10s);
    // Joined before the assertion, since a fatal failure returns from the test and destroying a
    // joinable std::thread terminates the process.
    sender.join();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->type, kNotifyLinkClosedByTerminal);
}

}  // namespace
}  // namespace pst
