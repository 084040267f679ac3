#pragma once

#include <CLI/CLI.hpp>

#include "cli/CliSession.h"

namespace pst::cli {

// Each command adds its subcommand; its callback leaves the exit status in `exitCode`.
void AddInfoCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddMonitorCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddResetCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddRestoreCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddWaitCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddDownloadCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddImageCommand(CLI::App& app, int& exitCode);
void AddPortsCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddParamsCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddAKeyCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddPrlCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddMruCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddStationCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
// Hidden: prints the bash completion of every command above.
void AddCompletionCommand(CLI::App& app, int& exitCode);

// The download's Yes/No questions: answered by --yes or --no, else asked on the terminal.
bool AskYesNo(uint32_t text, uint32_t caption);

// True once Ctrl-C (SIGINT) or SIGTERM arrived; installed by the commands that wait.
void InstallInterruptHandler();
bool Interrupted();
// How many stop signals (Ctrl-C, SIGTERM, SIGHUP) came so far.
int InterruptCount();

// "application", "download boot loader", ... for a monitor state, in words.
const char* StateName(int state);
// The same for a script: "application", "bootloader", "forced", or "absent" for a terminal
// that does not answer.
const char* StateKey(int state);

}  // namespace pst::cli
