#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "station/ResultsStore.h"
#include "station/SqliteStore.h"

namespace pst::station {

// A store that may be out of reach (a server across the network) behind a local SQLite queue:
// a run is kept in the queue first, so that none is lost while the server is down, and a
// sender thread passes the queue on, retrying until the server takes it. The server keeps a
// run resent after a lost answer once (by its id).
class QueuedStore : public ResultsStore {
public:
    QueuedStore(std::unique_ptr<ResultsStore> server, const std::string& queuePath,
                std::chrono::milliseconds retry = std::chrono::seconds(1));
    // Tries once more to send what is queued, then stops the sender; what is left stays queued
    // for the next start.
    ~QueuedStore() override;
    QueuedStore(const QueuedStore&) = delete;
    QueuedStore& operator=(const QueuedStore&) = delete;

    // Throws StoreError only when the local queue cannot take the run.
    void Add(const RunRecord& run) override;
    // The server's runs; throws StoreError when it cannot be reached.
    std::vector<RunRecord> Find(const RunFilter& filter) override;
    // How many runs still wait for the server, and why.
    std::string Remark() override;
    // Until the queue is empty; false after the time-out.
    bool Flush(std::chrono::milliseconds timeout) override;

private:
    // True when the queue is empty afterwards.
    bool SendQueued();
    void Loop();

    std::unique_ptr<ResultsStore> m_server;
    SqliteStore m_queue;
    std::string m_queuePath;
    std::chrono::milliseconds m_retry;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_pending = true;  // runs may wait in the queue from an earlier start
    bool m_empty = false;
    bool m_stop = false;
    std::string m_lastError;
    std::thread m_sender;
};

}  // namespace pst::station
