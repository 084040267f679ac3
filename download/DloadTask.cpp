/*
 * Drives a download through its steps on the thread that calls Run, while other threads may ask it
 * to cancel. Run claims the task, then loops: it looks at the error code and the cancel flag, lets
 * RunState call the handler of the current state, and asks NextState where to go. Init must
 * succeed before Run. The cancel flag and the refusal of a cancel share one mutex, and the
 * listener hears of progress through a single notice object that is reused.
 */
#include "download/DloadTask.h"

#include "logging/ErrorLog.h"

namespace pst {

DloadTask::~DloadTask() { StopRunning(); }

void DloadTask::StopRunning() {
    if (m_state == kIdle) return;
    m_listener = nullptr;
    // Set directly and not through Cancel, which would do nothing once the run has refused
    // cancels.
    m_cancel = 1;
    m_cancelWake.Set();
    std::unique_lock lock(m_runMutex);
    // Each exchange of a run has its time-out, so a cancelled run ends; say so if it is slow.
    while (!m_runEnded.wait_for(lock, std::chrono::milliseconds(kDestroyWaitMs),
                                [this] { return m_state == kIdle; }))
        PST_ERROR_LOG("The download task is destroyed while a run is still ending; waiting on");
}

bool DloadTask::Init(HdlcLink* link, IDloadListener* listener) {
    // A second call succeeds but keeps the first link and listener.
    if (m_initialised) return true;
    if (!link) {
        m_error = kDloadNoLink;
        return false;
    }
    m_link = link;
    m_listener = listener;
    m_initialised = true;
    return true;
}

bool DloadTask::Run(bool force) {
    if (!m_initialised) {
        m_error = kDloadNotInitialised;
        return false;
    }
    int idle = kIdle;
    // Test and change are one atomic step, so of two callers that arrive together only one gets
    // past here.
    if (!m_state.compare_exchange_strong(idle, kPreparing)) {
        m_error = kDloadRunning;
        return false;
    }
    m_force = force;
    m_error = 0;
    m_message.clear();
    // A cancel that came after the last run had finished belongs to that run.
    {
        std::lock_guard cancelLock(m_cancelMutex);
        m_cancel = 0;
        m_cancelRefusal.clear();
    }
    // A cancel that lands just before this reset loses its wake-up but not its flag, and
    // CancellablePause looks at the flag before it waits.
    m_cancelWake.Reset();
    bool result = true;
    for (;;) {
        if (m_error) m_state = kFailed;
        // Tested after the error, so a run with both ends as cancelled. Both tests override the
        // state NextState chose, which is how a step's outcome stops the next step.
        if (m_cancel) m_state = kCancelled;
        RunState();
        if (m_state == kFinished) break;
        if (m_state == kFailed) result = false;
        if (m_state == kFailed || m_state == kCancelled) break;
        m_state = NextState();
    }
    {
        std::lock_guard cancelLock(m_cancelMutex);
        m_cancelRefusal.clear();
    }
    std::lock_guard lock(m_runMutex);
    m_state = kIdle;
    m_runEnded.notify_all();
    return result;
}

void DloadTask::RunState() {
    switch (m_state) {
        case kPreparing:
            StepPrepare();
            break;
        case kBackingUp:
            StepBackup();
            break;
        case kTransferring:
            StepTransfer();
            break;
        case kResetting:
            StepReset();
            break;
        case kVerifying:
            StepVerify();
            break;
        case kRestoring:
            StepRestore();
            break;
        case kFailed:
            OnFailed();
            break;
        case kCancelled:
            OnCancelled();
            break;
        case kFinished:
            OnFinished();
            break;
        default:
            break;
    }
}

// The order is spelled out because the state numbers do not follow it: preparing is 2 but comes
// before backing up, which is 1. Restoring falls to the default and leads to finished.
int DloadTask::NextState() const {
    switch (m_state) {
        case kPreparing:
            return kBackingUp;
        case kBackingUp:
            return kTransferring;
        case kTransferring:
            return kResetting;
        case kResetting:
            return kVerifying;
        case kVerifying:
            return kRestoring;
        default:
            return kFinished;
    }
}

void DloadTask::Cancel() {
    std::lock_guard lock(m_cancelMutex);
    if (m_state != kIdle && !m_cancel && m_cancelRefusal.empty()) {
        m_cancel = 1;
        m_cancelWake.Set();
    }
}

std::string DloadTask::CancelRefusal() const {
    std::lock_guard lock(m_cancelMutex);
    return m_cancelRefusal;
}

// Under the mutex Cancel also takes, either the cancel or the refusal comes first, and the later
// one has no effect. The reason must not be empty, because Cancel reads an empty refusal as
// permission.
bool DloadTask::RefuseCancelFromHere(std::string reason) {
    std::lock_guard lock(m_cancelMutex);
    if (m_cancel) return false;
    m_cancelRefusal = std::move(reason);
    return true;
}

void DloadTask::RequestCancel() {
    m_cancel = 1;
    m_cancelWake.Set();
}

void DloadTask::Fail(uint32_t code, std::string message) {
    // Stored before the throw so that the closing notice can carry it. The code is thrown as a
    // plain uint32_t, so a handler for DloadError would not match.
    m_message = std::move(message);
    throw code;
}

void DloadTask::CancellablePause(uint32_t ms) {
    if (!CancelRequested()) m_cancelWake.WaitMs(ms);
}

void DloadTask::SendNotice(DloadEventKind kind, int* answer) {
    // Loaded once, so the null test and the call use the same pointer even if StopRunning clears
    // the member in between.
    IDloadListener* listener = m_listener.load();
    if (!listener) return;
    if (kind == kDloadState) m_notice.value = static_cast<uint32_t>(m_state.load());
    listener->OnDloadEvent(kind, m_notice, answer);
}

void DloadTask::OnFailed() {
    if (!m_error || !HasListener()) return;
    m_notice.value = m_error;
    m_notice.message = m_message;
    SendNotice(kDloadError);
    // The notice object is reused, so a message left in it would go out again with the next
    // notice.
    m_notice.message.clear();
}

void DloadTask::OnCancelled() {
    if (!HasListener()) return;
    m_notice.message = m_message;
    SendNotice(kDloadState);
    m_notice.message.clear();
    m_cancel = 0;
}

void DloadTask::OnFinished() {
    if (!HasListener()) return;
    // The full bar goes out first; the state notice then overwrites this value with the state
    // number.
    m_notice.value = 100;
    m_notice.SetSecondValue(100);
    SendNotice(kDloadProgress);
    SendNotice(kDloadState);
}

}  // namespace pst
