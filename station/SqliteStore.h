#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "station/ResultsStore.h"

struct sqlite3;

namespace pst::station {

// The runs in an SQLite file. Each run goes in with its steps in one transaction, synced to
// the disk before Add returns, so that a crash or a pulled plug loses no finished run.
class SqliteStore : public ResultsStore {
public:
    // Opens the file, making it and its tables when new; throws StoreError when it cannot, or
    // when a newer release wrote it.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    void Add(const RunRecord& run) override;
    std::vector<RunRecord> Find(const RunFilter& filter) override;
    // Takes a run out again (once it was sent on elsewhere).
    void Remove(const std::string& id);

private:
    class Statement;
    [[noreturn]] void Fail(const std::string& what) const;
    void Execute(const char* sql);
    void InTransaction(const std::function<void()>& work);

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};

}  // namespace pst::station
