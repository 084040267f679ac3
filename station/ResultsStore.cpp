#include "station/ResultsStore.h"

#include "station/SqliteStore.h"

namespace pst::station {

std::unique_ptr<ResultsStore> OpenResultsStore(const std::string& location,
                                               const std::string& homeFolder) {
    if (location.empty()) return std::make_unique<SqliteStore>(homeFolder + "/results.db");
    return std::make_unique<SqliteStore>(location);
}

}  // namespace pst::station
