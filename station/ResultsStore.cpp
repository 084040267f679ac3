#include "station/ResultsStore.h"

#include "station/SqliteStore.h"

namespace pst::station {

std::unique_ptr<ResultsStore> OpenResultsStore(const std::string& location,
                                               const std::string& homeFolder) {
    if (location.empty()) return std::make_unique<SqliteStore>(homeFolder + "/results.db");
    // A server's address must never become the name of a local file.
    if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0)
        throw StoreError(location + ": this build keeps the runs in SQLite only");
    return std::make_unique<SqliteStore>(location);
}

}  // namespace pst::station
