#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "station/TerminalTable.h"

namespace pst::station {

// A job file that cannot be used; the text names the file and what is wrong with it.
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DownloadStep {
    int type = 0;
    std::string folder;  // absolute
    bool force = false;
    bool backup = false;
};

// What a station does to each terminal, in this order: the download, the NAM, MIP and Others
// pages, the PRL, then the read-back. A step the file leaves out is not done. Paths are made
// absolute against the job file's folder.
struct StationJob {
    std::string path;
    std::string name;
    std::optional<DownloadStep> download;
    std::string nam;
    std::string mip;
    std::string others;
    std::string prl;
    // [PARAMS] TABLE: each terminal's values by its ESN, over the NAM and MIP files.
    std::shared_ptr<const TerminalTable> table;
    bool readBack = false;
    // [STATION]: the name in the records (default the host's), where they go (a file relative
    // to the job's folder, or a server) and who runs the station.
    std::string stationName;
    std::string results;
    std::string operatorId;

    // The files the job uses besides itself and the images, in step order, then the table.
    std::vector<std::string> ParamFiles() const;
    bool WritesPages() const { return !nam.empty() || !mip.empty() || !others.empty(); }
};

// Reads a job file; throws JobError for an unknown section or key (by name), a value that is
// not allowed, a file that cannot be read or a table that cannot be used. The other files it
// names are checked by CheckJob.
StationJob LoadJob(const std::string& path);

}  // namespace pst::station
