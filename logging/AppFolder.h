#pragma once

#include <string>

namespace pst {

// Files of the home folder, by the names the tool has always given them. The text tables keep
// their misspelt names: home folders and translated tables made for the Windows tool, and the
// scripts that fill them, find the files so.
inline constexpr const char* kConfigFileName = "ToolCfg.ini";
inline constexpr const char* kTextIdFileName = "ResoueID.dat";
inline constexpr const char* kTextFileName = "Resouce.dat";

// The tool's home folder (ToolCfg.ini, the text tables, ServPara.dat, Error.log, the default
// log folder). Set once at start-up; always ends with '/'.
void SetProgramFolder(std::string folder);
std::string ProgramFolder();
// ProgramFolder() + kConfigFileName.
std::string ConfigFilePath();

// The folder of the running executable, ending with '/'.
std::string ExecutableFolder();

// The user's own folder: $HOME, else the account entry's; empty when neither names one.
std::string UserHomeFolder();

// Chooses the home folder: the --home option when given, else the executable's folder when it
// holds ToolCfg.ini, else $XDG_DATA_HOME/mv215pst (or ~/.local/share/mv215pst). Empty when the
// user's own folder cannot be found.
std::string ResolveHomeFolder(const std::string& homeOption, const std::string& exeFolder);

// Where the shipped defaults are: the executable's folder in a build tree, else the installed
// share folder. Empty when none is found.
std::string ShippedDefaultsFolder(const std::string& exeFolder);

// Creates the folder, copies every shipped file it lacks from defaultsFolder, and clears a
// read-only mode of its ToolCfg.ini. Why the folder cannot serve (it names the folder and what
// to do), or empty when it can.
std::string PrepareHomeFolder(const std::string& folder, const std::string& defaultsFolder);

}  // namespace pst
