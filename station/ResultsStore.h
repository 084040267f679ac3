#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "station/RunRecord.h"

namespace pst::station {

// A store that cannot be opened, read or written; the text says which and why.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the station's runs are kept.
class ResultsStore {
public:
    virtual ~ResultsStore() = default;
    // Stores a finished run whole or not at all; a run already stored (same id) is kept once.
    // Throws StoreError when the run cannot be kept.
    virtual void Add(const RunRecord& run) = 0;
    // The runs the filter lets through, oldest first.
    virtual std::vector<RunRecord> Find(const RunFilter& filter) = 0;
    // Until every run added has reached where it is kept; false after the time-out.
    virtual bool Flush(std::chrono::milliseconds) { return true; }
    // What a reader of the store should know (runs still waiting to be sent); empty if none.
    virtual std::string Remark() { return {}; }
};

// The local queue of the runs on their way to a server, in the home folder.
inline constexpr const char* kServerQueueFile = "results-queue.db";

// The store a location names: "postgresql://..." (or "postgres://...") a shared server, with
// the queue in the home folder while it cannot be reached; a path an SQLite file; empty
// results.db in the home folder.
std::unique_ptr<ResultsStore> OpenResultsStore(const std::string& location,
                                               const std::string& homeFolder);

}  // namespace pst::station
