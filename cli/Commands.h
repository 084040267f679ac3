#pragma once

#include <CLI/CLI.hpp>

#include "cli/CliSession.h"

namespace pst::cli {

// Each command adds its subcommand; its callback leaves the exit status in `exitCode`.
void AddInfoCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddMonitorCommand(CLI::App& app, const CommonOptions& common, int& exitCode);
void AddResetCommand(CLI::App& app, const CommonOptions& common, int& exitCode);

// True once Ctrl-C (SIGINT) or SIGTERM arrived; installed by the commands that wait.
void InstallInterruptHandler();
bool Interrupted();

// "application", "download boot loader", ... for a monitor state.
const char* StateName(int state);

}  // namespace pst::cli
