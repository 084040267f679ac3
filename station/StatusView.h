#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace pst::station {

// What a worker is doing now.
struct WorkerStatus {
    std::string port;
    std::string esn;
    std::string step;    // waiting, download, nam, ..., done
    int percent = -1;    // of the download; -1 when there is none
    std::string result;  // set when a run ended: ok, failed, cancelled
    int64_t code = 0;
    std::string text;
    uint64_t done = 0;   // of the download's bytes
    uint64_t total = 0;  // 0 when there is no progress to tell
    bool operator==(const WorkerStatus&) const = default;
};

// How the station's records fare.
struct RecordsStatus {
    std::string problem;  // why runs cannot be stored now; empty while they can
    size_t waiting = 0;   // runs queued for a server out of reach
    bool operator==(const RecordsStatus&) const = default;
};

// "N runs waiting for the server", "records cannot be stored: ..."; empty when all is well.
std::string RecordsLine(const RecordsStatus& records);

// Shows the workers' status; called from every worker's thread.
class StatusView {
public:
    virtual ~StatusView() = default;
    void Update(const WorkerStatus& status);
    void UpdateRecords(const RecordsStatus& records);
    // Called a few times a second: a view that shows time or fits the screen redraws.
    virtual void Tick() {}

protected:
    explicit StatusView(std::ostream& out) : m_out(out) {}
    virtual void Show(const WorkerStatus& status, const WorkerStatus* before) = 0;
    virtual void ShowRecords() = 0;
    std::ostream& m_out;
    std::map<std::string, WorkerStatus> m_last;  // by port, in port order
    RecordsStatus m_records;
    std::mutex m_mutex;  // held around Show and ShowRecords
};

enum class ViewKind { kTerminal, kPlain, kJsonLines };
// `width` tells the terminal board the screen's width in columns, asked at each redraw.
std::unique_ptr<StatusView> MakeStatusView(
    ViewKind kind, std::ostream& out, std::function<size_t()> width = [] { return size_t{80}; });

// "ESN 1234abcd on /dev/ttyUSB0: download 40%" and the like, as the plain lines say it.
std::string StatusLine(const WorkerStatus& status);

}  // namespace pst::station
