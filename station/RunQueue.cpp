/*
 * Extends the SQLite run store with two tables: queued ties a run to the destination it waits for,
 * and sent_ok keeps what HasOk needs after the run itself is removed. Save fills the queue, Queued
 * lists it, and Sent empties it run by run once the server has the record. Save, Sent and the
 * queries hold m_mutex, and changes to several tables share one transaction, so a run and its
 * queue entry come and go together.
 */
#include "station/RunQueue.h"

#include <sqlite3.h>

#include <utility>

#include "station/RunSql.h"
#include "station/SqliteStatement.h"

namespace pst::station {
namespace {

constexpr const char* kCreateQueueTables[] = {
    "CREATE TABLE IF NOT EXISTS queued (run_id TEXT PRIMARY KEY, destination TEXT NOT NULL)",
    ("CREATE TABLE IF NOT EXISTS sent_ok (esn TEXT NOT NULL, job_hash TEXT NOT NULL, "
     "destination TEXT NOT NULL, PRIMARY KEY (esn, job_hash, destination))"),
    // Runs an earlier release queued did not note their server: they wait for none.
    "INSERT OR IGNORE INTO queued (run_id, destination) SELECT id, '' FROM runs",
};

constexpr const char* kSelectQueued =
    "SELECT id, station, job, job_hash, port, esn, version_before, version_after, result, "
    "code, text, started, ended, operator FROM runs WHERE id IN "
    "(SELECT run_id FROM queued WHERE destination = $1) ORDER BY started, id";

}  // namespace

RunQueue::RunQueue(const std::string& path, std::string destination, StoreUse use)
    : SqliteStore(path, use), m_destination(std::move(destination)) {
    // Without a database m_hasQueueTables stays false, and the queries answer false, 0 or an empty
    // list.
    if (!m_db) return;
    if (use == StoreUse::kWrite) {
        InTransaction([this] {
            for (const char* create : kCreateQueueTables) Execute(create);
        });
        m_hasQueueTables = true;
    } else {
        // A reader makes no tables: a file without them counts as an empty queue.
        Statement exists(*this,
                         "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'queued'");
        m_hasQueueTables = exists.Step();
    }
}

void RunQueue::Save(const RunRecord& run) {
    std::lock_guard lock(m_mutex);
    InTransaction([&] {
        SaveRun(run);
        // Saving a known id again replaces its row, so a run waits once, for the destination it
        // was last saved for.
        Statement(*this, "INSERT OR REPLACE INTO queued (run_id, destination) VALUES ($1, $2)")
            .Bind(run.id)
            .Bind(m_destination)
            .Step();
    });
}

bool RunQueue::HasOk(const std::string& esn, const std::string& jobHash) {
    std::lock_guard lock(m_mutex);
    if (!m_hasQueueTables) return false;
    // The first half finds ok runs already sent, the second those still queued; either one is
    // enough.
    Statement ok(*this,
                 "SELECT 1 FROM sent_ok WHERE esn = $1 AND job_hash = $2 AND destination = $3 "
                 "UNION ALL SELECT 1 FROM runs JOIN queued ON queued.run_id = runs.id WHERE "
                 "esn = $1 AND job_hash = $2 AND result = 'ok' AND destination = $3 LIMIT 1");
    ok.Bind(esn).Bind(jobHash).Bind(m_destination);
    return ok.Step();
}

std::vector<RunRecord> RunQueue::Queued() {
    std::lock_guard lock(m_mutex);
    if (!m_hasQueueTables) return {};
    return FindRuns(kSelectQueued, {m_destination});
}

bool RunQueue::Sent(const RunRecord& run) {
    std::lock_guard lock(m_mutex);
    bool unchanged = false;
    InTransaction([&] {
        // The sender works on a copy. If it sent a run as running and the run was saved as ok
        // meanwhile, the two differ: nothing is removed, false comes back, and a later round sends
        // the ok state.
        unchanged = FindRun(run.id) == run;
        if (!unchanged) return;
        RemoveRun(run.id);
        Statement(*this, "DELETE FROM queued WHERE run_id = $1").Bind(run.id).Step();
        if (run.result == kResultOk)
            Statement(*this,
                      "INSERT OR IGNORE INTO sent_ok (esn, job_hash, destination) "
                      "VALUES ($1, $2, $3)")
                .Bind(run.esn)
                .Bind(run.jobHash)
                .Bind(m_destination)
                .Step();
    });
    return unchanged;
}

size_t RunQueue::Waiting() {
    std::lock_guard lock(m_mutex);
    if (!m_hasQueueTables) return 0;
    Statement count(*this, "SELECT COUNT(*) FROM queued WHERE destination = $1");
    count.Bind(m_destination).Step();
    return static_cast<size_t>(count.Int(0));
}

size_t RunQueue::WaitingElsewhere() {
    std::lock_guard lock(m_mutex);
    if (!m_hasQueueTables) return 0;
    Statement count(*this, "SELECT COUNT(*) FROM queued WHERE destination <> $1");
    count.Bind(m_destination).Step();
    return static_cast<size_t>(count.Int(0));
}

}  // namespace pst::station
