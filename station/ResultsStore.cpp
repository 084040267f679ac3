/*
 * Turns a location text into the store behind it. A server opened for writing gets a QueuedStore
 * over a PgStore; opened for reading, a PgStore alone, whose remark counts the local queue without
 * sending from it. Anything else is an SQLite file.
 */
#include "station/ResultsStore.h"

#include "station/PgStore.h"
#include "station/QueuedStore.h"
#include "station/SqliteStore.h"

namespace pst::station {
namespace {

// A server's records as a report reads them, with what of them still waits in the queue.
class ServerReader : public PgStore {
public:
    // The queue matches destinations as text, so m_destination must have the same ShownLocation
    // form that OpenResultsStore gives QueuedStore; otherwise the count would be 0.
    ServerReader(const std::string& location, std::string queuePath)
        : PgStore(location, StoreUse::kRead),
          m_queuePath(std::move(queuePath)),
          m_destination(ShownLocation(location)) {}
    std::string Remark() override { return QueuedRemark(m_queuePath, m_destination); }

private:
    std::string m_queuePath;
    std::string m_destination;
};

}  // namespace

bool IsServerLocation(const std::string& location) {
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<ResultsStore> OpenResultsStore(const std::string& location,
                                               const std::string& homeFolder, StoreUse use) {
    const std::string queuePath = homeFolder + "/" + kServerQueueFile;
    if (IsServerLocation(location)) {
        if (use == StoreUse::kRead) return std::make_unique<ServerReader>(location, queuePath);
        return std::make_unique<QueuedStore>(std::make_unique<PgStore>(location), queuePath,
                                             ShownLocation(location));
    }
    return std::make_unique<SqliteStore>(location.empty() ? homeFolder + "/results.db" : location,
                                         use);
}

}  // namespace pst::station
