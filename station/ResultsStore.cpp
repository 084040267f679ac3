#include "station/ResultsStore.h"

#include "station/PgStore.h"
#include "station/QueuedStore.h"
#include "station/SqliteStore.h"

namespace pst::station {

std::unique_ptr<ResultsStore> OpenResultsStore(const std::string& location,
                                               const std::string& homeFolder) {
    if (location.empty()) return std::make_unique<SqliteStore>(homeFolder + "/results.db");
    if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0)
        return std::make_unique<QueuedStore>(std::make_unique<PgStore>(location),
                                             homeFolder + "/" + kServerQueueFile);
    return std::make_unique<SqliteStore>(location);
}

}  // namespace pst::station
