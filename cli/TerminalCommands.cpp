#include <csignal>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "CoreCode/ErrorText.h"
#include "cli/Commands.h"

namespace pst::cli {
namespace {

using namespace std::chrono_literals;

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) { g_interrupted = true; }

std::string Hex8(uint32_t value) {
    std::ostringstream s;
    s << std::hex << std::setw(8) << std::setfill('0') << value;
    return s.str();
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void PrintIdentity(const TerminalIdentity& id, bool json) {
    if (json) {
        std::cout << "{\"esn\": " << JsonString(Hex8(id.esn))
                  << ", \"software\": " << JsonString(id.softwareVersion)
                  << ", \"hardware\": " << JsonString(id.hardwareVersion)
                  << ", \"state\": " << JsonString(StateName(1)) << "}\n";
    } else {
        std::cout << "ESN:      " << Hex8(id.esn) << "\n"
                  << "Software: " << id.softwareVersion << "\n"
                  << "Hardware: " << id.hardwareVersion << "\n"
                  << "State:    " << StateName(1) << "\n";
    }
}

// Reads the identity directly, to tell in words why the poll could not.
int ExplainIdentityFailure(CliSession& session, bool json) {
    MainControl& control = session.Control();
    MainControlLock lock(control);
    if (!control.IsActive()) return ReportError(control.GetLastError());
    TerminalIdentity id;
    int result = kResultNoReply;
    if (control.NV_ReadESN(id.esn, &result) &&
        control.DIAG_QueryVersion(id.softwareVersion, id.hardwareVersion, &result)) {
        PrintIdentity(id, json);
        return kExitOk;
    }
    std::cerr << "error: the terminal's identity cannot be read: ";
    return ReportResult(result);
}

int RunInfo(const CommonOptions& common, bool json) {
    CliSession session(common);
    if (int rc = session.Connect()) return rc;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto n = session.Notifications().Next(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        if (!n) break;
        if (n->type != kNotifyStatus) continue;
        if (n->identity) {
            PrintIdentity(*n->identity, json);
            return kExitOk;
        }
        if (n->value == TerminalStateMonitor::kBootLoader || n->value == TerminalStateMonitor::kForcedDownload) {
            std::cerr << "error: the terminal runs its " << StateName(static_cast<int>(n->value))
                      << ", not the application\n";
            return kExitRefused;
        }
        if (n->value == TerminalStateMonitor::kNoAnswer && n->code != 0) {
            // The identity read failed and the link is being reopened: ask once more to say why.
            const auto reopened = std::chrono::steady_clock::now() + 3s;
            while (!session.Control().IsActive() && std::chrono::steady_clock::now() < reopened)
                session.Notifications().Next(200ms);
            return ExplainIdentityFailure(session, json);
        }
    }
    std::cerr << "error: no answer from the terminal within 15 seconds\n";
    return kExitNoAnswer;
}

std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string Describe(const Notification& n) {
    switch (n.type) {
        case kNotifyPrintMessage: return "terminal message: " + n.text;
        case kNotifyTerminalText: return "terminal text: " + n.text;
        case kNotifyNoLink: return "no terminal connected";
        case kNotifyLinkClosedByTerminal: return "the terminal closed the link";
        case kNotifyStatus:
            if (n.identity)
                return "identity: ESN " + Hex8(n.identity->esn) + ", software " +
                       n.identity->softwareVersion + ", hardware " + n.identity->hardwareVersion;
            if (n.value == TerminalStateMonitor::kNoAnswer)
                return std::string("no answer") + (n.code ? " (" + ErrorText(n.code) + ")" : "");
            if (n.value == TerminalStateMonitor::kUnchanged)
                return "state unchanged, port check: " + (n.code ? ErrorText(n.code) : std::string("ok"));
            return std::string("state: ") + StateName(static_cast<int>(n.value));
        default: return "notification " + std::to_string(n.type);
    }
}

int RunMonitor(const CommonOptions& common) {
    InstallInterruptHandler();
    CliSession session(common);
    session.Connect();  // the background thread keeps trying when the port cannot be opened yet
    int lastType = -1;
    while (!Interrupted()) {
        auto n = session.Notifications().Next(200ms);
        if (!n) continue;
        // Notification 100 comes once a second while there is no link: say it once.
        if (n->type == kNotifyNoLink && lastType == kNotifyNoLink) continue;
        lastType = n->type;
        std::cout << "[" << TimeStamp() << "] " << Describe(*n) << std::endl;
    }
    return kExitOk;
}

int RunReset(const CommonOptions& common) {
    CliSession session(common);
    if (int rc = session.Connect()) return rc;
    MainControl& control = session.Control();
    MainControlLock lock(control);
    uint8_t status[kStatusReplySize] = {};
    if (!control.DIAG_QueryStatus(status)) {
        std::cerr << "error: the terminal does not answer: ";
        return ReportError(control.GetLastError());
    }
    control.DIAG_ModeChange(1);
    control.DIAG_ModeChange(2);
    std::cout << "The terminal was taken offline and reset.\n";
    return kExitOk;
}

}  // namespace

void InstallInterruptHandler() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool Interrupted() { return g_interrupted; }

const char* StateName(int state) {
    switch (state) {
        case TerminalStateMonitor::kApplication: return "application";
        case TerminalStateMonitor::kBootLoader: return "download boot loader";
        case TerminalStateMonitor::kForcedDownload: return "waiting for a forced download";
        case TerminalStateMonitor::kNoAnswer: return "no answer";
        default: return "unknown";
    }
}

void AddInfoCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("info", "Print the terminal's ESN, software and hardware versions");
    auto json = std::make_shared<bool>(false);
    cmd->add_flag("--json", *json, "Print one JSON object");
    cmd->callback([&common, &exitCode, json] { exitCode = RunInfo(common, *json); });
}

void AddMonitorCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("monitor", "Print every state change of the terminal until Ctrl-C");
    cmd->callback([&common, &exitCode] { exitCode = RunMonitor(common); });
}

void AddResetCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("reset", "Take the terminal offline and reset it");
    cmd->callback([&common, &exitCode] { exitCode = RunReset(common); });
}

}  // namespace pst::cli
