#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/Commands.h"
#include "download/FwtDloadTask.h"
#include "logging/ToolEnvironment.h"

namespace {

// The subcommand words of the command line ("params read"), and none of its values: those may
// be secrets.
std::string CommandWords(CLI::App& app, int argc, char** argv) {
    std::string words;
    CLI::App* level = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string token = argv[i];
        const auto named = level->get_subcommands([&](CLI::App* sub) { return sub->check_name(token); });
        if (named.empty()) continue;
        level = named.front();
        words += (words.empty() ? "" : " ") + level->get_name();
    }
    return words;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pst::cli;
    pst::RegisterFwtDloadTask({}, AskYesNo);
    CLI::App app{"MV215 PST command line: service and firmware download for CDMA terminals.\n"
                 "Exit status: 0 success, 1 failed, 2 bad usage, 3 the port cannot be opened,\n"
                 "4 no answer from the terminal, 5 the terminal refused, 130 cancelled."};
    app.set_version_flag("--version", std::string("mv215pst-cli ") + PST_VERSION);
    CommonOptions common;
    app.add_option("--home", common.home, "The tool's home folder (ToolCfg.ini, texts, logs)");
    app.add_option("--port", common.port, "Serial device to use instead of the [PORTSET] settings");
    app.require_subcommand(1);

    int exitCode = kExitOk;
    AddInfoCommand(app, common, exitCode);
    AddMonitorCommand(app, common, exitCode);
    AddResetCommand(app, common, exitCode);
    AddRestoreCommand(app, common, exitCode);
    AddDownloadCommand(app, common, exitCode);
    AddImageCommand(app, exitCode);
    AddParamsCommand(app, common, exitCode);
    AddAKeyCommand(app, common, exitCode);
    AddPrlCommand(app, common, exitCode);
    AddMruCommand(app, common, exitCode);
    AddStationCommand(app, common, exitCode);

    common.command = CommandWords(app, argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    } catch (const pst::HomeFolderError& e) {
        std::cerr << "error: " << e.what() << "\n";
        return kExitFailed;
    }
    return exitCode;
}
