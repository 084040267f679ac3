#pragma once

#include <cstdint>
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
};

// Shows the workers' status; called from every worker's thread.
class StatusView {
public:
    virtual ~StatusView() = default;
    void Update(const WorkerStatus& status);

protected:
    explicit StatusView(std::ostream& out) : m_out(out) {}
    virtual void Show(const WorkerStatus& status, const WorkerStatus* before) = 0;
    std::ostream& m_out;
    std::map<std::string, WorkerStatus> m_last;  // by port, in port order

private:
    std::mutex m_mutex;
};

enum class ViewKind { kTerminal, kPlain, kJsonLines };
std::unique_ptr<StatusView> MakeStatusView(ViewKind kind, std::ostream& out);

// "ESN 1234abcd on /dev/ttyUSB0: download 40%" and the like, as the plain lines say it.
std::string StatusLine(const WorkerStatus& status);

}  // namespace pst::station
