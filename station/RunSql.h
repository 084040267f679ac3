#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "station/RunRecord.h"

// The records' tables and statements, the same for SQLite and PostgreSQL; parameters are
// numbered ($1, $2 ...) and bound, never written into the text.
namespace pst::station::sql {

// 2: the operator, and each step's start and end.
inline constexpr int kSchemaVersion = 2;

// Each table, and a select of every column the statements below use, which a table of another
// layout fails; a table is checked before the next refers to it.
struct Table {
    const char* create;
    const char* check;
};
inline constexpr Table kTables[] = {
    {"CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
     "SELECT version FROM schema_version WHERE 1 = 0"},
    {"CREATE TABLE IF NOT EXISTS runs (id TEXT PRIMARY KEY, station TEXT NOT NULL, "
     "job TEXT NOT NULL, job_hash TEXT NOT NULL, port TEXT NOT NULL, esn TEXT NOT NULL, "
     "version_before TEXT NOT NULL, version_after TEXT NOT NULL, result TEXT NOT NULL, "
     "code BIGINT NOT NULL, text TEXT NOT NULL, started TEXT NOT NULL, ended TEXT NOT NULL, "
     "operator TEXT NOT NULL DEFAULT '')",
     "SELECT id, station, job, job_hash, port, esn, version_before, version_after, result, "
     "code, text, started, ended FROM runs WHERE 1 = 0"},
    {"CREATE TABLE IF NOT EXISTS steps (run_id TEXT NOT NULL REFERENCES runs (id), "
     "seq INTEGER NOT NULL, name TEXT NOT NULL, result TEXT NOT NULL, code BIGINT NOT NULL, "
     "text TEXT NOT NULL, started TEXT NOT NULL DEFAULT '', ended TEXT NOT NULL DEFAULT '', "
     "PRIMARY KEY (run_id, seq))",
     "SELECT run_id, seq, name, result, code, text FROM steps WHERE 1 = 0"},
    {"CREATE INDEX IF NOT EXISTS runs_started ON runs (started)", nullptr},
};

// The columns of records version 2, checked once the tables are up to date.
inline constexpr const char* kCheckVersion2[] = {
    "SELECT operator FROM runs WHERE 1 = 0",
    "SELECT started, ended FROM steps WHERE 1 = 0",
};

// What a store of records version 1 lacks.
inline constexpr const char* kUpgradeFrom1[] = {
    "ALTER TABLE runs ADD COLUMN operator TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE steps ADD COLUMN started TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE steps ADD COLUMN ended TEXT NOT NULL DEFAULT ''",
};

inline constexpr const char* kSelectVersion = "SELECT version FROM schema_version";
inline constexpr const char* kInsertVersion = "INSERT INTO schema_version (version) VALUES ($1)";
inline constexpr const char* kUpdateVersion = "UPDATE schema_version SET version = $1";

// A run as it stands now: new, or brought up to date (its steps are written anew).
inline constexpr const char* kSaveRun =
    "INSERT INTO runs (id, station, job, job_hash, port, esn, version_before, version_after, "
    "result, code, text, started, ended, operator) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) "
    "ON CONFLICT (id) DO UPDATE SET station = excluded.station, job = excluded.job, "
    "job_hash = excluded.job_hash, port = excluded.port, esn = excluded.esn, "
    "version_before = excluded.version_before, version_after = excluded.version_after, "
    "result = excluded.result, code = excluded.code, text = excluded.text, "
    "started = excluded.started, ended = excluded.ended, operator = excluded.operator";
inline constexpr const char* kInsertStep =
    "INSERT INTO steps (run_id, seq, name, result, code, text, started, ended) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";

// An empty filter value lets every run through.
inline constexpr const char* kSelectRuns =
    "SELECT id, station, job, job_hash, port, esn, version_before, version_after, result, "
    "code, text, started, ended, operator FROM runs WHERE "
    "(CAST($1 AS TEXT) = '' OR started >= $1) AND (CAST($2 AS TEXT) = '' OR esn = $2) AND "
    "(CAST($3 AS TEXT) = '' OR result = $3) AND (CAST($4 AS TEXT) = '' OR job = $4) AND "
    "(CAST($5 AS TEXT) = '' OR station = $5) ORDER BY started, id";
inline constexpr const char* kSelectRun =
    "SELECT id, station, job, job_hash, port, esn, version_before, version_after, result, "
    "code, text, started, ended, operator FROM runs WHERE id = $1";
inline constexpr const char* kSelectSteps =
    "SELECT name, result, code, text, started, ended FROM steps WHERE run_id = $1 ORDER BY seq";

inline constexpr const char* kHasOk =
    "SELECT 1 FROM runs WHERE esn = $1 AND job_hash = $2 AND result = 'ok' LIMIT 1";

// Runs a station left running: its program ended inside them.
inline constexpr const char* kSelectLeftRunning =
    "SELECT id FROM runs WHERE result = 'running' AND station = $1";
// SQLite numbers the parameters in the order they appear: they stand in that order.
inline constexpr const char* kMarkRunInterrupted =
    "UPDATE runs SET result = 'interrupted', code = $1, text = $2, ended = $3 WHERE id = $4";
inline constexpr const char* kMarkStepsInterrupted =
    "UPDATE steps SET result = 'interrupted', code = $1, text = $2, ended = $3 "
    "WHERE run_id = $4 AND result = 'running'";

inline constexpr const char* kDeleteSteps = "DELETE FROM steps WHERE run_id = $1";
inline constexpr const char* kDeleteRun = "DELETE FROM runs WHERE id = $1";

// What an interrupted run's record says, with the time it was found.
inline std::string InterruptedText(const std::string& foundAt) {
    return "the station ended inside this run (found running at its next start, " + foundAt +
           "): the terminal's state is unknown; mv215pst-cli info tells it";
}

// A select of runs or steps for a store of records version 1, which lacks the newer columns.
inline std::string ForVersion(std::string select, int version) {
    if (version >= 2) return select;
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{", operator FROM", ", '' FROM"},
          {", started, ended FROM steps", ", '', '' FROM steps"}})
        if (const size_t at = select.find(from); at != std::string::npos)
            select.replace(at, from.size(), to);
    return select;
}

// The filter's values in the order kSelectRuns binds them.
inline std::vector<std::string> FilterValues(const RunFilter& filter) {
    return {filter.since, filter.esn, filter.result, filter.job, filter.station};
}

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
    run.operatorId = text(column++);
    return run;
}

// A step from a row of kSelectSteps.
template <class Text, class Integer>
StepRecord StepFromRow(const Text& text, const Integer& integer) {
    return {text(0), text(1), integer(2), text(3), text(4), text(5)};
}

}  // namespace pst::station::sql
