#pragma once

#include <string>

#include "station/SqliteStore.h"

namespace pst::station {

// The local queue of the runs on their way to a server: each queued run names the server it
// is for (its location without the password), and is sent only there. Once a server took an
// ok run, the queue still knows that its terminal was done, for the times the server is out of
// reach.
class RunQueue : public SqliteStore {
public:
    // `destination` as ShownLocation gives it.
    RunQueue(const std::string& path, std::string destination, StoreUse use = StoreUse::kWrite);

    // Queues the run as it stands now for the destination.
    void Save(const RunRecord& run) override;
    bool HasOk(const std::string& esn, const std::string& jobHash) override;
    // The runs queued for the destination, oldest first.
    std::vector<RunRecord> Queued();
    // Takes a run the server took out of the queue, unless it was saved anew meanwhile (then
    // the newer state is sent next); false then.
    bool Sent(const RunRecord& run);
    // How many runs wait for the destination, and for other servers or for none noted.
    size_t Waiting() override;
    size_t WaitingElsewhere();
    const std::string& Destination() const { return m_destination; }

private:
    std::string m_destination;
    bool m_hasQueueTables = false;
};

}  // namespace pst::station
