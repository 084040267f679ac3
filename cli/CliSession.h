#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "CoreCode/MainControl.h"
#include "CoreCode/Notification.h"

namespace pst::cli {

// Exit statuses of the command-line program.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitPortFailed = 3,  // the port cannot be opened
    kExitNoAnswer = 4,    // the terminal does not answer
    kExitRefused = 5,     // the terminal refused the request
    kExitCancelled = 130,
};

// Options every terminal command shares.
struct CommonOptions {
    std::string home;
    std::string port;         // a device path that overrides [PORTSET]
    std::string esn;          // the terminal to find among the ports present, 8 hex digits
    std::string command;      // the subcommand words, for the operation log
    bool json = false;        // machine-readable output
    int timeoutSeconds = 15;  // how long a command waits for the terminal's first answer
};

// What a run writes to the operation log: a first line naming the program, the command and the
// port, then the terminal's ESN once known. Every line of the run carries the process id and,
// from then on, the ESN, so that runs sharing one home folder can be told apart.
class CliRunLog {
public:
    CliRunLog(const std::string& command, const std::string& port);
    // Thread-safe; only the first ESN is logged.
    void NoteEsn(uint32_t esn);
    // A download's start, end, failure and cancel, as the desktop logs them.
    static void DownloadStarted(bool force);
    static void DownloadNotice(const DownloadEventRecord& record);

private:
    std::mutex m_mutex;
    std::string m_tag;
    std::string m_port;
    bool m_esnKnown = false;
};

// The tool's environment and its main control object for one command.
class CliSession {
public:
    explicit CliSession(const CommonOptions& options);
    ~CliSession();

    MainControl& Control() { return m_control; }
    // The main control object's notifications for the command's own thread; the ESN of an
    // identity goes to the run's log as it arrives.
    NotificationQueue& Notifications() { return m_notifications; }
    const std::string& ConfigPath() const { return m_configPath; }
    // Opens the link, waiting up to --timeout for a port that is not there yet; on failure
    // prints why and returns the exit code.
    int Connect();
    // Opens the link alone, without the background poll, for a command that does all its
    // talking itself: no poll can close the link under it or answer in its place.
    int ConnectLinkOnly();
    // Waits until the status poll reported the terminal's state, which logs the ESN of one that
    // runs its application; false when no report came within the time.
    bool WaitForStatus(std::chrono::seconds timeout);
    // Waits up to --timeout until the terminal answers its mode query, one query a round. 0 with
    // its state, or, when it stays silent or refuses the query, says so and returns the exit
    // code.
    int AwaitTerminal(int& state);
    // The same, but a refused mode query is an answer too: 0 with `refusal` holding its code.
    int AwaitTerminal(int& state, int& refusal);
    // Connect, then AwaitTerminal, for a command that needs the maker's subsystem: a terminal
    // that refuses the maker's mode query (another maker's or a generic CDMA terminal) is
    // refused with `why` (what the command needs of the subsystem and that nothing was done).
    // 0 with the terminal's state, or the exit code.
    int ConnectToMakersTerminal(int& state, const std::string& why);
    // How long a restart may take: DLOAD_RESET_WAIT_TIME, or --timeout where that is longer.
    uint32_t RestartWaitMs() const;
    // After a step that restarts the terminal: says that it waits, then waits until the terminal
    // answers its status in its application again. 0, or the exit code of a terminal that did
    // not come back, whose words begin with `done` (what was done to it).
    int AwaitRestart(const std::string& done);
    // Reads the ESN for the operation log; needs the device lock.
    void LogEsn();

private:
    // With --esn: probes the ports present once and takes the one whose terminal has that
    // ESN. 0, or the exit code when none or more than one has it.
    int SelectPortByEsn();
    int ReportPortFailure(int code);
    int RefuseWithoutMakerSubsystem(int code, const std::string& why);
    // When a port failed to open only because it is not there yet (a card still enumerating,
    // a device node not made yet), says so once and pauses: true to try again, false once
    // --timeout is up or the failure is another.
    bool AwaitPort(int code, std::chrono::steady_clock::time_point deadline);
    std::chrono::steady_clock::time_point PortDeadline() const;

    std::string m_configPath;
    int m_timeoutSeconds;
    std::string m_esn;
    bool m_portAwaited = false;
    CliRunLog m_log;
    NotificationQueue m_notifications;
    MainControl m_control;
};

// Exit code for a last-error code of a failed operation.
int ExitCodeForError(int code);
// Reports the failure of a last-error code, after `context` when given ("the terminal does
// not answer: "), and returns the exit code for it.
int ReportError(int code, const std::string& context = {});
int ReportResult(int result, const std::string& context = {});

}  // namespace pst::cli
