#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
    std::string operatorId;
    bool again = false;  // a terminal with an ok run of this job on record is done again
    int stopAfter = 0;   // ends after this many terminals were done; 0 runs on
    uint32_t rescanMs = 250;
    std::function<void()> onTick;  // called at each rescan, on the station's thread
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

    // Watches the ports until the stop; true when the store took every run it was given.
    bool Run();
    // The runs whose end the store never took (told to the user by the caller).
    std::vector<RunRecord> UnrecordedRuns() const;

    // For the workers.
    const StationOptions& Options() const { return m_options; }
    StatusView& View() { return m_view; }
    bool Stopping() const { return m_options.run.stop->load() != kRunOn; }
    // Whether it ended because its count of terminals was done (not because it was stopped).
    bool DidItsCount() const;
    // Whether the store holds an ok run of the ESN and this job; nothing when it cannot tell.
    std::optional<bool> IsDone(const std::string& esn, const std::string& port);
    // Stores the run as it stands; false (shown on the port and for the station) when the
    // store refused it.
    bool Save(const RunRecord& run);
    // A run whose end could not be stored before the stop.
    void Unrecorded(const RunRecord& run);
    // Counts a run that ended and was stored.
    void Count(const RunRecord& run);

private:
    void StoreFails(const std::string& port, const std::string& esn, const std::string& why);
    void StoreWorks();
    void ShowWaiting();

    StationOptions m_options;
    ResultsStore& m_store;
    StatusView& m_view;
    mutable std::mutex m_mutex;
    int m_doneCount = 0;
    bool m_storeFailed = false;
    std::string m_storeProblem;  // why the store refuses runs now; empty while it takes them
    std::atomic<size_t> m_waiting{0};
    std::vector<RunRecord> m_unrecorded;
    std::map<std::string, std::unique_ptr<PortWorker>> m_workers;
};

}  // namespace pst::station
