#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "station/ResultsStore.h"

struct pg_conn;

namespace pst::station {

// A server location as it may be shown: any password replaced by "***".
std::string ShownLocation(const std::string& location);

// The runs in a PostgreSQL server, shared by the stations of a line. Connects on first use and
// again after the connection broke; each run goes in with its steps in one transaction.
class PgStore : public ResultsStore {
public:
    // A libpq connection URI ("postgresql://user@host/db?..."); nothing is connected yet.
    // Read, it makes no tables and writes nothing.
    explicit PgStore(std::string location, StoreUse use = StoreUse::kWrite);
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    // Each throws StoreError when the server cannot be reached, StoreRefused when it refuses
    // the station (no access, tables of another layout, a newer release's records).
    void Check() override;
    void Save(const RunRecord& run) override;
    std::vector<RunRecord> Find(const RunFilter& filter) override;
    bool HasOk(const std::string& esn, const std::string& jobHash) override;
    size_t MarkInterrupted(const std::string& station, const std::string& now) override;

private:
    class Result;
    // A connection whose records were checked (and made, to write).
    void Connect();
    void Disconnect();
    void MakeTables();
    void CheckLayout(const char* select);
    void ReadVersion();
    Result Exec(const std::string& sql, const std::vector<std::string>& values = {});
    void InTransaction(const std::function<void()>& work);
    [[noreturn]] void Fail(const std::string& what);
    [[noreturn]] void Refuse(const std::string& why);

    std::string m_location;
    StoreUse m_use;
    pg_conn* m_conn = nullptr;
    int m_version = 0;  // of the records there; 0 when there are none
    std::mutex m_mutex;
};

}  // namespace pst::station
