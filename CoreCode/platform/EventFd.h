#pragma once

#include <chrono>

namespace pst {

// A non-blocking eventfd that can wake a poll() from another thread; signals stay pending
// until Consume, so a Signal before the wait is not lost.
class EventFd {
public:
    EventFd();
    ~EventFd();
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;

    int Fd() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Signal();
    // Clears a pending signal; true when one was pending.
    bool Consume();
    // Until a signal is pending or the time passed (or a signal handler cut the wait short);
    // true when one is pending. The signal stays pending.
    bool Wait(std::chrono::nanoseconds timeout) const;

private:
    int m_fd;
};

}  // namespace pst
