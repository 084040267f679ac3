/*
 * Carries out the commands that deal with one connected terminal: info, monitor, reset, restore
 * and wait. Each Run function installs the signal handler, opens a CliSession, learns the
 * terminal's state or listens to its notifications, and returns an exit status that the Add
 * functions pass on. Signals only raise a counter, which the loops and waits poll through
 * Interrupted. Results go out as words or as JSON, with StateKey giving the words for scripts and
 * StateName those for people.
 */
#include <csignal>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "CoreCode/DiagPackets.h"
#include "CoreCode/ErrorText.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "download/BootPacketSender.h"
#include "download/DloadTask.h"
#include "download/DownloadPackets.h"
#include "download/NvRestore.h"

namespace pst::cli {
namespace {

using namespace std::chrono_literals;

// A count and not a flag, so that InterruptCount lets a caller tell a second Ctrl-C from the
// first. Nothing here sets it back to 0.
std::atomic<int> g_interrupts{0};

extern "C" void OnInterrupt(int) { g_interrupts.fetch_add(1); }

// Pads with zeros to the full eight digits: 0x12ab becomes 000012ab. Without setfill the padding
// would be spaces.
std::string Hex8(uint32_t value) {
    std::ostringstream s;
    s << std::hex << std::setw(8) << std::setfill('0') << value;
    return s.str();
}

// A terminal that does not run its application has no identity to tell, only its state.
void PrintState(int state) {
    if (Output::Json())
        Output::Emit("result", {{"state", StateKey(state)}});
    else
        std::cout << "State:    " << StateName(state) << "\n";
}

void PrintIdentity(const TerminalIdentity& id) {
    if (Output::Json()) {
        // The maker_subsystem field tells a script which set of fields follows;
        // PrintGenericIdentity sends the same key as false with other fields.
        Output::Emit("result", {{"state", StateKey(1)},
                                {"maker_subsystem", true},
                                {"esn", Hex8(id.esn)},
                                {"software_version", id.softwareVersion},
                                {"hardware", id.hardwareVersion}});
    } else {
        std::cout << "ESN:      " << Hex8(id.esn) << "\n"
                  << "Software: " << id.softwareVersion << "\n"
                  << "Hardware: " << id.hardwareVersion << "\n"
                  << "State:    " << StateName(1) << "\n";
    }
}

std::string Hex(unsigned value, int digits) {
    std::ostringstream s;
    // The prefix must be written before setw, which applies to the next output only. The width
    // counts the digits without it, so Hex(0x2a, 4) gives 0x002a.
    s << "0x" << std::hex << std::setw(digits) << std::setfill('0') << value;
    return s.str();
}

// What any CDMA terminal tells of itself: the ESN and the version information.
void PrintGenericIdentity(uint32_t esn, const diag::VersionInfo& v) {
    const std::string msm = std::to_string(v.msmMajor) + "." + std::to_string(v.msmMinor);
    if (Output::Json()) {
        Output::Emit("result", {{"state", StateKey(1)},
                                {"maker_subsystem", false},
                                {"esn", Hex8(esn)},
                                {"compile_date", v.compileDate},
                                {"compile_time", v.compileTime},
                                {"release_date", v.releaseDate},
                                {"release_time", v.releaseTime},
                                {"version_directory", v.versionDirectory},
                                {"station_class_mark", v.stationClassMark},
                                {"cai_revision", v.caiRevision},
                                {"mobile_model", v.mobileModel},
                                {"firmware_revision", v.firmwareRevision},
                                {"slot_cycle_index", v.slotCycleIndex},
                                {"msm_revision", msm}});
        return;
    }
    // The unsigned{} conversions below make a byte-sized field print as a number; a stream would
    // write it as a character.
    std::cout << "ESN:      " << Hex8(esn) << "\n"
              << "Compiled: " << v.compileDate << " " << v.compileTime << "\n"
              << "Released: " << v.releaseDate << " " << v.releaseTime << "\n"
              << "Version directory:  " << v.versionDirectory << "\n"
              << "Mobile model:       " << unsigned{v.mobileModel} << "\n"
              << "Firmware revision:  " << Hex(v.firmwareRevision, 4) << "\n"
              << "Station class mark: " << Hex(v.stationClassMark, 2) << "\n"
              << "CAI revision:       " << unsigned{v.caiRevision} << "\n"
              << "Slot cycle index:   " << unsigned{v.slotCycleIndex} << "\n"
              << "MSM revision:       " << msm << "\n"
              << "Maker's subsystem:  none (another maker's or a generic CDMA terminal)\n"
              << "State:    " << StateName(1) << "\n";
}

// A terminal that refuses the maker's mode query is asked what every CDMA terminal answers.
int RunGenericInfo(MainControl& control, int refusal) {
    MainControlLock lock(control);
    uint32_t esn = 0;
    diag::VersionInfo info;
    // The version is asked for only after the ESN came, so the error code read below belongs to
    // the first query that failed. The message gives that code as well as the earlier refusal,
    // which is what led here.
    if (control.DIAG_QueryESN(esn) && control.DIAG_QueryVersionInfo(info)) {
        PrintGenericIdentity(esn, info);
        return kExitOk;
    }
    const int code = control.GetLastError();
    return Output::Error(ExitCodeForError(code), code,
                         "the terminal refused the maker's mode query (code " +
                             std::to_string(refusal) +
                             ") and did not give the identity every CDMA terminal gives, its ESN "
                             "and version information: " +
                             ErrorText(code) + " Check the port: it may not lead to a terminal.");
}

// Asks the terminal itself, not the background poll: its state until it answers or the time is
// up, then its identity when it runs its application.
int RunInfo(const CommonOptions& common) {
    // Installed before the session opens, so that a Ctrl-C during the connection is already
    // counted and does not kill the process.
    InstallInterruptHandler();
    CliSession session(common);
    if (int rc = session.ConnectLinkOnly()) return rc;
    MainControl& control = session.Control();
    int state = TerminalStateMonitor::kNoAnswer;
    int refusal = 0;
    if (int rc = session.AwaitTerminal(state, refusal)) return rc;
    // A refusal is tested before the state, because a terminal that refuses the mode query has
    // still answered and may be able to identify itself in the generic way.
    if (refusal) return RunGenericInfo(control, refusal);
    if (state != TerminalStateMonitor::kApplication) {
        PrintState(state);
        return kExitOk;
    }
    // Taken only after AwaitTerminal has returned, and held over both queries so that no other
    // user of the link comes between them.
    MainControlLock lock(control);
    TerminalIdentity id;
    // Starts as "no reply" so that the reports below have a meaningful cause if a query fails
    // without setting one. The second query runs only if the first succeeded.
    int result = kResultNoReply;
    if (control.NV_ReadESN(id.esn, &result) &&
        control.DIAG_QueryVersion(id.softwareVersion, id.hardwareVersion, &result)) {
        session.LogEsn();
        PrintIdentity(id);
        return kExitOk;
    }
    // These two results mean that the terminal did answer, so they get a text of their own and do
    // not read like a dead link.
    if (result == kResultNotInCurrentTable || result == kResultNotSupported)
        return ReportResult(result,
                            "the terminal answers, but it names no request for its "
                            "version, so its identity cannot be read: ");
    return ReportResult(result, "the terminal's identity cannot be read: ");
}

// UTC in ISO 8601, as the station's records keep their times.
std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // For a four-digit year the text takes 20 characters and the ending null, which fits in 32.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string Describe(const Notification& n) {
    // A notification without a code is treated like code 0, which the texts below take as "no
    // error".
    const int code = n.code.value_or(0);
    switch (n.type) {
        case kNotifyPrintMessage:
            return "terminal message: " + n.text;
        case kNotifyTerminalText:
            return "terminal text: " + n.text;
        case kNotifyNoLink:
            return "no terminal connected";
        case kNotifyLinkClosedByTerminal:
            return "the terminal closed the link";
        case kNotifyStatus:
            // The identity is tested before the value, because a status that carries one would
            // otherwise be told as a plain state and its ESN and versions would be lost.
            if (n.identity)
                return "identity: ESN " + Hex8(n.identity->esn) + ", software " +
                       n.identity->softwareVersion + ", hardware " + n.identity->hardwareVersion;
            if (n.value == TerminalStateMonitor::kNoAnswer)
                return std::string("no answer") + (code ? " (" + ErrorText(code) + ")" : "");
            if (n.value == TerminalStateMonitor::kUnchanged)
                return "state unchanged, port check: " +
                       (code ? ErrorText(code) : std::string("ok"));
            return std::string("state: ") + StateName(static_cast<int>(n.value));
        default:
            return "notification " + std::to_string(n.type);
    }
}

// The same notification for a script: what happened and its values.
nlohmann::json Fields(const Notification& n) {
    const int code = n.code.value_or(0);
    switch (n.type) {
        case kNotifyPrintMessage:
            return {{"event", "terminal_message"}, {"text", n.text}};
        case kNotifyTerminalText:
            return {{"event", "terminal_text"}, {"text", n.text}};
        case kNotifyNoLink:
            return {{"event", "no_link"}};
        case kNotifyLinkClosedByTerminal:
            return {{"event", "link_closed"}};
        case kNotifyStatus:
            if (n.identity)
                return {{"event", "identity"},
                        {"state", StateKey(1)},
                        {"esn", Hex8(n.identity->esn)},
                        {"software_version", n.identity->softwareVersion},
                        {"hardware", n.identity->hardwareVersion}};
            if (n.value == TerminalStateMonitor::kUnchanged)
                return {{"event", "port_check"},
                        {"code", code},
                        {"text", code ? ErrorText(code) : std::string("ok")}};
            return {{"event", "state"},
                    {"state", StateKey(static_cast<int>(n.value))},
                    {"code", code},
                    {"text", code ? ErrorText(code) : std::string()}};
        default:
            return {{"event", "notification"}, {"notification", n.type}};
    }
}

struct MonitorOptions {
    std::string until;  // a state key that ends the monitor once seen
    int count = 0;      // lines after which it ends; 0 for no end
};

// The state a notification tells, as a key; empty for one that tells none.
std::string StateSeen(const Notification& n) {
    // A port check tells no state. Without this test StateKey's default would turn it into
    // "absent" and --until absent would end too early. An identity counts as the application,
    // since it is the application that gives one.
    if (n.type != kNotifyStatus || n.value == TerminalStateMonitor::kUnchanged) return {};
    return n.identity ? StateKey(TerminalStateMonitor::kApplication)
                      : StateKey(static_cast<int>(n.value));
}

// Ends the monitor like a Unix tool: when its reader went away (a pipe into head), when a
// line cannot be written, after --count lines or once the --until state is seen; Ctrl-C ends it
// as cancelled.
int RunMonitor(const CommonOptions& common, const MonitorOptions& options) {
    InstallInterruptHandler();
    CliSession session(common);
    if (int rc = session.Connect()) return rc;
    // No type shown yet; it lets a first "no link" notification through.
    int lastType = -1;
    int shown = 0;
    while (!Interrupted()) {
        // Tested on every turn, also when no notification came, so that a quiet monitor notices
        // that its reader has gone.
        if (!Output::StandardOutputTakes())
            return Output::Error(kExitFailed, 0, "standard output was closed: the monitor ends");
        // The 200 ms limit bounds how long a Ctrl-C or a closed output can go unnoticed.
        auto n = session.Notifications().Next(200ms);
        if (!n) continue;
        // Notification 100 comes once a second while there is no link: say it once.
        if (n->type == kNotifyNoLink && lastType == kNotifyNoLink) continue;
        lastType = n->type;
        if (Output::Json()) {
            nlohmann::json fields = Fields(*n);
            fields["time"] = TimeStamp();
            Output::Emit("state", std::move(fields));
        } else {
            // std::endl flushes each line, so a reader on a pipe gets it at once and a failed
            // write is visible to the test below.
            std::cout << "[" << TimeStamp() << "] " << Describe(*n) << std::endl;
        }
        if (!std::cout)
            return Output::Error(kExitFailed, 0, "standard output was closed: the monitor ends");
        // Counts lines only when --count was given. With --count 2 the second printed line ends
        // the monitor, whether or not it shows the --until state.
        if (options.count && ++shown >= options.count) return kExitOk;
        if (!options.until.empty() && StateSeen(*n) == options.until) return kExitOk;
    }
    // The loop is left this way only after a signal; every other end returns from inside it.
    return kExitCancelled;
}

// The result of a command that did its work: the words, or the object under --json.
int Done(nlohmann::json result, const std::string& words) {
    if (Output::Json())
        Output::Emit("result", std::move(result));
    else
        std::cout << words << "\n";
    return kExitOk;
}

// The boot loader's reset: acknowledged before the terminal restarts.
// The last try's answer.
BootPacketSender::Answer ResetBootLoader(HdlcLink& link) {
    // At most three packets are sent, and the first answer with code 0 ends the loop. After three
    // failures the caller gets the last answer with its code and words, from which it builds the
    // error message.
    constexpr int kTries = 3;
    constexpr uint32_t kAckWaitMs = 1000;
    BootPacketSender sender(link, kAckWaitMs);
    BootPacketSender::Answer answer;
    for (int i = 0; i < kTries; ++i) {
        // A late answer to an earlier try must not stand for this one.
        if (i > 0) sender.DropLateAnswers();
        answer = sender.Send(dload::kResetPacket);
        if (answer.code == 0) break;
    }
    return answer;
}

// Why a terminal did not go offline, as the command's failure: it was not reset.
int NotOffline(MainControl& control) {
    // The cause separates three cases: silence, which has its own exit status, then an outright
    // refusal, and an answer after which the terminal was still not offline. The last two share
    // kExitRefused and differ in their words.
    const int cause = control.OfflineCause();
    if (cause == kLinkTimeout)
        return Output::Error(kExitNoAnswer, cause,
                             "the terminal did not answer the request to go offline, so it was "
                             "not reset. Check the cable and the port, then try again.");
    return Output::Error(kExitRefused, cause,
                         std::string(IsRefusal(cause) ? "the terminal refused to go offline"
                                                      : "the terminal answered but did not go "
                                                        "offline") +
                             ", so it was not reset: " + ErrorText(cause) +
                             " Switch it off and on to restart it.");
}

// The application is taken offline, seen offline in its status, reset, and seen back.
int ResetApplication(CliSession& session) {
    MainControl& control = session.Control();
    {
        // Held from the offline request to the reset, so that nothing else uses the link between
        // the two. The block ends before AwaitRestart, which therefore runs without this lock.
        MainControlLock lock(control);
        try {
            control.DIAG_OffLine();
        } catch (uint32_t) {
            return NotOffline(control);
        }
        // Silence after the reset is what a restarting terminal does; its return tells.
        if (!control.DIAG_ModeChange(diag::kModeReset))
            return Output::Error(kExitRefused, control.GetLastError(),
                                 "the terminal went offline but refused the reset, so it "
                                 "stays offline: " +
                                     ErrorText(control.GetLastError()) +
                                     " Switch it off and on to restart it.");
    }
    if (int rc = session.AwaitRestart("the terminal was taken offline and reset")) return rc;
    return Done({{"state", StateKey(TerminalStateMonitor::kApplication)}, {"reset", true}},
                "The terminal was taken offline and reset, and runs its application again.");
}

int ResetBootLoaderAndWait(CliSession& session, int state) {
    MainControl& control = session.Control();
    BootPacketSender::Answer answer;
    {
        MainControlLock lock(control);
        // The reset packet goes straight over the link and not through a DIAG request, so the lock
        // is what keeps other traffic away during the tries.
        answer = ResetBootLoader(control.Link());
    }
    if (answer.code != 0) {
        const int code = static_cast<int>(answer.code);
        // A timeout is mapped to kExitNoAnswer here and other codes go through ExitCodeForError.
        // Nothing is waited for in this case, because an unacknowledged reset is treated as not
        // done.
        return Output::Error(
            code == kLinkTimeout ? kExitNoAnswer : ExitCodeForError(code), code,
            std::string("the terminal's ") + StateName(state) + " did not acknowledge its reset" +
                (answer.words.empty() ? "" : " (it answered " + answer.words + ")") +
                ", so it was not reset. Check the cable and the port, then try "
                "again.");
    }
    Output::Note("waiting for the terminal to restart");
    // A boot loader whose application is incomplete comes back waiting for a forced download.
    const int back = control.AwaitTerminalState(
        {TerminalStateMonitor::kApplication, TerminalStateMonitor::kBootLoader,
         TerminalStateMonitor::kForcedDownload},
        session.RestartWaitMs(), Interrupted);
    // The acknowledgement alone is no success: the terminal must also be seen again. The limit is
    // told in whole seconds, so a wait of 2500 ms would read as 2.
    if (back == TerminalStateMonitor::kNoAnswer)
        return Output::Error(kExitNoAnswer, kErrorNotBack,
                             std::string("the terminal's ") + StateName(state) +
                                 " acknowledged its reset, but the terminal did not answer again "
                                 "within " +
                                 std::to_string(session.RestartWaitMs() / 1000) +
                                 " seconds. Check its power and cable and ask mv215pst-cli info.");
    // The object's state is the one in which the terminal was reset; the state it came back in is
    // told in the words.
    return Done({{"state", StateKey(state)}, {"reset", true}},
                std::string("The terminal's ") + StateName(state) +
                    " was reset; the terminal runs its " + StateName(back) + " again.");
}

int RunReset(const CommonOptions& common) {
    InstallInterruptHandler();
    CliSession session(common);
    if (int rc = session.ConnectLinkOnly()) return rc;
    int state = TerminalStateMonitor::kNoAnswer;
    // Gives back a nonzero status when the command should end here; otherwise state is filled in
    // and decides which of the two resets is used.
    if (int rc = session.AwaitTerminal(state)) return rc;
    // The boot loader knows no DIAG mode change: its own reset packet restarts it.
    if (state == TerminalStateMonitor::kApplication) return ResetApplication(session);
    return ResetBootLoaderAndWait(session, state);
}

// Checks that the application runs, has RestoreNvFromBackup do the exchange, and turns its outcome
// into an exit status. Only a full restore leaves the switch; every other outcome returns from it,
// so the success text below cannot follow a failure.
int RunRestore(const CommonOptions& common) {
    InstallInterruptHandler();
    CliSession session(common);
    if (int rc = session.ConnectLinkOnly()) return rc;
    MainControl& control = session.Control();
    int state = TerminalStateMonitor::kNoAnswer;
    if (int rc = session.AwaitTerminal(state)) return rc;
    if (state != TerminalStateMonitor::kApplication)
        return Output::Error(kExitRefused, 0,
                             std::string("the terminal runs its ") + StateName(state) +
                                 ": the NV data can be restored only into its application. "
                                 "Bring it back with mv215pst-cli download --force first.");
    const NvRestoreOutcome outcome = RestoreNvFromBackup(control, session.ConfigPath());
    using End = NvRestoreOutcome::End;
    switch (outcome.end) {
        case End::kRestored:
            break;
        case End::kNoAnswer:
            return Output::Error(kExitNoAnswer, outcome.code, outcome.Text());
        case End::kRefused:
            // The terminal may have been reset although the restore was refused. Its return is
            // awaited first, and if it does not come back that error is reported in place of the
            // refusal.
            if (outcome.resetSent) {
                if (int rc = session.AwaitRestart(outcome.DoneToTerminal())) return rc;
            }
            return Output::Error(kExitRefused, outcome.code, outcome.Text());
        case End::kResetRefused:
            return Output::Error(kExitRefused, outcome.code, outcome.Text());
        case End::kFailed:
            // A message from the restore itself says more than the code, so the general text for
            // the code is used only when there is none.
            if (!outcome.message.empty())
                return Output::Error(kExitFailed, outcome.code, outcome.message);
            return ReportError(static_cast<int>(outcome.code));
    }
    // The restore counts as done only once the terminal answers again after its reset; until then
    // a failure to return becomes the command's result.
    if (int rc = session.AwaitRestart(outcome.DoneToTerminal())) return rc;
    return Done({{"restored", true}}, outcome.Text() + " It runs its application again.");
}

// Until a terminal is present in the wanted state (any state when none is named).
int RunWait(const CommonOptions& common, const std::string& wanted) {
    InstallInterruptHandler();
    CliSession session(common);
    if (int rc = session.ConnectLinkOnly()) return rc;
    MainControl& control = session.Control();
    // An empty string, when --state was not given, falls through to kUnknown, which here means
    // "any state". A misspelt word would do the same, but the option's check lets only the three
    // words through.
    const int want = wanted == "application"  ? TerminalStateMonitor::kApplication
                     : wanted == "bootloader" ? TerminalStateMonitor::kBootLoader
                     : wanted == "forced"     ? TerminalStateMonitor::kForcedDownload
                                              : TerminalStateMonitor::kUnknown;
    if (want == TerminalStateMonitor::kUnknown) {
        int state = TerminalStateMonitor::kNoAnswer;
        // AwaitTerminal ends with whatever state is seen first, so this path needs no list of
        // wanted states.
        if (int rc = session.AwaitTerminal(state)) return rc;
        return Done({{"state", StateKey(state)}},
                    std::string("The terminal runs its ") + StateName(state) + ".");
    }
    // The conversion comes before the multiplication, so that it is done in unsigned arithmetic:
    // 30 seconds become 30000 ms.
    const uint32_t withinMs = static_cast<uint32_t>(common.timeoutSeconds) * 1000u;
    const int state = control.AwaitTerminalState({want}, withinMs, Interrupted);
    if (state == want)
        return Done({{"state", StateKey(state)}},
                    std::string("The terminal runs its ") + StateName(state) + ".");
    // The wait ended without the wanted state, and the last error tells why. A refusal and a
    // Ctrl-C are picked out first; what is left is reported as a timeout, together with the state
    // last seen, since the terminal may well have answered in another one.
    const int code = control.GetLastError();
    if (IsRefusal(code)) return Output::Error(kExitRefused, code, ModeQueryRefusedText(code));
    if (code == kDloadCancelled) return Output::Error(kExitCancelled, code, "stopped by Ctrl-C");
    return Output::Error(kExitNoAnswer, kLinkTimeout,
                         std::string("the terminal was not seen in its ") + StateName(want) +
                             " within " + std::to_string(common.timeoutSeconds) +
                             " seconds; last seen: " + StateName(state));
}

}  // namespace

// Replaces the default action, so a signal no longer ends the process: a command that installs
// this must poll Interrupted in its waits. SA_RESTART is not set, so a blocking system call such
// as read can return early with EINTR.
void InstallInterruptHandler() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed window or a dropped connection stops the command as SIGTERM does.
    sigaction(SIGHUP, &sa, nullptr);
}

bool Interrupted() { return g_interrupts.load() != 0; }

int InterruptCount() { return g_interrupts.load(); }

// The keys are part of the interface for scripts: they appear in JSON results and are compared
// with the --until word in RunMonitor. Every state other than the three named ones, also an
// unknown one, is given as "absent".
const char* StateKey(int state) {
    switch (state) {
        case TerminalStateMonitor::kApplication:
            return "application";
        case TerminalStateMonitor::kBootLoader:
            return "bootloader";
        case TerminalStateMonitor::kForcedDownload:
            return "forced";
        default:
            return "absent";
    }
}

// Words to be put into sentences. Unlike StateKey it tells a terminal that does not answer from an
// unknown state, so the two functions do not match one to one.
const char* StateName(int state) {
    switch (state) {
        case TerminalStateMonitor::kApplication:
            return "application";
        case TerminalStateMonitor::kBootLoader:
            return "download boot loader";
        case TerminalStateMonitor::kForcedDownload:
            return "waiting for a forced download";
        case TerminalStateMonitor::kNoAnswer:
            return "no answer";
        default:
            return "unknown";
    }
}

void AddInfoCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "info",
        "Print the terminal's state and, when it runs its application, its ESN, software and "
        "hardware versions; a terminal without the maker's subsystem (another maker's, or a "
        "generic CDMA terminal) is shown by its ESN and version information");
    // Runs during the parsing and leaves its result in exitCode. Both references must stay valid
    // until then, as for the other commands below.
    cmd->callback([&common, &exitCode] { exitCode = RunInfo(common); });
}

void AddMonitorCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "monitor",
        "Print every state change of the terminal until Ctrl-C (exit status 130), --count or "
        "--until; it ends with exit status 1 when standard output goes away (a pipe into head)");
    // Held by a shared pointer because the parser fills it in after this function has returned;
    // the callback's copy keeps it alive.
    auto options = std::make_shared<MonitorOptions>();
    // The four words must stay equal to the keys StateKey returns. One that StateKey does not give
    // would be accepted here and then never seen.
    cmd->add_option("--until", options->until,
                    "End, exit status 0, once the terminal is seen in this state: application, "
                    "bootloader, forced or absent")
        ->check(CLI::IsMember({"application", "bootloader", "forced", "absent"}));
    // Only positive numbers pass, since a count of 0 stands for no end in RunMonitor.
    cmd->add_option("--count", options->count, "End, exit status 0, after this many lines")
        ->check(CLI::PositiveNumber);
    cmd->callback([&common, &exitCode, options] { exitCode = RunMonitor(common, *options); });
}

void AddResetCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "reset",
        "Reset the terminal: its application is taken offline and reset, its download boot "
        "loader gets its own reset. Exit status 4 when the terminal does not answer");
    cmd->callback([&common, &exitCode] { exitCode = RunReset(common); });
}

void AddRestoreCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "restore",
        "Have the terminal restore the NV data it backed up before a download, as the "
        "download's own restore does (offline, then the restore request), then reset it. For a "
        "terminal whose restore could not run. Exit status 4 no answer, 5 refused");
    cmd->callback([&common, &exitCode] { exitCode = RunRestore(common); });
}

void AddWaitCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "wait",
        "Wait until a terminal is present (its port there, its answer in) and say its state; "
        "with --state until it runs that one. Bounded by --timeout. Exit status 4 when it was "
        "not seen in time, 5 when it refused the mode query");
    auto wanted = std::make_shared<std::string>();
    // Each word accepted here needs its own branch in RunWait; without one it would be taken as
    // "any state" and the wait would end with the first state seen.
    cmd->add_option("--state", *wanted, "application, bootloader or forced")
        ->check(CLI::IsMember({"application", "bootloader", "forced"}));
    cmd->callback([&common, &exitCode, wanted] { exitCode = RunWait(common, *wanted); });
}

}  // namespace pst::cli
