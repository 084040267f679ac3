#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "station/ResultsStore.h"

struct sqlite3;

namespace pst::station {

// The runs in an SQLite file. Each save of a run goes in with its steps in one transaction,
// synced to the disk before Save returns, so that a crash or a pulled plug loses no step.
class SqliteStore : public ResultsStore {
public:
    // Opens the file, making it and its tables when new (bringing older records up to date);
    // throws StoreError when it cannot, when its tables are of another layout, or when a newer
    // release wrote it. Read, nothing is made or changed, and a missing file holds no runs.
    explicit SqliteStore(const std::string& path, StoreUse use = StoreUse::kWrite);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    void Save(const RunRecord& run) override;
    std::vector<RunRecord> Find(const RunFilter& filter) override;
    bool HasOk(const std::string& esn, const std::string& jobHash) override;
    size_t MarkInterrupted(const std::string& station, const std::string& now) override;
    std::string Remark() override;
    // Takes a run out again (once it was sent on elsewhere).
    void Remove(const std::string& id);

protected:
    class Statement;
    [[noreturn]] void Fail(const std::string& what) const;
    void Execute(const char* sql);
    void InTransaction(const std::function<void()>& work);
    // Each under the lock, inside a transaction where they write.
    void SaveRun(const RunRecord& run);
    std::optional<RunRecord> FindRun(const std::string& id);
    void RemoveRun(const std::string& id);
    std::vector<RunRecord> FindRuns(const std::string& select,
                                    const std::vector<std::string>& values);

    std::string m_path;
    sqlite3* m_db = nullptr;  // none: a report of a file that is not there
    int m_version = 0;
    std::mutex m_mutex;

private:
    void MakeTables();
    void CheckLayout(const char* select);
};

}  // namespace pst::station
