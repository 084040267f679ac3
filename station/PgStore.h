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
    explicit PgStore(std::string location);
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    // Both throw StoreError when the server cannot be reached or refuses.
    void Add(const RunRecord& run) override;
    std::vector<RunRecord> Find(const RunFilter& filter) override;

private:
    class Result;
    void Connect();
    Result Exec(const char* sql, const std::vector<std::string>& values = {});
    void InTransaction(const std::function<void()>& work);
    [[noreturn]] void Fail(const std::string& what);

    std::string m_location;
    pg_conn* m_conn = nullptr;
    std::mutex m_mutex;
};

}  // namespace pst::station
