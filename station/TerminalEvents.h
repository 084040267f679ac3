#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "CoreCode/MainControl.h"

namespace pst::station {

// A notification of a worker's main control object, copied off the sending thread.
struct TerminalEvent {
    int type = 0;
    intptr_t value = 0;
    std::optional<TerminalIdentity> identity;     // status 1
    std::optional<DownloadEventRecord> download;  // 201
};

// Queues the notifications for the worker's thread. The download's same-version question is
// answered Yes on the download thread: the job asks for these images.
class TerminalEvents : public IMainControlObserver {
public:
    int Notify(int type, intptr_t value, const void* text) override;
    std::optional<TerminalEvent> Next(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<TerminalEvent> m_queue;
};

}  // namespace pst::station
