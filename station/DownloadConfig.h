#pragma once

#include <string>

#include "station/StationJob.h"

namespace pst::station {

// A private copy of the home folder's ToolCfg.ini with the job's download type, image folder
// and backup in [DOWNLOADER], so the file lists and other settings are the home folder's and
// the home file is never written. Removed with the object.
class DownloadConfig {
public:
    // Throws JobError when the copy cannot be made.
    DownloadConfig(const std::string& configPath, const DownloadStep& step);
    ~DownloadConfig();
    DownloadConfig(const DownloadConfig&) = delete;
    DownloadConfig& operator=(const DownloadConfig&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

}  // namespace pst::station
