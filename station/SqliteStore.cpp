#include "station/SqliteStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "logging/PrivateFile.h"
#include "station/RunSql.h"

namespace pst::station {

// One prepared statement, its parameters bound in order.
class SqliteStore::Statement {
public:
    Statement(SqliteStore& store, const char* sql) : m_store(store) {
        if (sqlite3_prepare_v2(store.m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            store.Fail("cannot prepare a statement");
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(const std::string& text) {
        Check(sqlite3_bind_text(m_statement, ++m_bound, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int64_t value) {
        Check(sqlite3_bind_int64(m_statement, ++m_bound, value));
        return *this;
    }
    // True while a row is there to read.
    bool Step() {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) m_store.Fail("cannot write or read the runs");
        return false;
    }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(m_statement, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) m_store.Fail("cannot bind a value");
    }

    SqliteStore& m_store;
    sqlite3_stmt* m_statement = nullptr;
    int m_bound = 0;
};

SqliteStore::SqliteStore(const std::string& path) : m_path(path) {
    // The records name terminals and the people's runs: a new file is the user's alone, and
    // SQLite gives its journal the file's mode.
    if (!CreateNewFile(path) && errno != EEXIST)
        throw StoreError(path + ": cannot be created: " + std::strerror(errno));
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw StoreError(path + ": cannot be opened: " + why);
    }
    try {
        // Several stations' programs may share one file: wait for a writer instead of failing.
        sqlite3_busy_timeout(m_db, 10000);
        Execute("PRAGMA journal_mode=WAL");
        Execute("PRAGMA synchronous=FULL");
        Execute("PRAGMA foreign_keys=ON");
        InTransaction([this] {
            for (const char* create : sql::kCreateTables) Execute(create);
            Statement version(*this, sql::kSelectVersion);
            if (!version.Step()) {
                Statement insert(*this, sql::kInsertVersion);
                insert.Bind(int64_t{sql::kSchemaVersion}).Step();
            } else if (version.Int(0) > sql::kSchemaVersion) {
                throw StoreError(m_path + ": written by a newer release (records version " +
                                 std::to_string(version.Int(0)) + ")");
            }
        });
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

SqliteStore::~SqliteStore() { sqlite3_close(m_db); }

void SqliteStore::Fail(const std::string& what) const {
    throw StoreError(m_path + ": " + what + ": " + sqlite3_errmsg(m_db));
}

void SqliteStore::Execute(const char* statement) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, statement, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError(m_path + ": " + why);
    }
}

void SqliteStore::InTransaction(const std::function<void()>& work) {
    Execute("BEGIN IMMEDIATE");
    try {
        work();
        Execute("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteStore::Add(const RunRecord& run) {
    std::lock_guard lock(m_mutex);
    InTransaction([&] {
        Statement insert(*this, sql::kInsertRun);
        insert.Bind(run.id)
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
            .Bind(run.ended);
        if (!insert.Step()) return;  // stored before
        int64_t seq = 0;
        for (const auto& step : run.steps) {
            Statement add(*this, sql::kInsertStep);
            add.Bind(run.id)
                .Bind(++seq)
                .Bind(step.name)
                .Bind(step.result)
                .Bind(step.code)
                .Bind(step.text)
                .Step();
        }
    });
}

std::vector<RunRecord> SqliteStore::Find(const RunFilter& filter) {
    std::lock_guard lock(m_mutex);
    std::vector<RunRecord> runs;
    Statement select(*this, sql::kSelectRuns);
    select.Bind(filter.since).Bind(filter.esn);
    while (select.Step())
        runs.push_back(sql::RunFromRow([&](int c) { return select.Text(c); },
                                       [&](int c) { return select.Int(c); }));
    for (auto& run : runs) {
        Statement steps(*this, sql::kSelectSteps);
        steps.Bind(run.id);
        while (steps.Step())
            run.steps.push_back({steps.Text(0), steps.Text(1), steps.Int(2), steps.Text(3)});
    }
    return runs;
}

void SqliteStore::Remove(const std::string& id) {
    std::lock_guard lock(m_mutex);
    InTransaction([&] {
        Statement(*this, sql::kDeleteSteps).Bind(id).Step();
        Statement(*this, sql::kDeleteRun).Bind(id).Step();
    });
}

}  // namespace pst::station
