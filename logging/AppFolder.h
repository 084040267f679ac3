#pragma once

#include <string>

namespace pst {

// The tool's home folder (ToolCfg.ini, the text tables, ServPara.dat, Error.log, the default
// log folder). Set once at start-up; always ends with '/'.
void SetProgramFolder(std::string folder);
std::string ProgramFolder();
// ProgramFolder() + "ToolCfg.ini".
std::string ConfigFilePath();

// The folder of the running executable, ending with '/'.
std::string ExecutableFolder();

// Chooses the home folder: the --home option when given, else the executable's folder when it
// holds ToolCfg.ini, else $XDG_DATA_HOME/mv215pst (or ~/.local/share/mv215pst).
std::string ResolveHomeFolder(const std::string& homeOption, const std::string& exeFolder);

// Where the shipped defaults are: the executable's folder in a build tree, else the installed
// share folder. Empty when none is found.
std::string ShippedDefaultsFolder(const std::string& exeFolder);

// Creates the folder, copies every shipped file it lacks from defaultsFolder, and clears a
// read-only mode of its ToolCfg.ini. False when the folder cannot be created.
bool PrepareHomeFolder(const std::string& folder, const std::string& defaultsFolder);

}  // namespace pst
