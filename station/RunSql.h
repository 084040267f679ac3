#pragma once

#include <cstdint>
#include <string>

#include "station/RunRecord.h"

// The records' tables and statements, the same for SQLite and PostgreSQL; parameters are
// numbered ($1, $2 ...) and bound, never written into the text.
namespace pst::station::sql {

inline constexpr int kSchemaVersion = 1;

inline constexpr const char* kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS runs (id TEXT PRIMARY KEY, station TEXT NOT NULL, "
    "job TEXT NOT NULL, job_hash TEXT NOT NULL, port TEXT NOT NULL, esn TEXT NOT NULL, "
    "version_before TEXT NOT NULL, version_after TEXT NOT NULL, result TEXT NOT NULL, "
    "code BIGINT NOT NULL, text TEXT NOT NULL, started TEXT NOT NULL, ended TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS steps (run_id TEXT NOT NULL REFERENCES runs (id), "
    "seq INTEGER NOT NULL, name TEXT NOT NULL, result TEXT NOT NULL, code BIGINT NOT NULL, "
    "text TEXT NOT NULL, PRIMARY KEY (run_id, seq))",
    "CREATE INDEX IF NOT EXISTS runs_started ON runs (started)",
};

inline constexpr const char* kSelectVersion = "SELECT version FROM schema_version";
inline constexpr const char* kInsertVersion = "INSERT INTO schema_version (version) VALUES ($1)";

// Returns the id when the run is new, nothing when it was stored before.
inline constexpr const char* kInsertRun =
    "INSERT INTO runs (id, station, job, job_hash, port, esn, version_before, version_after, "
    "result, code, text, started, ended) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) "
    "ON CONFLICT (id) DO NOTHING RETURNING id";
inline constexpr const char* kInsertStep =
    "INSERT INTO steps (run_id, seq, name, result, code, text) VALUES ($1, $2, $3, $4, $5, $6)";

// An empty filter value lets every run through.
inline constexpr const char* kSelectRuns =
    "SELECT id, station, job, job_hash, port, esn, version_before, version_after, result, "
    "code, text, started, ended FROM runs WHERE (CAST($1 AS TEXT) = '' OR started >= $1) AND "
    "(CAST($2 AS TEXT) = '' OR esn = $2) ORDER BY started, id";
inline constexpr const char* kSelectSteps =
    "SELECT name, result, code, text FROM steps WHERE run_id = $1 ORDER BY seq";

inline constexpr const char* kDeleteSteps = "DELETE FROM steps WHERE run_id = $1";
inline constexpr const char* kDeleteRun = "DELETE FROM runs WHERE id = $1";

// A run (without its steps) from a row of kSelectRuns, its columns read through text(column)
// and integer(column).
template <class Text, class Integer>
RunRecord RunFromRow(const Text& text, const Integer& integer) {
    RunRecord run;
    std::string* fields[] = {&run.id,    &run.station, &run.job,           &run.jobHash,
                             &run.port,  &run.esn,     &run.versionBefore, &run.versionAfter,
                             &run.result};
    int column = 0;
    for (std::string* field : fields) *field = text(column++);
    run.code = integer(column++);
    run.text = text(column++);
    run.started = text(column++);
    run.ended = text(column++);
    return run;
}

}  // namespace pst::station::sql
