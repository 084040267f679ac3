#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "CoreCode/DloadTaskInterface.h"
#include "CoreCode/platform/Event.h"
#include "logging/TextIds.h"

namespace pst {

// Codes of the download task (the link's codes pass through unchanged).
enum DloadError : uint32_t {
    kDloadNoLink = text_id::ERR_NO_LINK,
    kDloadNotInitialised = text_id::ERR_DLOAD_NOT_READY,
    kDloadRunning = text_id::ERR_DLOAD_RUNNING,
    kDloadEventFailed = text_id::ERR_DLOAD_EVENT,
    kDloadNotNormalMode = text_id::ERR_NOT_NORMAL_MODE,
    kDloadVersionMismatch = text_id::ERR_VERSION_MISMATCH,
    kDloadConfigFailed = text_id::ERR_DLOAD_CONFIG,
    kDloadImageFile = text_id::ERR_IMAGE_FILE,
    kDloadImageCheck = text_id::ERR_IMAGE_CHECK,
    kDloadSameVersion = text_id::ASK_SAME_VERSION,  // the question, not an error
    kDloadNotForceMode = text_id::ERR_NOT_FORCE_MODE,
    kDloadCancelled = text_id::ERR_DLOAD_CANCELLED,
    kDloadRestoreRefused = text_id::ERR_RESTORE_REFUSED,
    kDloadBackupPending = text_id::ERR_BACKUP_PENDING,  // an earlier backup was never restored
    kDloadBackupNote = text_id::ERR_BACKUP_NOTE,  // the note of a new backup could not be written
    kDloadNoAnswer = text_id::ERR_NO_ANSWER,
    kDloadOutOfMemory = text_id::ERR_OUT_OF_MEMORY,
    kDloadFileOpen = 0xFFFFFFFF,
};

// The generic step machine of a download: the run loop and its state, the cancel flag, the
// error code and the notices to the listener. A derived task fills in the steps.
class DloadTask : public IDloadTask {
public:
    enum State : int {
        kIdle = 0,
        kBackingUp = 1,
        kPreparing = 2,
        kTransferring = 3,
        kResetting = 4,
        kVerifying = 5,
        kRestoring = 6,
        kFailed = 7,
        kCancelled = 8,
        kFinished = 9,
    };
    static constexpr uint32_t kDestroyWaitMs = 5000;

    DloadTask() = default;
    ~DloadTask() override;
    DloadTask(const DloadTask&) = delete;
    DloadTask& operator=(const DloadTask&) = delete;

    bool Init(HdlcLink* link, IDloadListener* listener) override;
    bool Run(bool force) override;
    void Cancel() override;
    std::string CancelRefusal() const override;
    uint32_t GetError() const override { return m_error; }
    std::string GetErrorMessage() const override { return m_message; }
    int GetState() const { return m_state; }

protected:
    virtual void StepPrepare() { SendNotice(kDloadState); }
    virtual void StepBackup() { SendNotice(kDloadState); }
    virtual void StepTransfer() {}
    virtual void StepReset() { SendNotice(kDloadState); }
    virtual void StepVerify() { SendNotice(kDloadState); }
    virtual void StepRestore() { SendNotice(kDloadState); }
    virtual void OnFailed();
    virtual void OnCancelled();
    virtual void OnFinished();

    // Sends the notice as it stands; a state notice carries the current state as its value.
    void SendNotice(DloadEventKind kind, int* answer = nullptr);
    bool HasListener() const { return m_listener.load() != nullptr; }
    bool CancelRequested() const { return m_cancel.load() != 0; }
    // Sets the flag from inside a step (the user declined to go on).
    void RequestCancel();
    // From here on the run must reach its end: a cancel is refused, with the reason. False,
    // and nothing changed, when a cancel came first.
    bool RefuseCancelFromHere(std::string reason);
    // Ends the step with the code and the words that explain it.
    [[noreturn]] void Fail(uint32_t code, std::string message);
    // Waits, ending early when a cancel arrives.
    void CancellablePause(uint32_t ms);
    // A derived task's destructor calls it first, so no step runs on a half-destroyed object.
    void StopRunning();

    std::atomic<uint32_t> m_error{0};
    HdlcLink* m_link = nullptr;
    std::string m_configPath;
    std::atomic<bool> m_initialised{false};
    bool m_force = false;
    DloadNotice m_notice;
    // The explanation of the run's end, carried by its error or cancel notice.
    std::string m_message;

private:
    void RunState();
    int NextState() const;

    std::atomic<IDloadListener*> m_listener{nullptr};
    std::atomic<int> m_state{kIdle};
    std::atomic<int> m_cancel{0};
    mutable std::mutex m_cancelMutex;  // the flag against the refusal
    std::string m_cancelRefusal;
    // The finished event: the run's end is announced under the lock, so a waiter that wakes
    // may free the task at once.
    std::mutex m_runMutex;
    std::condition_variable m_runEnded;
    Event m_cancelWake;
};

}  // namespace pst
