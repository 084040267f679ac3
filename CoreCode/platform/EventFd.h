#pragma once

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

private:
    int m_fd;
};

}  // namespace pst
