#include "EventFd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace pst {

EventFd::EventFd() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventFd::~EventFd() {
    if (m_fd >= 0) ::close(m_fd);
}

void EventFd::Signal() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
}

bool EventFd::Consume() {
    uint64_t value = 0;
    return ::read(m_fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value) && value > 0;
}

}  // namespace pst
