/*
 * Runs the main control object with its background thread against the simulated terminal and
 * judges it by the notifications that reach an observer. The first group covers the status poll:
 * finding the terminal, losing it, reconnecting and shutting down. The second puts a fake download
 * task in place of the real one and checks how its events and answers travel between task and
 * observer. The observer is called from another thread, so the tests wait on queues and events
 * with time limits, and an observer local to a test must be cut off with Uninit before it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include "integration/SimFixture.h"

namespace pst {
namespace {

using namespace std::chrono_literals;
using test::SimFixture;

class StatusPollTest : public SimFixture {
protected:
    // The observer is set only after Init has succeeded. A failed ASSERT leaves this function
    // only, and the calling test goes on.
    void Connect() {
        ASSERT_TRUE(control.Init()) << control.GetLastError();
        control.SetObserver(&notifications);
    }
};

TEST_F(StatusPollTest, OneIdentityReadPerChangeIntoTheApplication) {
    StartSim();
    Connect();
    auto status = WaitFor(kNotifyStatus, 5s);
    ASSERT_TRUE(status);
    ASSERT_EQ(status->value, TerminalStateMonitor::kApplication);
    ASSERT_TRUE(status->identity);
    EXPECT_EQ(status->identity->esn, 0x8F00A1B2u);
    EXPECT_EQ(status->identity->softwareVersion, "MV215_APP_V1.00");
    EXPECT_EQ(control.GetTerminalState(), TerminalStateMonitor::kApplication);
    // Several poll periods later the state is still 1 and nothing more was reported.
    EXPECT_FALSE(WaitFor(kNotifyStatus, 1000ms));
    // A second Init on a running control object is accepted and returns true.
    EXPECT_TRUE(control.Init());
}

TEST_F(StatusPollTest, FailedInitStillStartsTheThreadWhichKeepsTrying) {
    // No simulator is started here, so the timing and the port that StartSim would set are given
    // by hand.
    control.SetTiming(test::FastTiming());
    control.Port().SetOverride(dir.File("no-such-port"));
    EXPECT_FALSE(control.Init());
    EXPECT_EQ(control.GetLastError(), kPortMissing);
    control.SetObserver(&notifications);
    // One notification could come from the first attempt alone; three show that the thread tries
    // again and again.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitFor(kNotifyNoLink, 2s)) << i;
    EXPECT_FALSE(control.RunDownloadTask(dir.File("ToolCfg.ini"), false));
}

TEST_F(StatusPollTest, NoNotificationAfterUninit) {
    StartSim();
    Connect();
    ASSERT_TRUE(WaitFor(kNotifyStatus, 5s));
    control.Uninit();
    // Takes a notification of any type, so one left over in the queue would fail the test as well.
    EXPECT_FALSE(notifications.Next(300ms));
    EXPECT_FALSE(control.IsActive());
    EXPECT_EQ(control.GetLastError(), 0);
}

TEST_F(StatusPollTest, UnpluggedLineIsReportedAndTheIdentityReadAgain) {
    sim::SimOptions options;
    options.faults.unplugAfter = 400;  // in the middle of the first identity read
    options.faults.replugDelayMs = 300;
    StartSim(std::move(options));
    Connect();
    bool lost = false;
    bool noLink = false;
    bool identityAgain = false;
    // The limit covers the unplugging, the delay of 300 ms and the new identity read. Single waits
    // last at most a second, so the loop can't overrun it by much more than that.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!identityAgain && std::chrono::steady_clock::now() < deadline) {
        auto n = notifications.Next(1s);
        if (!n) continue;
        if (n->type == kNotifyStatus && n->value == TerminalStateMonitor::kNoAnswer) lost = true;
        if (n->type == kNotifyNoLink) noLink = true;
        // An identity counts only once the loss has been seen; one reported before the cut must
        // not end the loop.
        if (lost && n->type == kNotifyStatus && n->identity) identityAgain = true;
    }
    EXPECT_TRUE(lost);
    EXPECT_TRUE(noLink);
    EXPECT_TRUE(identityAgain);
    // That reopening signalled nobody; a reconnect to a terminal that is gone must still fail.
    server->Stop();
    EXPECT_FALSE(control.RequestReconnect());
}

TEST_F(StatusPollTest, ReconnectReadsTheIdentityAgain) {
    StartSim();
    Connect();
    ASSERT_TRUE(WaitFor(kNotifyStatus, 5s));
    EXPECT_TRUE(control.RequestReconnect());
    EXPECT_TRUE(control.IsActive());
    // The reopened link may lead to another terminal, so its identity is reported anew.
    auto again = WaitFor(kNotifyStatus, 5s);
    ASSERT_TRUE(again);
    // A status without an identity would mean that the one read before was taken to be still
    // valid.
    EXPECT_TRUE(again->identity);
}

// An observer that throws from every notification.
class ThrowingObserver : public IMainControlObserver {
public:
    // The notification is queued before the throw, so the test can still see that it was
    // delivered.
    int Notify(int type, intptr_t value, const void* text) override {
        queue.Notify(type, value, text);
        throw std::runtime_error("observer failed");
    }
    NotificationQueue queue;
};

TEST_F(StatusPollTest, ObserverThatThrowsStopsNoThread) {
    StartSim();
    ThrowingObserver observer;
    ASSERT_TRUE(control.Init());
    control.SetObserver(&observer);
    auto first = observer.queue.Next(5s);
    ASSERT_TRUE(first);
    // The background thread goes on: it serves a reconnect and notifies again.
    EXPECT_TRUE(control.RequestReconnect());
    bool notifiedAgain = false;
    // Up to 50 waits of 200 ms, ten seconds in all. Notifications of other types are passed over.
    for (int i = 0; i < 50 && !notifiedAgain; ++i) {
        auto n = observer.queue.Next(200ms);
        notifiedAgain = n && n->type == kNotifyNoLink;
    }
    EXPECT_TRUE(notifiedAgain);
    control.Uninit();  // before the observer goes
}

// A download task whose run the test holds and releases.
class FakeTask : public IDloadTask {
public:
    bool Init(HdlcLink*, IDloadListener* l) override {
        listener = l;
        return true;
    }
    bool LoadConfig(const std::string&, bool) override { return loadOk; }
    // Reports a state, asks a question and stores the answer before it sets running, so a test
    // that has waited for running can read answered. It then blocks until release is set, for ten
    // seconds at most, so that a failed test can't hang.
    bool Run(bool) override {
        DloadNotice notice;
        notice.value = 3;
        notice.SetText("amss.bin");
        listener->OnDloadEvent(kDloadState, notice, nullptr);
        int answer = 0;
        notice.value = 1208;
        listener->OnDloadEvent(kDloadQuestion, notice, &answer);
        answered = answer;
        running.Set();
        release.Wait(10s);
        return true;
    }
    void Cancel() override { release.Set(); }
    uint32_t GetError() const override { return loadOk ? 0 : 1205; }

    IDloadListener* listener = nullptr;
    bool loadOk = true;
    // Atomic because the task's run writes it while the test reads it from its own thread. It
    // stays -1 until the question has been answered.
    std::atomic<int> answered{-1};
    Event running;
    Event release;
};

class DownloadHostingTest : public SimFixture {
protected:
    // The maker has to be in place before Init, which is when the task gets made.
    void SetUp() override {
        DloadTaskFactory::Instance().SetMaker(
            [this](uint32_t model) -> std::unique_ptr<IDloadTask> {
                if (model != DloadTaskFactory::kFwtModel) return nullptr;
                auto t = std::make_unique<FakeTask>();
                // Ownership goes to the caller with the return; this plain pointer only lets the
                // test steer the task while the control object keeps it.
                task = t.get();
                return t;
            });
    }
    // A run still waiting is released first, so that Uninit in the base class doesn't have to sit
    // it out. The maker holds this fixture's pointer and is removed once the control object has
    // shut down.
    void TearDown() override {
        if (task) task->release.Set();
        SimFixture::TearDown();
        DloadTaskFactory::Instance().SetMaker(nullptr);
    }
    std::optional<Notification> NextDownload() { return WaitFor(kNotifyDownload, 10s); }
    FakeTask* task = nullptr;
};

TEST_F(DownloadHostingTest, RelaysNoticesAndAnswersAndParksThePoll) {
    StartSim();
    // Every download question is answered yes.
    notifications.SetAnswerer([](const Notification&) { return 1; });
    ASSERT_TRUE(control.Init());
    control.SetObserver(&notifications);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(control.RunDownloadTask(dir.File("ToolCfg.ini"), false));
    auto state = NextDownload();
    ASSERT_TRUE(state && state->download);
    EXPECT_EQ(state->download->kind, kDloadState);
    EXPECT_EQ(state->download->notice.value, 3u);
    EXPECT_EQ(state->download->notice.Text(), "amss.bin");
    auto question = NextDownload();
    ASSERT_TRUE(question && question->download);
    EXPECT_EQ(question->download->kind, kDloadQuestion);
    ASSERT_TRUE(task->running.Wait(5s));
    // The 1 from the answerer has come back through the observer into the task's answer pointer.
    EXPECT_EQ(task->answered, 1);
    // While the task runs, a user action waits: the parked poll holds the device lock.
    EXPECT_FALSE(control.RunDownloadTask(dir.File("ToolCfg.ini"), false));
    task->release.Set();
    EXPECT_TRUE(control.WaitDownloadEnd(5000));
    control.Uninit();  // before the observer goes
}

TEST_F(DownloadHostingTest, FailedConfigurationIsRelayedAsAnError) {
    StartSim();
    ASSERT_TRUE(control.Init());
    control.SetObserver(&notifications);
    // LoadConfig now returns false and GetError gives 1205. The start itself still succeeds; the
    // failure arrives as a notice and stays in GetLastError after the end.
    task->loadOk = false;
    ASSERT_TRUE(control.RunDownloadTask(dir.File("ToolCfg.ini"), false));
    auto n = NextDownload();
    ASSERT_TRUE(n && n->download);
    EXPECT_EQ(n->download->kind, kDloadError);
    EXPECT_EQ(n->download->notice.value, 1205u);
    EXPECT_TRUE(control.WaitDownloadEnd(5000));
    EXPECT_EQ(control.GetLastError(), 1205);
}

}  // namespace
}  // namespace pst
