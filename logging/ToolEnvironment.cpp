#include "logging/ToolEnvironment.h"

#include "logging/AppFolder.h"
#include "logging/Logger.h"
#include "logging/TextTable.h"

namespace pst {

std::string StartToolEnvironment(const std::string& homeOption) {
    const std::string exeFolder = ExecutableFolder();
    const std::string home = ResolveHomeFolder(homeOption, exeFolder);
    if (const std::string problem = PrepareHomeFolder(home, ShippedDefaultsFolder(exeFolder));
        !problem.empty())
        throw HomeFolderError(problem);
    SetProgramFolder(home);
    std::string config = ConfigFilePath();
    Logger::Instance().Init(config);
    TextTable::Instance().SetFiles(ProgramFolder() + kTextIdFileName,
                                   ProgramFolder() + kTextFileName);
    return config;
}

void StopToolEnvironment() {
    Logger::Release();
    TextTable::Release();
}

}  // namespace pst
