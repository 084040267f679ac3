/*
 * Drives the download's state machine with steps that record themselves, so the order of states,
 * the notices and the ways a run can end are tested without a terminal. A test files a piece of
 * work under a state number; Run goes through the steps, and each one does its work before handing
 * on to the base class. Errors and cancels are raised from inside that work or from another
 * thread. Init has to succeed before Run, and the same task can run again once a run has ended.
 */
#include "download/DloadTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "CoreCode/HOST_HDLC.h"
#include "CoreCode/platform/Event.h"

namespace pst {
namespace {

using namespace std::chrono_literals;

// A copy of the numbers in a notice, as the notice itself is only passed to the callback by
// reference.
struct Heard {
    uint32_t kind;
    uint32_t value;
    uint32_t second;
};

class RecordingListener : public IDloadListener {
public:
    void OnDloadEvent(uint32_t kind, const DloadNotice& notice, int*) override {
        heard.push_back({kind, notice.value, notice.SecondValue()});
    }
    std::vector<Heard> heard;
};

// A task whose steps record themselves and do what the test puts in `work` for their state.
class ScriptedTask : public DloadTask {
public:
    // The run is stopped here rather than in the base destructor. By then `steps` and `work` would
    // be destroyed and the overrides below no longer called, while a run on another thread may
    // still be using them.
    ~ScriptedTask() override { StopRunning(); }
    // Succeeds without reading a file, so a run gets to its steps with no configuration.
    bool LoadConfig(const std::string&, bool) override { return true; }

    std::vector<int> steps;
    // Keyed by state number. A state without an entry is only recorded.
    std::map<int, std::function<void(ScriptedTask&)>> work;

    void SetError(uint32_t code) { m_error = code; }
    void Pause(uint32_t ms) { CancellablePause(ms); }
    bool Cancelled() const { return CancelRequested(); }

private:
    // Records before it works, so a step that fails or cancels still appears in `steps`.
    void Do(int state) {
        steps.push_back(state);
        if (auto it = work.find(state); it != work.end()) it->second(*this);
    }
    // In this and the following overrides the base version still runs, and it finds an error or
    // cancel from the scripted work already set.
    void StepPrepare() override {
        Do(kPreparing);
        DloadTask::StepPrepare();
    }
    void StepBackup() override {
        Do(kBackingUp);
        DloadTask::StepBackup();
    }
    void StepTransfer() override {
        Do(kTransferring);
        DloadTask::StepTransfer();
    }
    void StepReset() override {
        Do(kResetting);
        DloadTask::StepReset();
    }
    void StepVerify() override {
        Do(kVerifying);
        DloadTask::StepVerify();
    }
    void StepRestore() override {
        Do(kRestoring);
        DloadTask::StepRestore();
    }
    void OnFailed() override {
        Do(kFailed);
        DloadTask::OnFailed();
    }
    void OnCancelled() override {
        Do(kCancelled);
        DloadTask::OnCancelled();
    }
    void OnFinished() override {
        Do(kFinished);
        DloadTask::OnFinished();
    }
};

class DloadTaskTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(task.Init(&link, &listener)); }

    HdlcLink link;  // never opened: the scripted steps do not talk
    RecordingListener listener;
    ScriptedTask task;
};

TEST_F(DloadTaskTest, RunsTheStatesInOrderAndFinishes) {
    EXPECT_TRUE(task.Run(false));
    // The numbers do not follow the order of the run: state 2 comes before state 1.
    EXPECT_EQ(task.steps, (std::vector<int>{2, 1, 3, 4, 5, 6, 9}));
    EXPECT_EQ(task.GetState(), DloadTask::kIdle);
    EXPECT_EQ(task.GetError(), 0u);
    // No state notice of its own for the transfer; 100/100 before the finished state.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kDloadState, 2}, {kDloadState, 1},      {kDloadState, 4}, {kDloadState, 5},
        {kDloadState, 6}, {kDloadProgress, 100}, {kDloadState, 9},
    };
    ASSERT_EQ(listener.heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listener.heard[i].kind, expected[i].first) << i;
        EXPECT_EQ(listener.heard[i].value, expected[i].second) << i;
    }
    // Entry 5 is the progress notice, with the total as its value and the amount done as its
    // second value.
    EXPECT_EQ(listener.heard[5].second, 100u);
}

// An error ends the run after its step: state 7 follows, the result is false and the last notice
// carries the code. A cancel leads to state 8 and a true result, so the result alone does not tell
// a cancelled run from a finished one. In the third row both are set, and the run ends as
// cancelled with no error notice at its end.
TEST_F(DloadTaskTest, ErrorsAndCancelsEndTheRun) {
    struct Case {
        const char* name;
        int state;  // the step that fails or cancels
        std::function<void(ScriptedTask&)> work;
        bool result;
        std::vector<int> steps;
        Heard last;
    };
    const Case cases[] = {
        {"error in the transfer",
         3,
         [](ScriptedTask& t) { t.SetError(1256); },
         false,
         {2, 1, 3, 7},
         {kDloadError, 1256, 0}},
        {"cancel in the reset",
         4,
         [](ScriptedTask& t) { t.Cancel(); },
         true,
         {2, 1, 3, 4, 8},
         {kDloadState, 8, 0}},
        {"cancel wins over an error",
         5,
         [](ScriptedTask& t) {
             t.SetError(310);
             t.Cancel();
         },
         true,
         {2, 1, 3, 4, 5, 8},
         {kDloadState, 8, 0}},
    };
    for (const auto& c : cases) {
        ScriptedTask t;
        RecordingListener heard;
        ASSERT_TRUE(t.Init(&link, &heard));
        t.work[c.state] = c.work;
        EXPECT_EQ(t.Run(false), c.result) << c.name;
        EXPECT_EQ(t.steps, c.steps) << c.name;
        ASSERT_FALSE(heard.heard.empty());
        EXPECT_EQ(heard.heard.back().kind, c.last.kind) << c.name;
        EXPECT_EQ(heard.heard.back().value, c.last.value) << c.name;
        EXPECT_EQ(t.GetState(), DloadTask::kIdle) << c.name;
        // The cancel is over with its run: the next one runs whole.
        t.work.clear();
        t.steps.clear();
        EXPECT_TRUE(t.Run(false)) << c.name;
        EXPECT_EQ(t.steps.back(), DloadTask::kFinished) << c.name;
    }
}

// Each refusal has its own code: 1200 for Run without Init, 1100 for Init without a link and 1201
// for Run during a run.
TEST_F(DloadTaskTest, RunRefusedBeforeInitAndWhileRunning) {
    ScriptedTask fresh;
    EXPECT_FALSE(fresh.Run(false));
    EXPECT_EQ(fresh.GetError(), 1200u);
    EXPECT_FALSE(fresh.Init(nullptr, &listener));
    EXPECT_EQ(fresh.GetError(), 1100u);

    bool inner = true;
    uint32_t innerError = 0;
    // Calling Run from inside a step guarantees that the task is running. The refusal has to
    // return at once, since waiting for the outer run here would never end.
    task.work[DloadTask::kBackingUp] = [&](ScriptedTask& t) {
        inner = t.Run(false);
        innerError = t.GetError();
    };
    task.Run(false);
    EXPECT_FALSE(inner);
    EXPECT_EQ(innerError, 1201u);
}

TEST_F(DloadTaskTest, CancelOutsideARunIsIgnoredAndEndsAPauseAtOnce) {
    // No run is active, so the request must not be kept for the next one.
    task.Cancel();
    EXPECT_TRUE(task.Run(false));
    EXPECT_EQ(task.steps.back(), DloadTask::kFinished);

    task.steps.clear();
    std::thread canceller;
    task.work[DloadTask::kTransferring] = [&](ScriptedTask& t) {
        // Started inside the step, because a cancel that came before the run would be ignored. The
        // loop below handles a cancel that arrives before the pause as well as one during it.
        canceller = std::thread([&t] { t.Cancel(); });
        const auto start = std::chrono::steady_clock::now();
        while (!t.Cancelled()) t.Pause(60000);
        // Half the length of the pause, so a pause that ran its full 60 seconds would fail.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    };
    EXPECT_TRUE(task.Run(false));
    canceller.join();
    EXPECT_EQ(task.steps.back(), DloadTask::kCancelled);
}

TEST(DloadTaskDestructionTest, DestroyingARunningTaskCancelsItSilently) {
    HdlcLink link;
    RecordingListener listener;
    auto task = std::make_unique<ScriptedTask>();
    ASSERT_TRUE(task->Init(&link, &listener));
    // Set inside the transfer step, so the main thread resets `task` only after the worker has
    // gone through that pointer and is in the run.
    Event inTransfer;
    task->work[DloadTask::kTransferring] = [&](ScriptedTask& t) {
        inTransfer.Set();
        while (!t.Cancelled()) t.Pause(60000);
    };
    bool result = false;
    std::thread worker([&] { result = task->Run(false); });
    ASSERT_TRUE(inTransfer.Wait(10s));
    // The transfer has no state notice of its own, so the count stands still while the worker
    // waits in it.
    const size_t heardBefore = listener.heard.size();
    task.reset();  // returns once the run has ended
    worker.join();
    // Read after the join, which makes the worker's write visible here. The result is true, as for
    // other cancelled runs.
    EXPECT_TRUE(result);
    EXPECT_EQ(listener.heard.size(), heardBefore);  // no cancelled notice: the listener is gone
}

}  // namespace
}  // namespace pst
