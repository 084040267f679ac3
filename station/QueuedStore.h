#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "station/ResultsStore.h"
#include "station/RunQueue.h"

namespace pst::station {

// A store that may be out of reach (a server across the network) behind a local SQLite queue:
// a run is kept in the queue first, so that none is lost while the server is down, and a
// sender thread passes the queue on, retrying until the server takes it. The server keeps a
// run resent after a lost answer once (by its id).
class QueuedStore : public ResultsStore {
public:
    // `destination` names the server in the queue (its location without the password).
    QueuedStore(std::unique_ptr<ResultsStore> server, const std::string& queuePath,
                const std::string& destination,
                std::chrono::milliseconds retry = std::chrono::seconds(1));
    // Tries once more to send what is queued, then stops the sender; what is left stays queued
    // for the next start.
    ~QueuedStore() override;
    QueuedStore(const QueuedStore&) = delete;
    QueuedStore& operator=(const QueuedStore&) = delete;

    // Throws StoreRefused when the server refuses the station; a server out of reach is none.
    void Check() override;
    // Throws StoreError only when the local queue cannot take the run.
    void Save(const RunRecord& run) override;
    // The server's runs; throws StoreError when it cannot be reached.
    std::vector<RunRecord> Find(const RunFilter& filter) override;
    // From the queue, and from the server when it can be reached.
    bool HasOk(const std::string& esn, const std::string& jobHash) override;
    // Those in the queue at once, those on the server once it is reached (before any run of
    // this start is sent there).
    size_t MarkInterrupted(const std::string& station, const std::string& now) override;
    size_t Waiting() override;
    // How many runs still wait for the server, where, and why.
    std::string Remark() override;
    // Until the queue is empty; false after the time-out.
    bool Flush(std::chrono::milliseconds timeout) override;

private:
    struct Marking {
        std::string station, now;
    };
    // True when the queue is empty afterwards.
    bool SendQueued();
    void Loop();

    std::unique_ptr<ResultsStore> m_server;
    RunQueue m_queue;
    std::string m_queuePath;
    std::chrono::milliseconds m_retry;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_pending = true;  // runs may wait in the queue from an earlier start
    bool m_empty = false;
    bool m_stop = false;
    std::optional<Marking> m_marking;  // still to be done on the server
    std::string m_lastError;
    std::thread m_sender;
};

// What waits in the queue at `queuePath` for `destination`, as a reader is told; empty if
// nothing. Reads the queue only.
std::string QueuedRemark(const std::string& queuePath, const std::string& destination);

}  // namespace pst::station
