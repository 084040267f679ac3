/*
 * Carries one command-line run from start to exit code: it starts the tool environment, picks a
 * port, opens the link, waits for the terminal's answer and shuts everything down again. Both ways
 * of connecting first settle a terminal named by ESN into a port override, then retry the open
 * until a shared deadline. The waiting methods read the control object's last error to tell
 * silence, refusal and Ctrl-C apart. Failures are printed through Output::Error, whose result goes
 * back to the caller as the exit code, so 0 means carry on. The run log sits beside this and gains
 * the ESN when a notification or a direct read supplies it.
 */
#include "cli/CliSession.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "CoreCode/ErrorText.h"
#include "CoreCode/HOST_CardPort.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/PortProbe.h"
#include "download/DloadConfig.h"
#include "download/DloadNoticeTexts.h"
#include "download/DloadTask.h"
#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/ToolConfig.h"
#include "logging/ToolEnvironment.h"

namespace pst::cli {

using namespace std::chrono_literals;

namespace {

constexpr int64_t kLogNormalStarted = text_id::DLOAD_NORMAL_STARTED;
constexpr int64_t kLogForcedStarted = text_id::DLOAD_FORCE_STARTED;

// The port a run uses: the --port device, else what [PORTSET] selects.
std::string PortOf(const CommonOptions& options, const std::string& configPath) {
    // Runs before any port is probed, so with an ESN only a description can be given here;
    // SelectPortByEsn logs the device once it is found.
    if (!options.port.empty()) return options.port;
    if (!options.esn.empty()) return "the one of the terminal with ESN " + options.esn;
    const PortSettings settings = ReadPortSettings(configPath);
    if (settings.IsDataCard()) return "the data card";
    return settings.SerialDevice().value_or("no valid serial port");
}

}  // namespace

CliRunLog::CliRunLog(const std::string& command, const std::string& port)
    : m_tag("mv215pst-cli[" + std::to_string(::getpid()) + "] "), m_port(port) {
    Logger& log = Logger::Instance();
    // Set before the first line is logged, so that this line carries the process id too.
    log.SetLinePrefix(m_tag);
    log.LogText("mv215pst-cli " + (command.empty() ? std::string("run") : command) +
                " started on port " + port);
}

void CliRunLog::NoteEsn(uint32_t esn) {
    // Held until the prefix is changed, so that two threads arriving with an ESN cannot both log
    // it.
    std::lock_guard lock(m_mutex);
    if (m_esnKnown) return;
    m_esnKnown = true;
    const std::string esnText = SafeFormat("%08x", {esn});
    Logger& log = Logger::Instance();
    // Logged before the prefix changes, otherwise this line would show the ESN twice.
    log.LogText("terminal ESN " + esnText + " on port " + m_port);
    // The tag ends in a space, which is cut off and added again after the ESN: "mv215pst-cli[42] "
    // becomes "mv215pst-cli[42] ESN 5a000100 ".
    log.SetLinePrefix(m_tag.substr(0, m_tag.size() - 1) + " ESN " + esnText + " ");
}

void CliRunLog::DownloadStarted(bool force) {
    Logger::Instance().LogCode(force ? kLogForcedStarted : kLogNormalStarted);
}

// Only errors and the two final states reach the log; other records fall through both branches
// unlogged.
void CliRunLog::DownloadNotice(const DownloadEventRecord& record) {
    Logger& log = Logger::Instance();
    const DloadNotice& notice = record.notice;
    // 1206 names the image; the failure that follows it carries the same words.
    if (record.kind == kDloadError && notice.value != kDloadImageFile) {
        // Not every notice has a download text of its own; an empty one falls back to the general
        // error text.
        const std::string text = DloadErrorMessage(notice);
        log.LogText((text.empty() ? ErrorText(notice.value) : text) + " (code " +
                    std::to_string(notice.value) + ")");
    } else if (record.kind == kDloadState &&
               (notice.value == DloadTask::kFinished || notice.value == DloadTask::kCancelled)) {
        log.LogCode(notice.value == DloadTask::kFinished ? text_id::DLOAD_FINISHED
                                                         : text_id::DLOAD_CANCELLED);
        if (!notice.message.empty()) log.LogText(notice.message);
    }
}

// Members are initialised in the order the class declares them, so m_configPath has to stay
// declared ahead of m_log: PortOf reads it while m_log is being built.
CliSession::CliSession(const CommonOptions& options)
    : m_configPath(StartToolEnvironment(options.home)),
      m_timeoutSeconds(options.timeoutSeconds),
      m_esn(options.esn),
      m_log(options.command, PortOf(options, m_configPath)) {
    if (!Logger::Instance().IsEnabled())
        Output::Warning("nothing is logged in this run: " + Logger::Instance().Problem());
    m_notifications.SetWatcher([this](const Notification& n) {
        if (n.identity) m_log.NoteEsn(n.identity->esn);
    });
    m_control.Port().SetConfigPath(m_configPath);
    if (!options.port.empty()) m_control.Port().SetOverride(options.port);
}

CliSession::~CliSession() {
    // Member destructors run only after this body, so without this call the control object would
    // still be up when the environment is stopped.
    m_control.Uninit();
    StopToolEnvironment();
}

bool CliSession::AwaitPort(int code, std::chrono::steady_clock::time_point deadline) {
    constexpr auto kPortPoll = 200ms;
    const std::string device = m_control.Port().TriedDevicePath();
    const bool absent =
        code == kCardPortNotFound || code == kCardPortVanished || code == kPortMissing;
    // Gives up when a whole pause no longer fits: with 150 ms left it returns false at once. A
    // timeout of 0 therefore means a single attempt to open the port.
    if (!absent || Interrupted() || std::chrono::steady_clock::now() + kPortPoll > deadline)
        return false;
    if (!m_portAwaited) Output::Note("waiting for the port " + device + " to appear");
    m_portAwaited = true;
    std::this_thread::sleep_for(kPortPoll);
    return true;
}

int CliSession::SelectPortByEsn() {
    if (m_esn.empty()) return kExitOk;
    // Taking the ESN out of the member makes a later call return at once, so the ports are probed
    // no more than once in a session.
    const std::string wanted = std::exchange(m_esn, {});
    const auto probes = ProbePorts(PresentSerialPorts(), m_configPath,
                                   std::chrono::seconds(std::max(m_timeoutSeconds, 0)));
    std::vector<std::string> matches;
    // The comparison is between texts, so the wanted ESN must already be in lower case with its
    // leading zeros: 0x5A00 matches only "00005a00".
    for (const PortProbe& probe : probes)
        if (probe.esn && SafeFormat("%08x", {*probe.esn}) == wanted)
            matches.push_back(probe.device);
    // Tested before the matches are counted, because an interrupted probe may not have heard every
    // terminal and its result proves nothing.
    if (Interrupted()) return Output::Error(kExitCancelled, kDloadCancelled, "stopped by Ctrl-C");
    if (matches.empty())
        return Output::Error(kExitNoAnswer, 0,
                             "no terminal with ESN " + wanted +
                                 " answers on the ports present: " + ProbesText(probes) + ".");
    // Two terminals with the same ESN cannot be told apart here, so the choice goes back to the
    // user instead of falling on the first.
    if (matches.size() > 1) {
        std::string ports;
        for (const std::string& port : matches) ports += (ports.empty() ? "" : ", ") + port;
        return Output::Error(kExitFailed, 0,
                             "more than one terminal answers with ESN " + wanted + ": " + ports +
                                 ". Name the port with --port.");
    }
    Logger::Instance().LogText("the terminal with ESN " + wanted + " is on port " +
                               matches.front());
    m_control.Port().SetOverride(matches.front());
    return kExitOk;
}

int CliSession::Connect() {
    if (int rc = SelectPortByEsn()) return rc;
    // Taken after the probing, so the time spent there does not shorten the wait for the port:
    // with --timeout 15 the open still has its full 15 seconds.
    const auto deadline = PortDeadline();
    // Before Init, whose background thread may report the first poll at once.
    m_control.SetObserver(&m_notifications);
    while (!m_control.Init())
        if (!AwaitPort(m_control.GetLastError(), deadline))
            return ReportPortFailure(m_control.GetLastError());
    return kExitOk;
}

int CliSession::ConnectLinkOnly() {
    if (int rc = SelectPortByEsn()) return rc;
    constexpr uint32_t kLinkBaudRate = 115200;
    const auto deadline = PortDeadline();
    for (;;) {
        int error = 0;
        auto port = m_control.Port().Open(kLinkBaudRate, error);
        if (port && m_control.Link().Open(std::move(port))) return kExitOk;
        if (port) return ReportPortFailure(m_control.Link().GetLastError());
        if (!AwaitPort(error, deadline)) return ReportPortFailure(error);
    }
}

std::chrono::steady_clock::time_point CliSession::PortDeadline() const {
    // A negative timeout counts as 0 and gives a deadline of now. The steady clock keeps a change
    // of the system time from moving it.
    return std::chrono::steady_clock::now() + std::chrono::seconds(std::max(m_timeoutSeconds, 0));
}

int CliSession::ReportPortFailure(int code) {
    const std::string device = m_control.Port().TriedDevicePath();
    return Output::Error(kExitPortFailed, code,
                         "the port " + (device.empty() ? "" : device + " ") +
                             "cannot be opened: " + PortOpenFailureText(code, device));
}

void CliSession::LogEsn() {
    uint32_t esn = 0;
    int result = 0;
    // A failed read is passed over silently: the log then just lacks the ESN.
    if (m_control.NV_ReadESN(esn, &result)) m_log.NoteEsn(esn);
}

bool CliSession::WaitForStatus(std::chrono::seconds timeout) {
    return m_notifications.NextWhere([](const Notification& n) { return n.IsStatus(); }, timeout)
        .has_value();
}

// Turns a refusal, which the other overload returns as a success, into a printed error.
int CliSession::AwaitTerminal(int& state) {
    int refusal = 0;
    if (int rc = AwaitTerminal(state, refusal)) return rc;
    if (refusal) return Output::Error(kExitRefused, refusal, ModeQueryRefusedText(refusal));
    return kExitOk;
}

int CliSession::AwaitTerminal(int& state, int& refusal) {
    // The clamp has to come before the cast, since a negative number of seconds would turn into a
    // huge unsigned wait.
    const auto withinMs = static_cast<uint32_t>(std::max(m_timeoutSeconds, 0)) * 1000u;
    state = m_control.AwaitTerminalState(
        {TerminalStateMonitor::kApplication, TerminalStateMonitor::kBootLoader,
         TerminalStateMonitor::kForcedDownload},
        withinMs, Interrupted);
    refusal = 0;
    // On a refusal the return value is 0 while state stays kNoAnswer, so callers must look at
    // refusal before they use state.
    if (state != TerminalStateMonitor::kNoAnswer) return kExitOk;
    const int code = m_control.GetLastError();
    if (IsRefusal(code)) {
        refusal = code;
        return kExitOk;
    }
    if (code == kDloadCancelled) return Output::Error(kExitCancelled, code, "stopped by Ctrl-C");
    // Whatever else the last error was, it is reported as a link timeout.
    return Output::Error(kExitNoAnswer, kLinkTimeout,
                         "the terminal does not answer: no answer within " +
                             std::to_string(m_timeoutSeconds) +
                             " seconds. Check the cable, the port and its power, then try again.");
}

// When the port cannot be opened, state keeps the value the caller gave it.
int CliSession::ConnectToMakersTerminal(int& state, const std::string& why) {
    if (int rc = Connect()) return rc;
    state = TerminalStateMonitor::kNoAnswer;
    int refusal = 0;
    if (int rc = AwaitTerminal(state, refusal)) return rc;
    return refusal ? RefuseWithoutMakerSubsystem(refusal, why) : kExitOk;
}

int CliSession::RefuseWithoutMakerSubsystem(int code, const std::string& why) {
    return Output::Error(kExitRefused, code,
                         "the terminal refused the maker's mode query: " + ErrorText(code) +
                             " It has no maker's subsystem, as another maker's or a generic CDMA "
                             "terminal. " +
                             why + " mv215pst-cli info shows what it is.");
}

uint32_t CliSession::RestartWaitMs() const {
    DloadConfig config;
    const int32_t resetWait = config.Load(m_configPath, false) ? config.resetWaitTime : 0;
    // The longest of the three wins: a configured 5 with a timeout of 15 gives 15000 ms. A
    // configuration that does not load counts as 0 and leaves the timeout to decide.
    return static_cast<uint32_t>(std::max({resetWait, m_timeoutSeconds, 0})) * 1000u;
}

int CliSession::AwaitRestart(const std::string& done) {
    Output::Note("waiting for the terminal to restart");
    const uint32_t withinMs = RestartWaitMs();
    // Bounded and not stopped by Ctrl-C: the terminal was reset already, and what it comes
    // back as is the news.
    if (m_control.WaitUntilBack(withinMs)) return kExitOk;
    const int cause = m_control.GetLastError();
    const std::string seen = IsRefusal(cause) ? "it answers, but refuses: " + ErrorText(cause)
                                              : "it did not answer in its application within " +
                                                    std::to_string(withinMs / 1000) + " seconds";
    // A terminal that answers with a refusal also ends in kExitNoAnswer here, because the step
    // itself was done and only the return to the application failed.
    return Output::Error(
        kExitNoAnswer, kErrorNotBack,
        done + ", but it is not back: " + seen +
            ". Check its power and cable, give it a moment and ask mv215pst-cli info; a "
            "terminal that stays in its boot loader takes mv215pst-cli download --force.");
}

int ExitCodeForError(int code) {
    switch (code) {
        case kLinkTimeout:
            return kExitNoAnswer;
        default:
            if (IsRefusal(code)) return kExitRefused;
            // The text ids are tested as a range with both ends included, so an id added between
            // these two becomes a port failure as well.
            if ((code >= text_id::ERR_COM_NUMBER && code <= text_id::ERR_PORT_UNAVAILABLE) ||
                code == kCardPortListFailed || code == kCardPortNotFound ||
                code == kCardPortVanished)
                return kExitPortFailed;
            return kExitFailed;
    }
}

int ReportError(int code, const std::string& context) {
    return Output::Error(ExitCodeForError(code), code, context + ErrorText(code));
}

int ReportResult(int result, const std::string& context) {
    // Everything but the two named results counts as a refusal, so this may be called only with
    // the result of a failed request.
    const int exit = result == kResultNoReply      ? kExitNoAnswer
                     : result == kResultSendFailed ? kExitPortFailed
                                                   : kExitRefused;
    // A result is not a code of the text table: its number stays in the words.
    return Output::Error(exit, 0,
                         context + ResultText(result) + " (result " + std::to_string(result) + ")");
}

}  // namespace pst::cli
