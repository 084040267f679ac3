/*
 * Keeps the link to the terminal open, polls the terminal's state and hosts downloads over the
 * same link. Init opens the link and starts a background thread that polls in cycles and reopens a
 * lost link. Requests pass through SendCommand and WaitCommandResponse, and their callers hold the
 * recursive device lock. A download runs on its own worker thread, which parks the poll while it
 * uses the link. Received frames, poll results and download events leave through NotifyObserver.
 * Uninit ends the background thread before it closes the link, and the destructor joins the worker
 * before it frees the task.
 */
#include "CoreCode/MainControl.h"

#include "CoreCode/ByteOrder.h"
#include "CoreCode/DiagPackets.h"
#include "CoreCode/PrintMessage.h"
#include "CoreCode/platform/Tick.h"
#include "logging/ErrorLog.h"
#include "logging/LogContext.h"

namespace pst {
namespace {

std::atomic<MainControl*> g_mainControl{nullptr};

constexpr int kStopRequest = 4;
constexpr uint32_t kLinkBaudRate = 115200;
// Two leading bytes, kTerminalTextMax = 50 characters and a terminator: 2 + 50 + 1 = 53.
constexpr size_t kTerminalTextFrameSize = 53;
constexpr size_t kTerminalTextMax = 50;
constexpr uint8_t kSubsystemCommand = 0x4B;

// Marks the value bytes of NV replies for secret items, in the plain form [cmd item data ...]
// and behind a resolved four-byte header [header item data ...]. An error response repeats the
// refused request, with any SPC, A-KEY or password in it: only its code and the request's
// command (or subsystem header) stay readable.
void FindReceivedSecrets(std::span<const uint8_t> packet, std::vector<SecretRange>& secrets) {
    if (packet.size() >= 2 && IsErrorResponseCode(packet[0])) {
        const size_t readable = packet[1] == kSubsystemCommand ? 5 : 2;
        // With 10 bytes received, a subsystem request gives the range {5, 5} and another request
        // {2, 8}. The size test also keeps the subtraction from wrapping on a short packet.
        if (packet.size() > readable) secrets.push_back({readable, packet.size() - readable});
        return;
    }
    const auto isNv = [](uint8_t code) {
        return code == diag::kNvReadCode || code == diag::kNvWriteCode;
    };
    if (packet.size() >= 3 && isNv(packet[0]) && IsSecretNvItem(GetLe16(packet, 1))) {
        secrets.push_back({3, diag::kNvDataSize});
    } else if (packet.size() >= 6 && !isNv(packet[0]) && IsSecretNvItem(GetLe16(packet, 4))) {
        secrets.push_back({6, diag::kNvDataSize});
    }
}

}  // namespace

MainControl* GetMainControl() { return g_mainControl.load(); }

MainControl::MainControl() {
    m_link.SetReceiveSecretFinder(FindReceivedSecrets);
    MainControl* none = nullptr;
    // Only the first living instance registers itself; a later one leaves the pointer as it is.
    // The expected value has to be a variable because a failed exchange writes to it.
    g_mainControl.compare_exchange_strong(none, this);
}

MainControl::~MainControl() {
    Uninit();
    MainControl* self = this;
    // Clears the pointer only if it still names this object, so destroying a second instance does
    // not unregister the first.
    g_mainControl.compare_exchange_strong(self, nullptr);
    // The download worker uses the task and the link; both outlive it.
    JoinDownloadWorker();
    m_downloadTask.reset();
}

bool MainControl::Init() {
    MainControlLock lock(*this);
    if (m_active) return true;
    // Set before the open: a close message that OnReceive handles while OpenStep is still running
    // clears it again, and nothing here overwrites that.
    m_active = 1;
    const bool opened = OpenStep();
    if (!opened) m_active = 0;
    // The thread starts even when the open failed, because its cycles retry it. Its first cycle
    // waits for the device lock held here, so m_backgroundThread is assigned by the time that
    // cycle calls Init itself, and no second thread is started.
    if (!m_backgroundThread.joinable()) {
        m_stopRequest = 0;
        m_threadEnded.Reset();
        // The terminal's log context goes with the work done for it.
        m_backgroundThread = std::thread([this, context = LogContext::Current()] {
            const LogContext::Scope scope(context);
            BackgroundLoop();
        });
    }
    return opened;
}

// Creates the task once and opens a port only if the link is closed, then attaches the monitor,
// the observer and the task to the link again on every call. A failed open leaves the port's code
// in m_lastError and the rest untouched.
bool MainControl::OpenStep() {
    if (!m_downloadTask)
        m_downloadTask = DloadTaskFactory::Instance().Create(DloadTaskFactory::kFwtModel);
    if (!m_link.IsOpen()) {
        int error = 0;
        auto port = m_port.Open(kLinkBaudRate, error);
        if (!port) {
            m_lastError = error;
            return false;
        }
        m_link.Open(std::move(port));
    }
    // A reopened link may reach another terminal: its state counts as new, so the first poll
    // reports it and reads the identity again.
    m_monitor.Attach(&m_link);
    m_monitor.SetAnswerWait(m_timing.modeQueryMs);
    m_monitor.SetState(TerminalStateMonitor::kUnknown);
    m_link.SetObserver(this);
    if (m_downloadTask) m_downloadTask->Init(&m_link, this);
    return true;
}

int MainControl::Uninit() {
    if (m_backgroundThread.joinable()) {
        // A poll parked behind a download holds the device lock until the download ends.
        if (m_downloadRunning && m_downloadTask) m_downloadTask->Cancel();
        {
            // Waits for the running cycle to finish. The lock is released again before the wait
            // below, since the loop may already have passed its stop test and need the lock for
            // one more cycle.
            MainControlLock lock(*this);
            m_stopRequest = kStopRequest;
        }
        m_wakeBackground.Set();
        m_threadEnded.Wait();
        m_backgroundThread.join();
    }
    MainControlLock lock(*this);
    if (m_downloadTask) m_downloadTask->Cancel();
    if (m_active) {
        m_active = 0;
        m_link.Close();
    }
    // Also reached when m_active was already 0, as after a close message, where the link itself
    // may still be open.
    m_link.Close();
    m_lastError = 0;
    {
        std::lock_guard observerLock(m_observerMutex);
        // Cleared late, so that events raised during the shutdown still reach the observer.
        m_observer = nullptr;
    }
    m_active = 0;
    return 1;
}

int MainControl::SetObserver(IMainControlObserver* observer) {
    std::lock_guard lock(m_observerMutex);
    m_observer = observer;
    return 1;
}

void MainControl::NotifyObserver(int type, intptr_t value, const void* text) {
    IMainControlObserver* observer = nullptr;
    {
        // The pointer is copied so that the observer runs without this mutex and may call
        // SetObserver from inside Notify. It follows that replacing an observer does not wait for
        // a Notify already under way, so the old one must outlive that call.
        std::lock_guard lock(m_observerMutex);
        observer = m_observer;
    }
    if (!observer) return;
    // An exception from the observer ends here; otherwise it would unwind into the background,
    // download or receive thread.
    try {
        observer->Notify(type, value, text);
    } catch (...) {
        PST_ERROR_LOG_CAUGHT("notification " + std::to_string(type) + " failed in its observer");
    }
}

// ---- primitives ----

int MainControl::SendCommand(const PacketHeader& header, const uint8_t* payload, int length,
                             SecretRanges secrets) {
    if (m_link.SendPacket(header, payload, length, secrets)) return 1;
    // The link's code is copied on failure only; a success leaves the earlier m_lastError
    // standing, so it says something only after a 0.
    m_lastError = m_link.GetLastError();
    return 0;
}

int MainControl::WaitCommandResponse(const PacketHeader& header, uint8_t* buffer, int capacity,
                                     int& length, uint32_t timeoutMs) {
    if (m_link.ReceivePacket(header, buffer, capacity, length, timeoutMs)) return 1;
    m_lastError = m_link.GetLastError();
    return 0;
}

int MainControl::DLD_Wait(uint8_t code) {
    // The answer lands in the one shared response buffer, so the caller keeps the device lock
    // until it has finished with Response().
    return WaitCommandResponse(PacketHeader::Command(code), m_responseBuffer, kResponseCapacity,
                               m_responseLength, m_timing.dldWaitMs);
}

bool MainControl::SendFixed(std::span<const uint8_t> request) {
    if (m_link.Send(0, request.data(), static_cast<int>(request.size()))) return true;
    m_lastError = m_link.GetLastError();
    return false;
}

void MainControl::Raise(int code) {
    m_lastError = code;
    // The thrown type is uint32_t, not a std::exception, so a handler must catch that type or
    // everything. The code is stored first, which lets a catch-all handler read it through
    // GetLastError.
    throw static_cast<uint32_t>(code);
}

// ---- receive dispatcher ----

void MainControl::OnReceive(int, int length, uint8_t* data) {
    if (length <= 0 || !data) return;
    switch (data[0]) {
        case 0x1F:
            ProcessDIAGPrintMsg(data, length);
            break;
        case 0x7A:
            if (static_cast<size_t>(length) >= kTerminalTextFrameSize && length > 1 &&
                data[1] == 0) {
                // Index 52 becomes the terminator in the caller's buffer; the text lies in bytes 2
                // to 51, just the 50 that strnlen may look at.
                data[kTerminalTextFrameSize - 1] = 0;
                const char* text = reinterpret_cast<const char*>(data + 2);
                const std::string copy(text, strnlen(text, kTerminalTextMax));
                NotifyObserver(kNotifyTerminalText, 0, copy.c_str());
            }
            break;
        case 0x80:
            // The receive thread cannot close its own link: the background thread closes and
            // reopens it in its next cycle.
            m_active = 0;
            // Both flags are set before the wake-up, so the woken cycle finds the request.
            m_reconnectRequest = 1;
            m_wakeBackground.Set();
            NotifyObserver(kNotifyLinkClosedByTerminal, 0, nullptr);
            break;
        case 0xFE:
            // The frame is offered to both renderers; one that returns an empty text sends no
            // notification.
            ProcessBootPrintMsg(data, length);
            ProcessDIAGPrintMsg(data, length);
            break;
        default:
            break;
    }
}

void MainControl::ProcessDIAGPrintMsg(const uint8_t* data, int length) {
    const std::string text = RenderDiagPrintMessage({data, static_cast<size_t>(length)});
    // The text lives only as long as this call, so the receiver has to copy it within Notify.
    if (!text.empty()) NotifyObserver(kNotifyPrintMessage, 0, text.c_str());
}

void MainControl::ProcessBootPrintMsg(const uint8_t* data, int length) {
    const std::string text = RenderBootPrintMessage({data, static_cast<size_t>(length)});
    if (!text.empty()) NotifyObserver(kNotifyPrintMessage, 0, text.c_str());
}

// ---- background thread and status poll ----

void MainControl::BackgroundLoop() {
    bool firstPollDone = false;
    bool timing = false;
    uint64_t timingStart = 0;
    while (m_stopRequest != kStopRequest) {
        const uint64_t cycleStart = TickCount64();
        {
            MainControlLock lock(*this);
            try {
                // Handled under the device lock, so no exchange that holds the lock loses its link
                // midway. m_active must be 0 before Init below, which otherwise returns at once;
                // the request stays set until a reopening succeeds.
                if (m_reconnectRequest) {
                    m_link.Close();
                    m_active = 0;
                }
                // During a download the task owns the link and reports a lost line itself.
                if (m_active && !m_downloadRunning && m_link.PortFailed()) {
                    // The line is gone: report it once, then try to reopen every cycle.
                    m_monitor.SetState(TerminalStateMonitor::kNoAnswer);
                    m_active = 0;
                    m_link.Close();
                    m_reportedCode = kErrorPortRead;
                    NotifyObserver(kNotifyStatus, TerminalStateMonitor::kNoAnswer, &m_reportedCode);
                }
                if (!m_active) {
                    if (Init()) {
                        m_reconnectRequest = 0;
                        m_linkReopened.Set();
                    }
                    NotifyObserver(kNotifyNoLink, 0, nullptr);
                }
                if (m_active && m_stopRequest != kStopRequest) {
                    if (!firstPollDone) {
                        StatusPoll();
                        // Set after the poll, so a first poll that throws is repeated in the next
                        // cycle. Later reopenings wait for the timer instead.
                        firstPollDone = true;
                    }
                    if (!timing) {
                        timingStart = TickCount64();
                        timing = true;
                    }
                    // The timer starts in the cycle after a poll, so time spent in the poll, even
                    // parked behind a download, does not count. With 1000 ms cycles and an 8000 ms
                    // period, a poll at 0 s restarts the timer at about 1 s, and the next poll
                    // comes at about 9 or 10 s. Waking the thread early does not shorten the
                    // period.
                    const uint64_t sinceStart = TickCount64() - timingStart;
                    const uint32_t period = m_monitor.GetState() == TerminalStateMonitor::kUnknown
                                                ? m_timing.firstPollMs
                                                : m_timing.pollMs;
                    if (sinceStart > period) {
                        StatusPoll();
                        timing = false;
                    }
                }
            } catch (...) {
                // The cycle goes on: the next one tries again.
                PST_ERROR_LOG_CAUGHT("the background cycle failed");
            }
        }
        uint64_t elapsed = TickCount64() - cycleStart;
        // The sleep fills the cycle up: 300 ms of work leaves 700 of 1000 ms, and 1500 ms leaves
        // none. A cycle longer than 0xFFFFFF ms, over four and a half hours, counts as 0 and is
        // followed by a full sleep.
        if (elapsed > 0xFFFFFF) elapsed = 0;
        if (elapsed < m_timing.cycleMs && m_stopRequest != kStopRequest)
            m_wakeBackground.WaitMs(static_cast<uint32_t>(m_timing.cycleMs - elapsed));
    }
    m_threadEnded.Set();
}

void MainControl::StatusPoll() {
    // A unique_lock, because the wait gives this mutex back while parked and ResumeStatusPoll
    // needs it to clear m_pause. Once past the wait, the poll holds it to the end, notifications
    // included, so an observer must not block there on a thread that needs the device lock.
    std::unique_lock exchange(m_pollExchange);
    // Parked while a download uses the link; the device lock stays held meanwhile.
    m_resumeCondition.wait(exchange, [this] { return m_pause == 0; });

    const int state = m_monitor.Check();
    switch (state) {
        case TerminalStateMonitor::kApplication: {
            int result = 0;
            // The version is asked only after the ESN was read, and the identity is reported only
            // when both succeed. Otherwise the link is closed with m_active at 0, which makes the
            // next cycle reopen it and start from kUnknown.
            if (NV_ReadESN(m_identity.esn, &result) &&
                DIAG_QueryVersion(m_identity.softwareVersion, m_identity.hardwareVersion,
                                  &result)) {
                NotifyObserver(kNotifyStatus, state, &m_identity);
            } else {
                m_monitor.SetState(TerminalStateMonitor::kNoAnswer);
                m_active = 0;
                m_link.Close();
                m_reportedCode = m_lastError;
                NotifyObserver(kNotifyStatus, TerminalStateMonitor::kNoAnswer, &m_reportedCode);
            }
            break;
        }
        case TerminalStateMonitor::kNoAnswer:
            // A refused mode query is the terminal's answer: its code says more than the port's.
            m_reportedCode =
                m_monitor.Refused() ? m_monitor.QueryError() : m_monitor.GetLastError();
            NotifyObserver(kNotifyStatus, state, &m_reportedCode);
            break;
        case TerminalStateMonitor::kUnchanged:
            // Reports a change of the error code alone: 103 after 0 is sent once, a second 103 is
            // silent, and a return to 0 is sent again.
            if (m_monitor.GetLastError() != m_lastReportedMonitorError) {
                m_lastReportedMonitorError = m_monitor.GetLastError();
                NotifyObserver(kNotifyStatus, state, &m_lastReportedMonitorError);
            }
            break;
        default:
            NotifyObserver(kNotifyStatus, state, nullptr);
            break;
    }
}

// The caller must not hold the device lock, since the background thread needs it to reopen the
// link. After a time-out the request remains set and later cycles go on trying.
bool MainControl::RequestReconnect() {
    // Only a reopening after this request counts.
    m_linkReopened.Reset();
    m_reconnectRequest = 1;
    m_wakeBackground.Set();
    return m_linkReopened.WaitMs(m_timing.reconnectWaitMs);
}

// ---- download hosting ----

void MainControl::PauseStatusPoll() {
    // Taking the exchange lock waits for a poll that is talking to the terminal right now.
    std::lock_guard exchange(m_pollExchange);
    m_pause = 1;
}

void MainControl::ResumeStatusPoll() {
    {
        // The flag changes under the mutex, so a poll between testing m_pause and falling asleep
        // cannot miss the wake-up.
        std::lock_guard exchange(m_pollExchange);
        m_pause = 0;
    }
    m_resumeCondition.notify_all();
}

// True means that the worker was started, not that the download succeeded; the outcome arrives as
// notifications.
bool MainControl::RunDownloadTask(const std::string& configPath, bool force) {
    if (!m_active) return false;
    std::lock_guard lock(m_downloadMutex);
    if (m_downloadRunning) return false;
    // A finished worker stays joinable, and assigning a new thread to a joinable std::thread would
    // terminate the program. The wait is short, as m_downloadRunning is cleared at the worker's
    // end.
    if (m_downloadThread.joinable()) m_downloadThread.join();
    m_taskPath = configPath;
    m_taskForce = force;
    m_downloadEnded.Reset();
    // Set before the thread exists, so WaitDownloadEnd cannot take a worker that has not run yet
    // for one that has ended.
    m_downloadRunning = true;
    try {
        m_downloadThread = std::thread([this, context = LogContext::Current()] {
            const LogContext::Scope scope(context);
            DownloadWorker();
        });
    } catch (...) {
        PST_ERROR_LOG_CAUGHT("the download thread did not start");
        m_downloadRunning = false;
        return false;
    }
    return true;
}

void MainControl::DownloadWorker() {
    if (m_downloadTask) {
        if (!m_downloadTask->LoadConfig(m_taskPath, m_taskForce)) {
            m_lastError = static_cast<int>(m_downloadTask->GetError());
            // The record is a local one that is valid until Notify returns. m_downloadRunning is
            // still true meanwhile, so an observer that calls RunDownloadTask from here gets
            // false.
            DownloadEventRecord failure;
            failure.kind = kDloadError;
            failure.notice.value = m_downloadTask->GetError();
            failure.notice.message = m_downloadTask->GetErrorMessage();
            NotifyObserver(kNotifyDownload, DownloadEventValue(failure), nullptr);
        } else {
            // Returns only when no poll is talking to the terminal; from then on the link belongs
            // to the task.
            PauseStatusPoll();
            SleepMs(m_timing.downloadStartMs);
            m_downloadTask->Run(m_taskForce);
            // Whatever the end, the terminal may run other software or another mode now: the
            // next poll reports its state afresh and reads its identity again.
            m_monitor.SetState(TerminalStateMonitor::kUnknown);
            ResumeStatusPoll();
            m_wakeBackground.Set();
        }
    }
    // Cleared before the event is set, so a waiter woken by it can start the next download at
    // once.
    m_downloadRunning = false;
    m_downloadEnded.Set();
}

bool MainControl::WaitDownloadEnd(uint32_t timeoutMs) {
    if (!m_downloadRunning) return true;
    // The flag is looked at again because a thread that failed to start clears it without setting
    // the event.
    return m_downloadEnded.WaitMs(timeoutMs) || !m_downloadRunning;
}

// Blocks until the download is over, so cancel it first, as Uninit does, and never call this from
// the worker itself.
void MainControl::JoinDownloadWorker() {
    std::lock_guard lock(m_downloadMutex);
    if (m_downloadThread.joinable()) m_downloadThread.join();
}

void MainControl::OnDloadEvent(uint32_t kind, const DloadNotice& notice, int* answer) {
    // One record serves every event and is overwritten by the next. With no observer set, nothing
    // is written through `answer`, and the task keeps the value it put there.
    m_eventRecord.kind = kind;
    m_eventRecord.notice = notice;
    m_eventRecord.answer = answer;
    NotifyObserver(kNotifyDownload, DownloadEventValue(m_eventRecord), nullptr);
}

}  // namespace pst
