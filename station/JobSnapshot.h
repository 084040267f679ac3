#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

#include "station/StationJob.h"

namespace pst::station {

// The job's files (images, parameter files, PRL) read once at the start into a private folder,
// so that every terminal gets the bytes that were checked and hashed, whatever happens to the
// files on disk later; what changes there is told once.
class JobSnapshot {
public:
    // Copies the files into a new folder inside `parentFolder`, marked with this process, and
    // first removes the folders there of stations that are gone; throws JobError naming a file
    // that cannot be read or copied.
    JobSnapshot(const StationJob& job, const std::string& configPath,
                const std::string& parentFolder);
    ~JobSnapshot();
    JobSnapshot(const JobSnapshot&) = delete;
    JobSnapshot& operator=(const JobSnapshot&) = delete;

    // The job with its files in the snapshot.
    const StationJob& Job() const { return m_job; }
    // JobHash of the job as it was read: its files' names, the bytes of the copies.
    std::string Hash() const;
    // The files changed, replaced or removed on disk since they were read, each named once.
    std::vector<std::string> NewlyChanged();

private:
    struct Original {
        std::string path;
        std::string copy;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool told = false;
    };
    // Copies one file into the snapshot as `name`; its copy's path.
    std::string Copy(const std::string& path, const std::string& name);

    StationJob m_job;
    std::string m_folder;
    std::vector<Original> m_originals;
};

}  // namespace pst::station
