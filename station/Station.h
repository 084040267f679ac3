#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "station/JobRun.h"
#include "station/PortScan.h"
#include "station/ResultsStore.h"
#include "station/StatusView.h"

namespace pst::station {

struct StationOptions {
    RunSettings run;         // job, download configuration, SPC and the stop level
    std::string configPath;  // the home folder's ToolCfg.ini, for the link
    std::string jobHash;
    PortScan ports;
    bool again = false;  // a terminal done in this run is done again
    int stopAfter = 0;   // ends after this many terminals were done; 0 runs on
    uint32_t rescanMs = 250;
};

class PortWorker;

// Runs the job on every terminal that appears on the ports, one worker thread per port, and
// keeps every run in the store. Ends when the stop level is raised (or enough were done),
// once each worker reached a safe point.
class Station {
public:
    Station(StationOptions options, ResultsStore& store, StatusView& view);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Watches the ports until the stop; true when no run failed to be stored.
    bool Run();

    // For the workers.
    const StationOptions& Options() const { return m_options; }
    StatusView& View() { return m_view; }
    bool Stopping() const { return m_options.run.stop->load() != kRunOn; }
    // Whether it ended because its count of terminals was done (not because it was stopped).
    bool DidItsCount() const;
    bool IsDone(const std::string& esn);
    // Stores a finished run and counts it; false when the store refused it.
    bool Record(const RunRecord& run);

private:
    StationOptions m_options;
    ResultsStore& m_store;
    StatusView& m_view;
    mutable std::mutex m_mutex;
    std::set<std::string> m_done;  // ESNs whose job ended ok in this run
    int m_doneCount = 0;
    bool m_storeFailed = false;
    std::map<std::string, std::unique_ptr<PortWorker>> m_workers;
};

}  // namespace pst::station
