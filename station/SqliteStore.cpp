/*
 * Keeps runs and their steps in an SQLite database over one connection. Opening for writing
 * creates or upgrades the tables; opening for reading only learns the version of the records,
 * which later shapes the selects in FindRuns. Save, MarkInterrupted and Remove take the mutex and
 * pass their work to InTransaction, while Find and HasOk take it and read directly. SaveRun,
 * FindRuns, FindRun and RemoveRun take no lock themselves.
 */
#include "station/SqliteStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "logging/PrivateFile.h"
#include "station/RunSql.h"
#include "station/SqliteStatement.h"

namespace pst::station {

SqliteStore::SqliteStore(const std::string& path, StoreUse use) : m_path(path) {
    // A link planted in the file's place would take the records elsewhere: refused by name,
    // and SQLite is told not to follow one that appears after this look.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw StoreError(path +
                         ": is a symbolic link, and records are never read or written through "
                         "one; name the file itself");
    // Leaves m_db null and m_version 0, the state that Save, FindRuns, HasOk and Remark test for.
    if (use == StoreUse::kRead && !std::filesystem::exists(path)) return;
    // The records name terminals and the people's runs: a new file is the user's alone, and
    // SQLite gives its journal the file's mode.
    if (use == StoreUse::kWrite && !CreateNewFile(path) && errno != EEXIST)
        throw StoreError(path + ": cannot be created: " + std::strerror(errno));
    const int flags =
        use == StoreUse::kRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed; it is null only when memory ran out. The message is copied first because it
        // belongs to the handle.
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw StoreError(path + ": cannot be opened: " + why);
    }
    // The destructor does not run when a constructor throws, so the handler closes the connection.
    // Statements declared inside the try are finalized before that, as sqlite3_close needs.
    try {
        // Several stations' programs may share one file: wait for a writer instead of failing.
        sqlite3_busy_timeout(m_db, 10000);
        if (use == StoreUse::kWrite) {
            Execute("PRAGMA journal_mode=WAL");
            Execute("PRAGMA synchronous=FULL");
            Execute("PRAGMA foreign_keys=ON");
            InTransaction([this] { MakeTables(); });
        } else {
            // Preparing a select on a missing table would throw, so the table is looked for first.
            // Without it m_version stays 0 and finds come back empty.
            Statement exists(*this,
                             "SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                             "name = 'schema_version'");
            if (exists.Step()) {
                Statement version(*this, sql::kSelectVersion);
                m_version = version.Step() ? static_cast<int>(version.Int(0)) : 0;
            }
            if (m_version > sql::kSchemaVersion)
                throw StoreRefused(m_path + ": written by a newer release (records version " +
                                   std::to_string(m_version) + ")");
        }
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

// Runs inside the constructor's transaction, so a refusal or a failed upgrade rolls back
// everything done here. Tables come first, then the version row: none means a new file and gets
// one inserted, a lower one is upgraded and updated, an equal one is left alone.
void SqliteStore::MakeTables() {
    for (const auto& table : sql::kTables) {
        Execute(table.create);
        if (table.check) CheckLayout(table.check);
    }
    Statement version(*this, sql::kSelectVersion);
    m_version = version.Step() ? static_cast<int>(version.Int(0)) : 0;
    if (m_version > sql::kSchemaVersion)
        throw StoreRefused(m_path + ": written by a newer release (records version " +
                           std::to_string(m_version) + ")");
    if (m_version == 0) {
        Statement(*this, sql::kInsertVersion).Bind(int64_t{sql::kSchemaVersion}).Step();
    } else if (m_version < sql::kSchemaVersion) {
        for (const char* upgrade : sql::kUpgradeFrom1) Execute(upgrade);
        Statement(*this, sql::kUpdateVersion).Bind(int64_t{sql::kSchemaVersion}).Step();
    }
    m_version = sql::kSchemaVersion;
    // Checked last, so that an older file is judged by its upgraded tables.
    for (const char* check : sql::kCheckVersion2) CheckLayout(check);
}

// Running the select is itself the test: it fails if it names a table or column the file lacks.
// Any rows it returns are ignored.
void SqliteStore::CheckLayout(const char* select) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, select, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreRefused(m_path + ": its tables are of another layout (" + why + ")");
    }
}

SqliteStore::~SqliteStore() { sqlite3_close(m_db); }

// Reads the connection's latest error, so call it before anything else uses the connection.
void SqliteStore::Fail(const std::string& what) const {
    throw StoreError(m_path + ": " + what + ": " + sqlite3_errmsg(m_db));
}

void SqliteStore::Execute(const char* statement) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, statement, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before the free, since SQLite allocated the text and the throw would otherwise
        // leak it.
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError(m_path + ": " + why);
    }
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and not
// halfway through the work. The work must not call InTransaction again, as SQLite refuses a nested
// BEGIN.
void SqliteStore::InTransaction(const std::function<void()>& work) {
    Execute("BEGIN IMMEDIATE");
    try {
        work();
        Execute("COMMIT");
    } catch (...) {
        // The result is ignored so that the caller gets the first exception, not one about the
        // rollback.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The order of the binds has to match the placeholders in the SQL.
void SqliteStore::SaveRun(const RunRecord& run) {
    Statement save(*this, sql::kSaveRun);
    save.Bind(run.id)
        .Bind(run.station)
        .Bind(run.job)
        .Bind(run.jobHash)
        .Bind(run.port)
        .Bind(run.esn)
        .Bind(run.versionBefore)
        .Bind(run.versionAfter)
        .Bind(run.result)
        .Bind(run.code)
        .Bind(run.text)
        .Bind(run.started)
        .Bind(run.ended)
        .Bind(run.operatorId)
        .Step();
    // Steps are replaced as a whole: saving a run with three steps over one stored with two
    // deletes both, then inserts three numbered 1 to 3.
    Statement(*this, sql::kDeleteSteps).Bind(run.id).Step();
    int64_t seq = 0;
    for (const auto& step : run.steps) {
        Statement add(*this, sql::kInsertStep);
        add.Bind(run.id)
            .Bind(++seq)
            .Bind(step.name)
            .Bind(step.result)
            .Bind(step.code)
            .Bind(step.text)
            .Bind(step.started)
            .Bind(step.ended)
            .Step();
    }
}

void SqliteStore::Save(const RunRecord& run) {
    std::lock_guard lock(m_mutex);
    if (!m_db) throw StoreError(m_path + ": opened to be read only");
    InTransaction([&] { SaveRun(run); });
}

// Reads all matching runs first, then the steps of each. The values are bound in the order given,
// so they must follow the placeholders of the select.
std::vector<RunRecord> SqliteStore::FindRuns(const std::string& select,
                                             const std::vector<std::string>& values) {
    std::vector<RunRecord> runs;
    if (!m_db || m_version == 0) return runs;
    Statement found(*this, sql::ForVersion(select, m_version).c_str());
    for (const auto& value : values) found.Bind(value);
    while (found.Step())
        runs.push_back(sql::RunFromRow([&](int c) { return found.Text(c); },
                                       [&](int c) { return found.Int(c); }));
    const std::string selectSteps = sql::ForVersion(sql::kSelectSteps, m_version);
    for (auto& run : runs) {
        // A new statement for each run, because Bind only counts upwards and has no way back to
        // the first parameter.
        Statement steps(*this, selectSteps.c_str());
        steps.Bind(run.id);
        while (steps.Step())
            run.steps.push_back(sql::StepFromRow([&](int c) { return steps.Text(c); },
                                                 [&](int c) { return steps.Int(c); }));
    }
    return runs;
}

std::vector<RunRecord> SqliteStore::Find(const RunFilter& filter) {
    std::lock_guard lock(m_mutex);
    return FindRuns(sql::kSelectRuns, sql::FilterValues(filter));
}

// The caller must hold m_mutex, which is not recursive. An unknown id gives nullopt.
std::optional<RunRecord> SqliteStore::FindRun(const std::string& id) {
    auto runs = FindRuns(sql::kSelectRun, {id});
    if (runs.empty()) return std::nullopt;
    return std::move(runs.front());
}

bool SqliteStore::HasOk(const std::string& esn, const std::string& jobHash) {
    std::lock_guard lock(m_mutex);
    if (!m_db || m_version == 0) return false;
    Statement ok(*this, sql::kHasOk);
    ok.Bind(esn).Bind(jobHash);
    // The values are not read; one row coming back is the answer.
    return ok.Step();
}

size_t SqliteStore::MarkInterrupted(const std::string& station, const std::string& now) {
    std::lock_guard lock(m_mutex);
    size_t marked = 0;
    InTransaction([&] {
        // The ids are collected before the first update, so the select has finished when the rows
        // it searched begin to change.
        std::vector<std::string> ids;
        Statement left(*this, sql::kSelectLeftRunning);
        left.Bind(station);
        while (left.Step()) ids.push_back(left.Text(0));
        const std::string text = sql::InterruptedText(now);
        for (const auto& id : ids) {
            Statement(*this, sql::kMarkRunInterrupted)
                .Bind(kCodeInterrupted)
                .Bind(text)
                .Bind(now)
                .Bind(id)
                .Step();
            Statement(*this, sql::kMarkStepsInterrupted)
                .Bind(kCodeInterrupted)
                .Bind(text)
                .Bind(now)
                .Bind(id)
                .Step();
        }
        marked = ids.size();
    });
    return marked;
}

std::string SqliteStore::Remark() {
    if (!m_db) return m_path + " holds no runs yet";
    return {};
}

// Steps go first: with foreign keys enforced, steps that refer to a run could block its deletion.
void SqliteStore::RemoveRun(const std::string& id) {
    Statement(*this, sql::kDeleteSteps).Bind(id).Step();
    Statement(*this, sql::kDeleteRun).Bind(id).Step();
}

void SqliteStore::Remove(const std::string& id) {
    std::lock_guard lock(m_mutex);
    InTransaction([&] { RemoveRun(id); });
}

}  // namespace pst::station
