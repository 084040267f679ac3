/*
 * Builds a throwaway settings folder for one download: a uniquely named directory, a copy of the
 * given file in it, then the job's values written over that copy. The object owns the folder, and
 * its destructor deletes it with everything inside.
 */
#include "station/DownloadConfig.h"

#include <stdlib.h>

#include <filesystem>

#include "download/DloadKeys.h"
#include "logging/IniFile.h"
#include "logging/ToolConfig.h"

namespace pst::station {

DownloadConfig::DownloadConfig(const std::string& configPath, const DownloadStep& step) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "mv215pst-station-XXXXXX").string();
    if (!::mkdtemp(folder.data())) throw JobError("cannot make a folder for the download settings");
    m_folder = folder;
    m_path = m_folder + "/ToolCfg.ini";
    std::error_code ec;
    std::filesystem::copy_file(configPath, m_path, ec);
    const IniFile ini(m_path);
    if (ec || !ini.WriteInt(cfg::kDownloader, cfg::dload::kType, step.type) ||
        !ini.WriteString(cfg::kDownloader, cfg::dload::kFilesFolder, step.folder) ||
        !ini.WriteInt(cfg::kDownloader, cfg::dload::kAutoBackupRestore, step.backup ? 1 : 0) ||
        !ini.WriteString(cfg::kDownloader, cfg::dload::kHomeConfig,
                         std::filesystem::absolute(configPath).string())) {
        // A constructor that throws gets no destructor call, so the folder must be removed here or
        // it would stay behind in the temporary directory.
        std::filesystem::remove_all(m_folder, ec);
        throw JobError("cannot copy " + configPath + " for the download settings");
    }
}

DownloadConfig::~DownloadConfig() {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

}  // namespace pst::station
