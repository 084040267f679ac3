/*
 * Uses an eventfd counter as a wake-up flag: Signal adds one, Wait polls without reading, and
 * Consume reads the counter back to zero, so several signals before one Consume count as one.
 */
#include "EventFd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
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

bool EventFd::Wait(std::chrono::nanoseconds timeout) const {
    // ppoll rejects negative times, so those become zero; 1.5 s splits into 1 s and 500,000,000
    // ns.
    const auto ns = std::max<std::chrono::nanoseconds::rep>(timeout.count(), 0);
    const timespec left{static_cast<time_t>(ns / 1'000'000'000),
                        static_cast<long>(ns % 1'000'000'000)};
    pollfd p{m_fd, POLLIN, 0};
    return ::ppoll(&p, 1, &left, nullptr) == 1 && (p.revents & POLLIN);
}

bool EventFd::Consume() {
    uint64_t value = 0;
    return ::read(m_fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value) && value > 0;
}

}  // namespace pst
