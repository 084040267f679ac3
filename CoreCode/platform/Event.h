#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pst {

// Auto-reset event: a successful wait consumes the signal, so one waiter wakes per Set.
class Event {
public:
    explicit Event(bool initiallySet = false) : m_set(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits until the event is set or the time runs out; true when the event was taken.
    bool Wait(std::chrono::milliseconds timeout);
    bool WaitMs(uint32_t timeoutMs) { return Wait(std::chrono::milliseconds(timeoutMs)); }
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set;
};

}  // namespace pst
