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
        const size_t value = key + 9;
        const size_t end = location.find_first_of("& ", value);
        spans.emplace_back(value, (end == std::string::npos ? location.size() : end) - value);
    }
    return spans;
}

// The text with every password of the location in it replaced by "***".
std::string HidePasswords(std::string text, const std::string& location) {
    for (const auto& [at, length] : PasswordSpans(location)) {
        if (length == 0) continue;
        const std::string password = location.substr(at, length);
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
    std::unique_ptr<PGresult, decltype(&PQclear)> m_result;
};

PgStore::PgStore(std::string location) : m_location(std::move(location)) {}

PgStore::~PgStore() { PQfinish(m_conn); }

void PgStore::Fail(const std::string& what) {
    std::string why = m_conn ? PQerrorMessage(m_conn) : "out of memory";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    // A broken connection is made again on the next use.
    if (m_conn && PQstatus(m_conn) != CONNECTION_OK) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    // libpq may quote the part of the address it could not take.
    throw StoreError(ShownLocation(m_location) + ": " + what + ": " +
                     HidePasswords(why, m_location));
}

void PgStore::Connect() {
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK) return;
    PQfinish(m_conn);
    // The location may set any of these itself; over TCP a dead line ends each wait.
    const char* keys[] = {
        "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char* values[] = {"5", "1", "5", "2", "3", "15000", m_location.c_str(), nullptr};
    m_conn = PQconnectdbParams(keys, values, 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) Fail("cannot be reached");
    // The server's notices (tables that exist already) are not the station's output.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    InTransaction([this] {
        Exec(kLockSchema);
        for (const char* create : sql::kCreateTables) Exec(create);
        const Result version = Exec(sql::kSelectVersion);
        if (version.Rows() == 0) {
            Exec(sql::kInsertVersion, {std::to_string(sql::kSchemaVersion)});
        } else if (version.Int(0, 0) > sql::kSchemaVersion) {
            throw StoreError(ShownLocation(m_location) +
                             ": written by a newer release (records version " + version.Text(0, 0) +
                             ")");
        }
    });
}

PgStore::Result PgStore::Exec(const char* statement, const std::vector<std::string>& values) {
    std::vector<const char*> bound;
    bound.reserve(values.size());
    for (const auto& value : values) bound.push_back(value.c_str());
    Result result(PQexecParams(m_conn, statement, static_cast<int>(bound.size()), nullptr,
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
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) PQclear(PQexec(m_conn, "ROLLBACK"));
        throw;
    }
}

void PgStore::Add(const RunRecord& run) {
    std::lock_guard lock(m_mutex);
    Connect();
    InTransaction([&] {
        const Result inserted =
            Exec(sql::kInsertRun, {run.id, run.station, run.job, run.jobHash, run.port, run.esn,
                                   run.versionBefore, run.versionAfter, run.result,
                                   std::to_string(run.code), run.text, run.started, run.ended});
        if (inserted.Rows() == 0) return;  // stored before
        int64_t seq = 0;
        for (const auto& step : run.steps)
            Exec(sql::kInsertStep, {run.id, std::to_string(++seq), step.name, step.result,
                                    std::to_string(step.code), step.text});
    });
}

std::vector<RunRecord> PgStore::Find(const RunFilter& filter) {
    std::lock_guard lock(m_mutex);
    Connect();
    std::vector<RunRecord> runs;
    const Result found = Exec(sql::kSelectRuns, {filter.since, filter.esn});
    for (int row = 0; row < found.Rows(); ++row) {
        RunRecord run = sql::RunFromRow([&](int c) { return found.Text(row, c); },
                                        [&](int c) { return found.Int(row, c); });
        const Result steps = Exec(sql::kSelectSteps, {run.id});
        for (int s = 0; s < steps.Rows(); ++s)
            run.steps.push_back(
                {steps.Text(s, 0), steps.Text(s, 1), steps.Int(s, 2), steps.Text(s, 3)});
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace pst::station
