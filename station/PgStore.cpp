/*
 * Keeps run records in a PostgreSQL server through libpq and reads them back. Each public method
 * takes the mutex and then calls Connect, which reuses a working connection or makes one and
 * checks the stored records version before any run is touched. Statements pass through Exec, which
 * turns a server error into an exception by way of Fail, and related writes are grouped by
 * InTransaction. The version found on connecting is kept in m_version and steers the later reads.
 * Locations and libpq messages have their passwords masked before they enter an exception's text.
 */
#include "station/PgStore.h"

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "station/RunSql.h"

namespace pst::station {

namespace {

// Serialises the first creation of the tables among stations that start together.
constexpr const char* kLockSchema = "SELECT pg_advisory_xact_lock(215021)";

}  // namespace

namespace {

// Where the passwords stand in a location: after "user:" in the address, and as password=.
std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& location) {
    std::vector<std::pair<size_t, size_t>> spans;
    const size_t scheme = location.find("://");
    if (scheme != std::string::npos) {
        const size_t start = scheme + 3;
        const size_t at = location.find('@', start);
        const size_t slash = location.find('/', start);
        const size_t colon = location.find(':', start);
        if (at != std::string::npos && (slash == std::string::npos || at < slash) &&
            colon != std::string::npos && colon < at)
            spans.emplace_back(colon + 1, at - colon - 1);
    }
    for (size_t key = location.find("password="); key != std::string::npos;
         key = location.find("password=", key + 1)) {
        // 9 is the length of "password=". The value ends at "&" in a URI, at a space in a
        // key=value string, or with the location itself.
        const size_t value = key + 9;
        const size_t end = location.find_first_of("& ", value);
        spans.emplace_back(value, (end == std::string::npos ? location.size() : end) - value);
    }
    return spans;
}

// The text with every password of the location in it replaced by "***".
std::string HidePasswords(std::string text, const std::string& location) {
    for (const auto& [at, length] : PasswordSpans(location)) {
        // An empty search text matches at every position, so the replacing loop below would never
        // end.
        if (length == 0) continue;
        const std::string password = location.substr(at, length);
        // The search goes on 3 characters further, past the inserted "***"; a password of "*"
        // would otherwise be found in its own mask again and again.
        for (size_t found = text.find(password); found != std::string::npos;
             found = text.find(password, found + 3))
            text.replace(found, password.size(), "***");
    }
    return text;
}

}  // namespace

std::string ShownLocation(const std::string& location) {
    std::string shown = location;
    const auto spans = PasswordSpans(location);
    // From the end, so that the places before stay where they are.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
        shown.replace(span->first, span->second, "***");
    return shown;
}

// A statement's result, cleared with it.
class PgStore::Result {
public:
    explicit Result(PGresult* result) : m_result(result, &PQclear) {}
    PGresult* Get() const { return m_result.get(); }
    int Rows() const { return PQntuples(m_result.get()); }
    std::string Text(int row, int column) const { return PQgetvalue(m_result.get(), row, column); }
    int64_t Int(int row, int column) const { return std::stoll(Text(row, column)); }

private:
    // Ownership moves with the object, so Exec can return a result by value and PQclear still runs
    // once.
    std::unique_ptr<PGresult, decltype(&PQclear)> m_result;
};

PgStore::PgStore(std::string location, StoreUse use)
    : m_location(std::move(location)), m_use(use) {}

PgStore::~PgStore() { PQfinish(m_conn); }

void PgStore::Fail(const std::string& what) {
    // The message belongs to the connection, so it is copied before Disconnect frees it. A null
    // connection means that libpq could not allocate one.
    std::string why = m_conn ? PQerrorMessage(m_conn) : "out of memory";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    // A broken connection is made again on the next use.
    if (m_conn && PQstatus(m_conn) != CONNECTION_OK) Disconnect();
    // libpq may quote the part of the address it could not take.
    throw StoreError(ShownLocation(m_location) + ": " + what + ": " +
                     HidePasswords(why, m_location));
}

void PgStore::Disconnect() {
    PQfinish(m_conn);
    m_conn = nullptr;
}

namespace {

// The location may set any of these itself; over TCP a dead line ends each wait.
constexpr const char* kConnectKeys[] = {
    "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
    "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
// Paired with the keys by index. The first four times are in seconds or counts, tcp_user_timeout
// is in milliseconds: an idle line is probed after 5 s, then every 2 s, and given up after 3 lost
// probes, about 11 s in all.
constexpr const char* kConnectValues[] = {"5", "1", "5", "2", "3", "15000"};

}  // namespace

void PgStore::Connect() {
    // PQstatus gives the last known state without asking the server, so a line that died meanwhile
    // shows only when the next statement fails.
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK) return;
    Disconnect();
    const char* values[] = {
        kConnectValues[0], kConnectValues[1], kConnectValues[2],  kConnectValues[3],
        kConnectValues[4], kConnectValues[5], m_location.c_str(), nullptr};
    // The final 1 lets libpq expand dbname as a whole connection string. Settings in it override
    // the keys listed before it, which is why dbname comes last.
    m_conn = PQconnectdbParams(kConnectKeys, values, 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // A server that answers but will not let the station in refuses; one that does not
        // answer is only out of reach.
        const bool answers = PQpingParams(kConnectKeys, values, 1) == PQPING_OK;
        try {
            Fail(answers ? "refuses the connection" : "cannot be reached");
        } catch (const StoreError& e) {
            Disconnect();
            if (answers) throw StoreRefused(e.what());
            throw;
        }
    }
    // The server's notices (tables that exist already) are not the station's output.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    // A connection whose records the station may not use is not kept: each new one is checked.
    try {
        if (m_use == StoreUse::kWrite)
            InTransaction([this] { MakeTables(); });
        else
            ReadVersion();
    } catch (const StoreError& e) {
        // Read before Disconnect, which resets the connection to null and would make each failure
        // look like a broken line.
        const bool broken = !m_conn || PQstatus(m_conn) != CONNECTION_OK;
        Disconnect();
        if (broken) throw;
        throw StoreRefused(e.what());
    }
}

void PgStore::Refuse(const std::string& why) {
    throw StoreRefused(ShownLocation(m_location) + ": " + why);
}

// Runs inside the transaction opened by Connect: the advisory lock is held until that ends, and a
// failure rolls back the tables made so far.
void PgStore::MakeTables() {
    Exec(kLockSchema);
    for (const auto& table : sql::kTables) {
        Exec(table.create);
        if (table.check) CheckLayout(table.check);
    }
    const Result version = Exec(sql::kSelectVersion);
    // No version row counts as 0, meaning fresh tables. A newer version is refused before the
    // version row or any upgrade is written.
    m_version = version.Rows() == 0 ? 0 : static_cast<int>(version.Int(0, 0));
    if (m_version > sql::kSchemaVersion)
        Refuse("written by a newer release (records version " + std::to_string(m_version) + ")");
    if (m_version == 0) {
        Exec(sql::kInsertVersion, {std::to_string(sql::kSchemaVersion)});
    } else if (m_version < sql::kSchemaVersion) {
        for (const char* upgrade : sql::kUpgradeFrom1) Exec(upgrade);
        Exec(sql::kUpdateVersion, {std::to_string(sql::kSchemaVersion)});
    }
    m_version = sql::kSchemaVersion;
    for (const char* check : sql::kCheckVersion2) CheckLayout(check);
}

void PgStore::CheckLayout(const char* select) {
    // Calls PQexec directly because Exec would report an error through Fail; here a failing select
    // means a different layout. The rows themselves are not looked at.
    Result result(PQexec(m_conn, select));
    if (PQresultStatus(result.Get()) != PGRES_TUPLES_OK) {
        std::string why = PQresultErrorMessage(result.Get());
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        Refuse("its tables are of another layout (" + why + ")");
    }
}

void PgStore::ReadVersion() {
    m_version = 0;
    // to_regclass yields null for a missing table instead of an error, so a reader can meet an
    // empty database and leave the version at 0.
    if (Exec("SELECT to_regclass('schema_version') IS NOT NULL").Text(0, 0) != "t") return;
    const Result version = Exec(sql::kSelectVersion);
    if (version.Rows() == 0) return;
    m_version = static_cast<int>(version.Int(0, 0));
    if (m_version > sql::kSchemaVersion)
        Refuse("written by a newer release (records version " + std::to_string(m_version) + ")");
}

PgStore::Result PgStore::Exec(const std::string& statement,
                              const std::vector<std::string>& values) {
    // These pointers borrow from `values`, which outlives the call. Values travel apart from the
    // statement text, so quotes in them need no escaping.
    std::vector<const char*> bound;
    bound.reserve(values.size());
    for (const auto& value : values) bound.push_back(value.c_str());
    Result result(PQexecParams(m_conn, statement.c_str(), static_cast<int>(bound.size()), nullptr,
                               bound.data(), nullptr, nullptr, 0));
    const auto status = PQresultStatus(result.Get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail("cannot write or read the runs");
    return result;
}

void PgStore::InTransaction(const std::function<void()>& work) {
    Exec("BEGIN");
    try {
        work();
        Exec("COMMIT");
    } catch (...) {
        // Sent without Exec so that a failing rollback cannot replace the exception under way.
        // When Fail has already dropped the connection there is nothing to send, as the server
        // discards an open transaction with its session.
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) PQclear(PQexec(m_conn, "ROLLBACK"));
        throw;
    }
}

void PgStore::Check() {
    std::lock_guard lock(m_mutex);
    Connect();
}

void PgStore::Save(const RunRecord& run) {
    std::lock_guard lock(m_mutex);
    if (m_use == StoreUse::kRead) Refuse("opened to be read only");
    Connect();
    InTransaction([&] {
        Exec(sql::kSaveRun,
             {run.id, run.station, run.job, run.jobHash, run.port, run.esn, run.versionBefore,
              run.versionAfter, run.result, std::to_string(run.code), run.text, run.started,
              run.ended, run.operatorId});
        // Saving a run again replaces its steps: the old rows go and the present ones are numbered
        // from 1, within the same transaction, so readers never see the run between the two.
        Exec(sql::kDeleteSteps, {run.id});
        int64_t seq = 0;
        for (const auto& step : run.steps)
            Exec(sql::kInsertStep,
                 {run.id, std::to_string(++seq), step.name, step.result, std::to_string(step.code),
                  step.text, step.started, step.ended});
    });
}

std::vector<RunRecord> PgStore::Find(const RunFilter& filter) {
    std::lock_guard lock(m_mutex);
    Connect();
    std::vector<RunRecord> runs;
    if (m_version == 0) return runs;
    // A reader does not upgrade the tables, so the statements are fitted to the version found
    // there.
    const Result found =
        Exec(sql::ForVersion(sql::kSelectRuns, m_version), sql::FilterValues(filter));
    const std::string selectSteps = sql::ForVersion(sql::kSelectSteps, m_version);
    for (int row = 0; row < found.Rows(); ++row) {
        RunRecord run = sql::RunFromRow([&](int c) { return found.Text(row, c); },
                                        [&](int c) { return found.Int(row, c); });
        const Result steps = Exec(selectSteps, {run.id});
        for (int s = 0; s < steps.Rows(); ++s)
            run.steps.push_back(sql::StepFromRow([&](int c) { return steps.Text(s, c); },
                                                 [&](int c) { return steps.Int(s, c); }));
        runs.push_back(std::move(run));
    }
    return runs;
}

bool PgStore::HasOk(const std::string& esn, const std::string& jobHash) {
    std::lock_guard lock(m_mutex);
    Connect();
    // With version 0 the query is skipped, since the tables may not exist, and the answer is
    // false.
    return m_version != 0 && Exec(sql::kHasOk, {esn, jobHash}).Rows() > 0;
}

size_t PgStore::MarkInterrupted(const std::string& station, const std::string& now) {
    std::lock_guard lock(m_mutex);
    Connect();
    size_t marked = 0;
    InTransaction([&] {
        const Result left = Exec(sql::kSelectLeftRunning, {station});
        const std::string text = sql::InterruptedText(now);
        const std::string code = std::to_string(kCodeInterrupted);
        for (int row = 0; row < left.Rows(); ++row) {
            Exec(sql::kMarkRunInterrupted, {code, text, now, left.Text(row, 0)});
            Exec(sql::kMarkStepsInterrupted, {code, text, now, left.Text(row, 0)});
        }
        // Counts runs, not steps. It reaches the caller only after the commit, because a failure
        // leaves by exception.
        marked = static_cast<size_t>(left.Rows());
    });
    return marked;
}

}  // namespace pst::station
