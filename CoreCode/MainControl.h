#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "CoreCode/CommandTables.h"
#include "CoreCode/DiagPackets.h"
#include "CoreCode/DloadTaskInterface.h"
#include "CoreCode/HOST_HDLC.h"
#include "CoreCode/HOST_PortChooser.h"
#include "CoreCode/TerminalStateMonitor.h"
#include "CoreCode/platform/Event.h"
#include "logging/TextIds.h"

namespace pst {

// Notification types sent to the application.
enum NotifyType : int {
    kNotifyPrintMessage = 5,
    kNotifyTerminalText = 6,
    kNotifyNoLink = 100,
    kNotifyLinkClosedByTerminal = 129,
    kNotifyStatus = 200,
    kNotifyDownload = 201,
};

// Last-error codes the main control object itself raises (the link's and the port's travel
// upward unchanged).
enum MainControlError : int {
    kErrorPortRead =
        text_id::ERR_PORT_READ,  // the port failed under an open link (the line hung up)
    kErrorNotOffline = text_id::ERR_NOT_OFFLINE,
    kErrorNvStatusBase = text_id::ERR_NV_BUSY - 1,           // + NV status 1..10
    kErrorNvStatusUnknown = text_id::ERR_NV_STATUS_UNKNOWN,  // an NV status above 10
    kErrorNotBack =
        text_id::ERR_NOT_BACK,  // a restarted terminal did not answer in its application again
};

// Causes that the DIAG and NV operations report; the message of code n is string 175 + n.
enum ResultCode : int {
    kResultSendFailed = 0,
    kResultNoReply = 1,
    kResultWrongSpc = 2,
    kResultNvFailed = 3,
    kResultNvReadOnly = 4,
    kResultNvEmpty = 5,
    kResultNvInvalid = 6,
    kResultNvFull = 7,
    kResultOutOfMemory = 8,
    kResultSpcLength = 9,
    kResultPrlNvError = 11,
    kResultPrlUnknownCommand = 12,
    kResultPrlParameter = 13,
    kResultPrlOrder = 14,
    kResultPrlTooLong = 15,
    kResultPrlBufferTooSmall = 16,
    kResultPrlSequence = 17,
    kResultPrlInvalid = 18,
    kResultNotSupported = 21,
    kResultNotInLegacyTable = 38,
    kResultNotInCurrentTable = 39,
    kResultLegacyTerminal = 40,
    kResultCurrentTerminal = 41,
};
inline constexpr uint32_t ResultMessageId(int result) {
    return 175u + static_cast<uint32_t>(result);
}

// The application's side: type, value and a text or record address (see NotifyType).
class IMainControlObserver {
public:
    virtual ~IMainControlObserver() = default;
    virtual int Notify(int type, intptr_t value, const void* text) = 0;
};

// Descriptor of one NV item for NV_Transfer.
struct NvTransferItem {
    uint8_t* value = nullptr;         // destination of a read, source of a write
    const uint8_t* prefix = nullptr;  // put at the start of the item data, before the value
    uint16_t item = 0;
    uint8_t valueLength = 0;
    uint8_t prefixLength = 0;
};

// The identity a status poll in state 1 reads (notification 200, value 1).
struct TerminalIdentity {
    uint32_t esn = 0;
    std::string softwareVersion;
    std::string hardwareVersion;
};

// The copy of a download notice that travels with notification 201.
struct DownloadEventRecord {
    uint32_t kind = 0;
    DloadNotice notice;
    int* answer = nullptr;  // a question's answer, set by the receiver before Notify returns
};

// Notification 201 carries the record's address in its value.
inline intptr_t DownloadEventValue(const DownloadEventRecord& record) {
    return reinterpret_cast<intptr_t>(&record);
}
inline const DownloadEventRecord* DownloadEventOf(intptr_t value) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the value is the address itself
    return reinterpret_cast<const DownloadEventRecord*>(value);
}

// Timings of the device core, the protocol's values by default; tests shorten them.
struct MainControlTiming {
    // Pauses.
    uint32_t cycleMs = 1000;
    uint32_t firstPollMs = 1000;  // poll period while the monitor's state is still 0
    uint32_t pollMs = 8000;
    uint32_t downloadStartMs = 500;
    uint32_t modeChangeFirstMs = 1500;
    uint32_t modeChangeSecondMs = 1000;
    uint32_t offlineRoundMs = 1000;
    uint32_t nvRetryMs = 300;
    uint32_t stateRoundMs = 1000;  // between two looks at a terminal that is not back yet
    // How long each request waits for its answer.
    uint32_t dldWaitMs = 5000;  // DLD_Wait: status, mode change
    uint32_t generationQueryMs = 5000;
    uint32_t headerQueryMs = 4000;
    uint32_t nvAccessMs = 4000;
    uint32_t nvTransferMs = 5000;
    uint32_t spcUnlockMs = 5000;
    uint32_t versionQueryMs = 4000;
    uint32_t prlFragmentMs = 5000;
    uint32_t modeQueryMs = 1000;
    uint32_t reconnectWaitMs = 4000;  // for the background thread to reopen the link
};

// The one object through which the tool reaches the terminal.
class MainControl : public LinkObserver, public IDloadListener {
public:
    MainControl();
    ~MainControl() override;
    MainControl(const MainControl&) = delete;
    MainControl& operator=(const MainControl&) = delete;

    bool Init();
    int Uninit();
    int SetObserver(IMainControlObserver* observer);
    void NotifyObserver(int type, intptr_t value, const void* text);
    int GetLastError() const { return m_lastError; }
    void Lock() { m_deviceLock.lock(); }
    void Unlock() { m_deviceLock.unlock(); }
    bool IsActive() const { return m_active; }

    HdlcLink& Link() { return m_link; }
    // Where the link's port comes from each time it opens.
    PortChooser& Port() { return m_port; }
    void SetTiming(const MainControlTiming& timing) { m_timing = timing; }
    const MainControlTiming& Timing() const { return m_timing; }

    // Request/response primitives.
    int SendCommand(const PacketHeader& header, const uint8_t* payload, int length,
                    SecretRanges secrets = {});
    int WaitCommandResponse(const PacketHeader& header, uint8_t* buffer, int capacity, int& length,
                            uint32_t timeoutMs);
    int DLD_Wait(uint8_t code);
    std::span<const uint8_t> Response() const {
        return {m_responseBuffer,
                static_cast<size_t>(std::min(m_responseLength, kResponseCapacity))};
    }
    int ResponseLength() const { return m_responseLength; }
    // Any thread: the running answer wait and every later one end at once (kLinkWaitStopped),
    // and so does each step that would wait again, until ResumeWaits. For a cancel by the user
    // while the terminal is silent; the one who stops them resumes them before the device lock
    // goes to anyone else.
    void StopWaits() { m_link.Queue().StopWaits(); }
    void ResumeWaits() { m_link.Queue().ResumeWaits(); }
    // Whether an answer wait ended so since StopWaits.
    bool StoppedAWait() const { return m_link.Queue().StoppedAWait(); }

    // The DIAG command set.
    bool QueryTerminalGeneration(int* result);
    bool QueryCommandHeader(int id, PacketHeader& header, int* result);
    bool ResolveCommand(int id, PacketHeader& header, int* result);
    bool DIAG_QueryStatus(uint8_t* status);
    // Sent twice; 0 when the terminal refused it both times (GetLastError says how), else 1.
    int DIAG_ModeChange(uint16_t mode);
    int DIAG_OffLine();
    // Why the last DIAG_OffLine failed, as its last round met it: 103 silence, the code of a
    // refused mode change or status request, 301 a status that did not show offline.
    int OfflineCause() const { return m_offlineCause; }
    // `sent`, when given, tells whether the SPC went out: a probe before it may get no answer.
    bool DIAG_UnlockSPC(const std::string& spc, int* result, bool* sent = nullptr);
    bool DIAG_QueryVersion(std::string& software, std::string& hardware, int* result);
    bool NV_ReadESN(uint32_t& esn, int* result);
    // The identity any CDMA terminal gives, for one without the maker's subsystem; false with
    // the cause in GetLastError (a refusal's code, 103, or 301 for an answer of another size).
    bool DIAG_QueryVersionInfo(diag::VersionInfo& info);
    bool DIAG_QueryESN(uint32_t& esn);
    // Writes the A-KEY item, then the two items it clears; `refusedItem` gets the number of the
    // item the terminal did not take, and `takenItems` those it took before it.
    bool NV_WriteAKey(uint64_t akey, int* result, uint16_t* refusedItem = nullptr,
                      std::vector<uint16_t>* takenItems = nullptr);
    bool NV_ClearMRU(int* result);
    bool PRL_Write(std::span<const uint8_t> data, uint32_t bitCount, int* result);
    bool PRL_Read(uint8_t* buffer, uint32_t capacity, uint32_t& byteCount, uint32_t& bitCount,
                  int* result);
    // Reads or writes one item; raises the link's code or 1049 + the NV status. A read returns
    // false, the value zeroed, for an item the terminal answers not active (it holds no value).
    bool NV_Transfer(const NvTransferItem& item, bool read);
    bool NV_AccessByIndex(int index, bool write, uint8_t* data, int& result,
                          SecretRanges secrets = {});

    // Waits for a terminal that restarts or is plugged in, looking at it once per stateRoundMs
    // at most, each look under the device lock; `stopped` ends a wait early.
    using StopCheck = std::function<bool()>;
    // Until the mode query says one of `wanted` or `withinMs` has passed; a refusal of the query
    // ends the wait at once. The state last seen (4 when none answered); GetLastError tells 0,
    // 103, or the refusal's code.
    int AwaitTerminalState(std::initializer_list<int> wanted, uint32_t withinMs,
                           const StopCheck& stopped = {});
    // Until the terminal answers its status in its application again; false when it did not
    // within the time (GetLastError: 103 silence, a refusal's code, or 1210 when stopped).
    bool WaitUntilBack(uint32_t withinMs, const StopCheck& stopped = {});

    // The background thread and the download hosting.
    bool RequestReconnect();
    int GetTerminalState() const { return m_monitor.GetState(); }
    bool RunDownloadTask(const std::string& configPath, bool force);
    // Waits until the download worker thread has ended; true when none runs or it ended in time.
    bool WaitDownloadEnd(uint32_t timeoutMs);
    IDloadTask* DownloadTask() { return m_downloadTask.get(); }

    void OnReceive(int kind, int length, uint8_t* data) override;
    void OnDloadEvent(uint32_t kind, const DloadNotice& notice, int* answer) override;

private:
    static constexpr int kResponseCapacity = 500;

    bool OpenStep();
    void BackgroundLoop();
    void StatusPoll();
    void PauseStatusPoll();
    void ResumeStatusPoll();
    void DownloadWorker();
    void JoinDownloadWorker();
    bool NvAccessAttempt(int index, bool write, uint8_t* data, int& result, SecretRanges secrets);
    bool PRL_WriteFragment(const uint8_t* fragment, int* result);
    bool PRL_ReadFragment(uint8_t* buffer, uint8_t sequence, uint32_t& bitCount, bool& more,
                          int* result);
    bool SendFixed(std::span<const uint8_t> request);
    [[noreturn]] void Raise(int code);
    void ProcessDIAGPrintMsg(const uint8_t* data, int length);
    void ProcessBootPrintMsg(const uint8_t* data, int length);

    // Who guards what. Two locks: the device lock (m_deviceLock, recursive; MainControlLock holds
    // it) serialises every exchange with the terminal: a user action on its own thread and the
    // background thread's cycle; and m_pollExchange, held by a status poll while it talks, on
    // which a download parks the poll (m_pause, m_resumeCondition) with the device lock held, so
    // that user actions wait for the download's end. The atomics are read and written from any
    // thread.
    std::atomic<int> m_pause{0};
    std::atomic<int> m_active{0};
    PortChooser m_port;  // configured before Init, then used under the device lock
    HdlcLink m_link;  // thread-safe itself (HOST_HDLC.h); opened and closed under the device lock
    std::atomic<int> m_lastError{0};
    std::atomic<int> m_offlineCause{0};
    std::mutex m_observerMutex;
    IMainControlObserver* m_observer = nullptr;  // m_observerMutex
    std::atomic<int> m_stopRequest{0};
    std::condition_variable m_resumeCondition;  // wakes a parked status poll
    Event m_threadEnded;
    Event m_linkReopened;
    Event m_wakeBackground;  // ends the cycle's sleep early on a stop request
    std::atomic<int> m_reconnectRequest{0};
    std::thread m_backgroundThread;  // started by Init, joined by Uninit
    // The device lock: the last response and its length.
    uint8_t m_responseBuffer[kResponseCapacity] = {};
    int m_responseLength = 0;
    std::recursive_mutex m_deviceLock;
    std::mutex m_pollExchange;       // held by a status poll while it talks to the terminal
    TerminalStateMonitor m_monitor;  // the device lock, its state also atomic
    // m_downloadMutex: the download task's hosting, its run's settings and its worker thread;
    // the task itself runs on the worker and owns the link meanwhile.
    std::unique_ptr<IDloadTask> m_downloadTask;
    std::string m_taskPath;
    bool m_taskForce = false;
    std::thread m_downloadThread;
    std::mutex m_downloadMutex;
    Event m_downloadEnded;
    std::atomic<bool> m_downloadRunning{false};
    MainControlTiming m_timing;  // set before Init, then read only

    // The records notifications point to: the poll's under the device lock, the download's on
    // the worker thread; a receiver copies them before its Notify returns (Notification.h).
    TerminalIdentity m_identity;
    int m_lastReportedMonitorError = 0;
    int m_reportedCode = 0;
    DownloadEventRecord m_eventRecord;
};

MainControl* GetMainControl();

// Holds the device lock for a scope.
class MainControlLock {
public:
    explicit MainControlLock(MainControl& control) : m_control(control) { m_control.Lock(); }
    ~MainControlLock() { m_control.Unlock(); }
    MainControlLock(const MainControlLock&) = delete;
    MainControlLock& operator=(const MainControlLock&) = delete;

private:
    MainControl& m_control;
};

}  // namespace pst
