#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <csignal>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/SecretInput.h"
#include "download/FwtDloadTask.h"
#include "logging/ErrorLog.h"
#include "logging/PrivateFile.h"

namespace {

// The subcommand words of the command line ("params read"), and none of its values: those may
// be secrets.
std::string CommandWords(CLI::App& app, int argc, char** argv) {
    std::string words;
    CLI::App* level = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string token = argv[i];
        const auto named =
            level->get_subcommands([&](CLI::App* sub) { return sub->check_name(token); });
        if (named.empty()) continue;
        level = named.front();
        words += (words.empty() ? "" : " ") + level->get_name();
    }
    return words;
}

// Whether the output is for a script; known before the parse, so that a usage error is JSON too.
bool AsksForJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--json") return true;
    return false;
}

// 8 hexadecimal digits, taken in lower case as the tool writes an ESN.
CLI::Validator EsnOption() {
    return CLI::Validator(
        [](std::string& value) {
            if (value.size() != 8 ||
                value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return std::string("an ESN is 8 hexadecimal digits, as 8f00a1b2");
            for (char& c : value)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return std::string();
        },
        "ESN");
}

int RunCommandLine(int argc, char** argv) {
    using namespace pst::cli;
    if (HoldsSecrets(argc, argv)) pst::KeepSecretsOutOfDumps();
    // A reader that goes away (a pipe into head) must not kill a run half-way through a
    // download: the writes fail quietly and the run ends as it would.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a file size limit: a write past it fails and is reported (a record that cannot
    // be stored) instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    pst::RegisterFwtDloadTask({}, AskYesNo);
    CLI::App app{
        "MV215 PST command line: service and firmware download for CDMA terminals.\n"
        "Exit status: 0 success, 1 failed, 2 bad usage, 3 the port cannot be opened,\n"
        "4 no answer from the terminal, 5 the terminal refused, 130 cancelled.\n"
        "Global options may stand before or after the command."};
    Output::SetJson(AsksForJson(argc, argv));
    app.set_version_flag("--version", [] {
        if (!Output::Json()) return std::string("mv215pst-cli ") + PST_VERSION;
        return Output::Typed("version", {{"program", "mv215pst-cli"}, {"version", PST_VERSION}})
            .dump();
    });
    CommonOptions common;
    // Given before or after the subcommand alike.
    app.fallthrough();
    app.add_option("--home", common.home, "The tool's home folder (ToolCfg.ini, texts, logs)");
    auto* port = app.add_option("--port", common.port,
                                "Serial device to use instead of the [PORTSET] settings");
    app.add_option("--esn", common.esn,
                   "The terminal to work on, by its ESN (8 hexadecimal digits): each serial port "
                   "present is probed once, within --timeout, and the one whose terminal has it "
                   "is used; exit status 4 when none has it")
        ->transform(EsnOption())
        ->excludes(port);
    app.add_flag("--json", common.json,
                 "Machine-readable output: one JSON object, or one a line for download and "
                 "monitor; failures are objects of type error with exit, code and text");
    app.add_option("--timeout", common.timeoutSeconds,
                   "Seconds to wait for the port to appear and for the terminal's first answer "
                   "(default 15)")
        ->check(CLI::Range(1, 3600));
    app.require_subcommand(1);

    int exitCode = kExitOk;
    AddInfoCommand(app, common, exitCode);
    AddMonitorCommand(app, common, exitCode);
    AddResetCommand(app, common, exitCode);
    AddWaitCommand(app, common, exitCode);
    AddRestoreCommand(app, common, exitCode);
    AddDownloadCommand(app, common, exitCode);
    AddImageCommand(app, exitCode);
    AddPortsCommand(app, common, exitCode);
    AddParamsCommand(app, common, exitCode);
    AddAKeyCommand(app, common, exitCode);
    AddPrlCommand(app, common, exitCode);
    AddMruCommand(app, common, exitCode);
    AddStationCommand(app, common, exitCode);
    AddCompletionCommand(app, exitCode);

    common.command = CommandWords(app, argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        if (!Output::Json()) {
            app.exit(e);
            return kExitUsage;
        }
        return Output::Error(kExitUsage, 0, e.what());
    } catch (const std::exception& e) {
        // A home folder that cannot be used, or anything a command did not foresee.
        return Output::Error(kExitFailed, 0, e.what());
    }
    // Output that did not arrive is a failure, as a closed standard output is.
    if (!std::cout.flush() && exitCode == kExitOk) {
        std::cerr << "error: standard output cannot be written: the output was lost" << std::endl;
        return kExitFailed;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard stream would be taken by the next file opened, the operation log say,
    // and output meant for the screen would land in it: each gets /dev/null instead, and a
    // closed standard output fails the run.
    const bool outputClosed = ::fcntl(STDOUT_FILENO, F_GETFD) == -1;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::fcntl(fd, F_GETFD) == -1 &&
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd)
            return pst::cli::kExitFailed;
    if (outputClosed) {
        std::cerr << "mv215pst-cli: standard output is closed: nothing could be shown" << std::endl;
        return pst::cli::kExitFailed;
    }
    // Whatever a command did not foresee ends the run with its reason, not with an abort.
    try {
        return RunCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "mv215pst-cli: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "mv215pst-cli: an unexpected failure (" << pst::CaughtExceptionText() << ")"
                  << std::endl;
    }
    return pst::cli::kExitFailed;
}
