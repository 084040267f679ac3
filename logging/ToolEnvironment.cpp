/*
 * Brings up the shared parts of a program in a fixed order: home folder, program folder, logger,
 * then text table. An unusable home folder throws before the logger or the table is touched.
 */
#include "logging/ToolEnvironment.h"

#include "logging/AppFolder.h"
#include "logging/Logger.h"
#include "logging/TextTable.h"

namespace pst {

std::string StartToolEnvironment(const std::string& homeOption) {
    const std::string exeFolder = ExecutableFolder();
    const std::string home = ResolveHomeFolder(homeOption, exeFolder);
    const std::string shipped = ShippedDefaultsFolder(exeFolder);
    if (const std::string problem = PrepareHomeFolder(home, shipped); !problem.empty())
        throw HomeFolderError(problem);
    SetProgramFolder(home);
    std::string config = ConfigFilePath();
    Logger::Instance().Init(config);
    TextTable::Instance().SetFiles(ProgramFolder() + kTextIdFileName,
                                   ProgramFolder() + kTextFileName);
    // Without a shipped folder the shipped paths stay empty, which the table's lookup treats as no
    // match.
    if (!shipped.empty())
        TextTable::Instance().SetShippedFiles(shipped + kTextIdFileName, shipped + kTextFileName);
    return config;
}

void StopToolEnvironment() {
    Logger::Release();
    TextTable::Release();
}

}  // namespace pst
