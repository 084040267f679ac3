/*
 * Turns the command line into one SimOptions, hands it to a SimServer and then sits in a signal
 * loop until told to stop. The order matters: options are parsed first, then the fault texts, then
 * the terminal state is loaded and overridden, and the server is built last from the finished
 * result. Signals are blocked before the server exists, so that the main thread alone takes them.
 * Standard output carries the event lines that a controlling program can wait for, while failures
 * go to standard error and into the exit code.
 */
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "sim/FactoryNv.h"
#include "sim/SimServer.h"

namespace {

using namespace pst::sim;

// Shown as the help text. Option texts below that say "see above" refer to the unplugging
// paragraph here, and the quoted words 'ready', 'unplugged' and 'power-cycled' are the ones
// RunSimulator prints, so change them together.
constexpr const char* kDescription =
    "Virtual MV215 terminal on a pseudo-terminal: the DIAG application, the maker's subsystem "
    "201 and the download boot loader. Prints 'ready PATH' when it serves, serves one host "
    "after another, and runs until SIGINT or SIGTERM. Without a state file to load it starts "
    "with factory values in every NV item of the service parameters.\n\n"
    "It also answers what every CDMA terminal answers: version information (0x00), the ESN "
    "(0x01), the call manager state (4B 0F), log configuration (0x73) and the extended log mask "
    "(0x5D) with logging off at start, event report (0x60), status snapshot (0x63) and pilot "
    "sets (0x40), as an idle terminal on one pilot. It keeps the NAM items once per NAM and "
    "answers an item it does not hold as not active (NV status 5), storing nothing.\n\n"
    "Unplugging (--unplug-after N): once N bytes have crossed the line (both directions "
    "counted), the sim closes the pseudo-terminal and removes the link, as if the card were "
    "pulled; the host sees its port fail. The terminal loses power: it starts again in its "
    "application (or waiting for a forced download, if it was started so and has not been "
    "reset out of it). After --replug-ms milliseconds (unless --no-replug) it makes a new "
    "pseudo-terminal, points the link at it and prints 'ready PATH' again. The cut happens "
    "once per run; 'unplugged PATH' is printed when it does.\n\n"
    "Power cycle: SIGUSR1 makes the terminal lose power and start again on the same line, "
    "as above; 'power-cycled' is printed when it has. A terminal whose application image was "
    "begun and not completed (a cancelled, cut or refused download) starts waiting for a "
    "forced download after every restart, until a download completes one.";

// Accepts one to eight hex digits with an optional 0x prefix: "0x1F" gives 31, while "0x" alone
// leaves nothing and is refused. A bad text throws CLI::ValidationError, which reaches
// RunSimulator's handler for the state step and not the one around the parse.
uint32_t ParseEsn(const std::string& text) {
    std::string digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.erase(0, 2);
    // The digits are checked before std::stoul because that function would also take leading
    // blanks or a sign and stop quietly at the first bad character. Eight digits reach at most
    // 0xFFFFFFFF, so the cast to 32 bits loses nothing.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw CLI::ValidationError("--esn", "expected up to 8 hexadecimal digits");
    return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
}

// Writes the text and its newline in one call, so that lines printed from different threads do not
// mix.
void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    // Standard output is usually buffered in blocks when it is a pipe; without the flush a program
    // waiting for the line could wait until the simulator exits.
    std::fflush(stdout);
}

// Returns the process exit code: 0 after a stop signal, 2 for a bad fault text or a state that
// cannot be set up, 1 when the server does not start. Parse errors and help take the code that
// CLI11 chooses.
int RunSimulator(int argc, char** argv) {
    CLI::App app{kDescription, "mv215pst-sim"};
    std::string link, statePath, esn, spc, swVersion, hwId, otherVersion, nextApp, nextOther;
    std::string boot = "normal";
    std::string generation = "legacy";
    SimOptions options;
    // An alias into options, so the fault switches bound below land directly in what the server
    // receives. It must not be used once options has been moved from.
    FaultOptions& faults = options.faults;
    // Specs with their own syntax are collected as plain text and converted after the parse, when
    // their errors can be caught together. The vectors let an option be repeated.
    std::vector<std::string> errorSpecs;
    std::string nakText;
    std::vector<std::string> nvStatusSpecs;
    std::vector<std::string> lostAnswerSpecs;
    std::vector<std::string> droppedSpecs;
    bool noSpcLock = false;
    bool noMakerSubsystem = false;
    // Starts from the built-in default, so copying it back unconditionally after the parse changes
    // nothing when --replug-ms is absent.
    uint32_t replugMs = faults.replugDelayMs;
    bool noReplug = false;
    uint32_t settlingRestartMs = 0;

    app.add_option("--link", link, "symbolic link to point at the pseudo-terminal")->required();
    app.add_option("--state", statePath,
                   "JSON state file: loaded at start when it exists, rewritten on every change");
    // The option pointer is kept so that --no-maker-subsystem can exclude it; giving both is a
    // parse error, although the generation variable still holds its default "legacy".
    auto* generationOption =
        app.add_option("--generation", generation,
                       "legacy; current (names a header for each command id it is asked about); "
                       "current-noheader (answers the probe, names none)")
            ->check(CLI::IsMember({"legacy", "current", "current-noheader"}));
    app.add_flag("--no-maker-subsystem", noMakerSubsystem,
                 "start as another maker's CDMA terminal: the maker's subsystem 201 (mode query, "
                 "versions, backup and restore) and its version request 0x76 are refused with "
                 "error response 13, the probe is read as a plain read of item 0; the common "
                 "requests (version information, ESN, status, NV, SPC, PRL) are answered")
        ->excludes(generationOption);
    app.add_option("--esn", esn, "ESN, hexadecimal");
    app.add_option("--spc", spc, "service programming code, 6 digits");
    app.add_option("--sw-version", swVersion, "software version text");
    app.add_option("--hw-id", hwId, "hardware identity text");
    app.add_option("--other-version", otherVersion, "version text of the other images");
    app.add_option("--next-app-version", nextApp,
                   "software version reported after a download and reset");
    app.add_option("--next-other-version", nextOther,
                   "other-image version reported after a download and reset");
    app.add_option("--boot", boot, "normal, or forced: start waiting for a forced download")
        ->check(CLI::IsMember({"normal", "forced"}));
    app.add_option("--baud", options.baud,
                   "pace both directions like a line of N bit/s (10 bits a byte); 0 unpaced");
    app.add_option("--latency-ms", options.latencyMs, "delay before each answer");
    app.add_option("--restart-ms", options.restartMs,
                   "time the terminal answers nothing while it restarts: after it switched "
                   "into its boot loader (0x3A) and after a reset");
    // The pointer is kept to tell an option that was not given from one given as 0, which the
    // number alone cannot show.
    CLI::Option* settlingRestart =
        app.add_option("--settling-restart-ms", settlingRestartMs,
                       "time it answers nothing after the first reset from its application "
                       "once a download wrote images; --restart-ms when not given");
    app.add_option("--seed", faults.seed, "seed of the fault generator");
    app.add_option("--bad-fcs-rate", faults.badFcsRate,
                   "share of the frames sent with a wrong frame check")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--drop-rate", faults.dropRate,
                   "share of the requests lost (never seen by the terminal, never answered)")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option(
        "--error-response", errorSpecs,
        "CMD:CODE[:TIMES]: answer command CMD (hex; 4B/SUBCMD for the subsystem) "
        "with error response CODE (13, 14, 15, 16, 18, 42 or 47), TIMES times or always");
    app.add_option("--nv-status", nvStatusSpecs,
                   "ITEM:STATUS[:TIMES]: answer NV reads and writes of ITEM with NV status "
                   "STATUS (decimal, e.g. 7 read-only), TIMES times or always; nothing is stored");
    app.add_option("--lose-answer", lostAnswerSpecs,
                   "CMD[/BYTES][:TIMES]: carry out requests of command CMD (hex, e.g. 41 the SPC "
                   "unlock; 29/0200 the mode change to reset: the bytes that follow CMD) but "
                   "lose their answers, TIMES times or always");
    app.add_option("--drop-request", droppedSpecs,
                   "CMD[/BYTES][:TIMES]: lose requests of command CMD on the way to the terminal "
                   "(29/0100: the mode change to offline), TIMES times or always");
    app.add_flag("--no-spc-lock", noSpcLock,
                 "take NV and PRL writes without an SPC unlock (by default they are refused "
                 "with error response 42 until the right SPC is given, and again after a "
                 "wrong SPC or a restart)");
    app.add_option("--nak", nakText,
                   "REASON:PACKETS: refuse boot-loader packets with a Nak of REASON; PACKETS "
                   "are ordinals of the packets the boot loader receives (from 1, resends "
                   "counted), e.g. 2,5-7, or * for every one");
    app.add_option("--burst", faults.burst, "unsolicited frames sent before each answer");
    app.add_flag("--refuse-backup", faults.refuseBackup,
                 "answer the NV backup request as not made (byte 0 = 1)");
    app.add_flag("--refuse-restore", faults.refuseRestore,
                 "answer the NV restore request as not done (byte 0 = 1)");
    app.add_option("--power-cycle-at", faults.powerCycleAtPacket,
                   "N: the terminal loses power as the Nth boot-loader packet arrives (counted "
                   "as for --nak) and starts again, the line staying up; 0 never");
    app.add_option("--power-cycle-quiet-ms", faults.powerCycleQuietMs,
                   "how long the terminal answers nothing after that power cycle");
    app.add_option("--unplug-after", faults.unplugAfter,
                   "cut the line after N bytes (see above); 0 never");
    app.add_option("--replug-ms", replugMs, "delay before the line comes back after a cut");
    app.add_flag("--no-replug", noReplug, "the line does not come back after a cut");

    try {
        // Fills the bound variables and also throws for --help, which is why the handler lets
        // app.exit print the text and pick the code: zero for help, nonzero for a real error.
        app.parse(argc, argv);
        if (!errorSpecs.empty())
            for (const auto& text : errorSpecs) faults.errors.push_back(ErrorFault::Parse(text));
        if (!nakText.empty()) faults.nak = NakFault::Parse(nakText);
        for (const auto& text : nvStatusSpecs)
            faults.nvStatus.push_back(NvStatusFault::Parse(text));
        for (const auto& text : lostAnswerSpecs)
            faults.lostAnswers.push_back(LostAnswerFault::Parse(text));
        for (const auto& text : droppedSpecs)
            faults.droppedRequests.push_back(DroppedRequestFault::Parse(text));
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::invalid_argument& e) {
        std::cerr << "mv215pst-sim: " << e.what() << "\n";
        return 2;
    }
    faults.replugDelayMs = replugMs;
    // Assigned only when the option was given. Otherwise the field stays as SimOptions sets it,
    // and the --restart-ms time applies as the help text promises.
    if (*settlingRestart) options.settlingRestartMs = settlingRestartMs;
    faults.replug = !noReplug;
    // The IsMember check has already limited the text to three values, so the last branch stands
    // for "legacy" alone. A new generation needs both a name in that check and a branch here.
    options.generation = generation == "current"            ? Generation::kCurrent
                         : generation == "current-noheader" ? Generation::kCurrentNoHeader
                                                            : Generation::kLegacy;
    options.forcedBoot = boot == "forced";
    options.statePath = statePath;
    options.spcLock = !noSpcLock;
    options.makerSubsystem = !noMakerSubsystem;

    try {
        TerminalState& state = options.state;
        // A state file that does not exist yet is not an error: the terminal starts from factory
        // NV values and the file is created by the save below.
        if (!statePath.empty() && std::filesystem::exists(statePath))
            state = TerminalState::Load(statePath);
        else
            state.nv.ReplaceValues(FactoryNvItems());
        // Overrides go by whether the option was given, not by whether its text is empty. An
        // absent option therefore keeps the loaded value, and an explicitly empty text still
        // replaces it.
        if (app.count("--esn")) state.esn = ParseEsn(esn);
        if (app.count("--spc")) state.spc = spc;
        if (app.count("--sw-version")) state.softwareVersion = swVersion;
        if (app.count("--hw-id")) state.hardwareId = hwId;
        if (app.count("--other-version")) state.otherVersion = otherVersion;
        if (app.count("--next-app-version")) state.nextAppVersion = nextApp;
        if (app.count("--next-other-version")) state.nextOtherVersion = nextOther;
        // Checks the merged result, after the overrides and before the save, so that a state which
        // makes this throw never overwrites the file.
        state.Validate();
        // Saving at once makes the overrides lasting: a later run with the same file and without
        // the options loads them again.
        if (!statePath.empty()) state.Save(statePath);
    } catch (const std::exception& e) {
        std::cerr << "mv215pst-sim: " << e.what() << "\n";
        return 2;
    }

    // Any event other than kUp prints as "unplugged", so a new LineEvent value would need its own
    // case here.
    options.onLine = [](LineEvent event, const std::string& path) {
        Print((event == LineEvent::kUp ? "ready " : "unplugged ") + path);
    };
    options.onError = [](const std::string& message) {
        std::cerr << "mv215pst-sim: " << message << std::endl;
    };

    // The signals are taken by sigwait below; the server's thread inherits the mask.
    sigset_t stopSignals;
    // These three signals must be blocked for sigwait to receive them. One that arrives while the
    // server is starting stays pending and is handled when the loop begins.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    // Must come before the server is created: a thread started with the signals unblocked could
    // receive one and end the process by its default action.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Options is moved from here, so neither it nor the references faults and state may be read
    // afterwards.
    SimServer server(std::move(options));
    try {
        server.Start(link);
    } catch (const std::exception& e) {
        std::cerr << "mv215pst-sim: " << e.what() << "\n";
        return 1;
    }
    int signal = 0;
    // Each SIGUSR1 runs one power cycle and waits again; SIGINT, SIGTERM or a failing sigwait ends
    // the loop. Pending signals of the same kind are merged, so two SIGUSR1 sent in quick
    // succession may cause a single cycle. A controller should wait for "power-cycled" before
    // sending the next.
    while (sigwait(&stopSignals, &signal) == 0 && signal == SIGUSR1) {
        server.PowerCycle();
        Print("power-cycled");
    }
    server.Stop();
    return 0;
}

}  // namespace

// Catches what RunSimulator does not handle itself and turns it into exit code 1. Catching here
// also makes sure the stack is unwound, so that destructors run, which is not guaranteed for an
// uncaught exception.
int main(int argc, char** argv) {
    try {
        return RunSimulator(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "mv215pst-sim: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "mv215pst-sim: an unexpected failure" << std::endl;
    }
    return 1;
}
