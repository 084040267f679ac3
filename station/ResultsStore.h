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

// A store that will not take the station's runs however often it is asked: no access, tables
// of another layout, a newer release's records.
class StoreRefused : public StoreError {
public:
    using StoreError::StoreError;
};

// Where the station's runs are kept.
class ResultsStore {
public:
    virtual ~ResultsStore() = default;
    // Whether the store takes runs: throws StoreError when it refuses them (no access, tables
    // of another layout, a newer release's records). A server out of reach is no refusal.
    virtual void Check() {}
    // Stores a run as it stands now, whole or not at all: a new one, or one stored before (same
    // id) brought up to date, so that each run is kept once. Throws StoreError when it cannot.
    virtual void Save(const RunRecord& run) = 0;
    // The runs the filter lets through, oldest first.
    virtual std::vector<RunRecord> Find(const RunFilter& filter) = 0;
    // Whether a run of this ESN and job hash ended ok.
    virtual bool HasOk(const std::string& esn, const std::string& jobHash) = 0;
    // Marks the runs the station left running (its program ended inside them) as interrupted,
    // found at `now`; how many there were. Called at the start, before any run of it is saved.
    virtual size_t MarkInterrupted(const std::string& station, const std::string& now) = 0;
    // Until every run saved has reached where it is kept; false after the time-out.
    virtual bool Flush(std::chrono::milliseconds) { return true; }
    // How many runs wait to be sent on (to a server out of reach).
    virtual size_t Waiting() { return 0; }
    // What a reader of the store should know (runs still waiting to be sent); empty if none.
    virtual std::string Remark() { return {}; }
};

// What the store is opened for: a report reads and never writes.
enum class StoreUse { kWrite, kRead };

// The local queue of the runs on their way to a server, in the home folder.
inline constexpr const char* kServerQueueFile = "results-queue.db";

// The store a location names: "postgresql://..." (or "postgres://...") a shared server, with
// the queue in the home folder while it cannot be reached; a path an SQLite file; empty
// results.db in the home folder. Read, a server is read directly (its queue is only counted)
// and a file is not made.
std::unique_ptr<ResultsStore> OpenResultsStore(const std::string& location,
                                               const std::string& homeFolder,
                                               StoreUse use = StoreUse::kWrite);

// Whether a location names a server.
bool IsServerLocation(const std::string& location);

}  // namespace pst::station
