#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace pst::sim {

// Lets bytes pass no faster than a serial line of a given rate, at 10 bits per byte. A byte
// passes once the line would have finished carrying it; an idle line gathers no credit.
class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    // A rate of 0 means no limit.
    explicit LinePacer(uint32_t bitsPerSecond);

    bool Paced() const { return m_byteTime.count() != 0; }
    // How many of `wanted` bytes may pass now; starts the line when it was idle.
    size_t Allowance(Clock::time_point now, size_t wanted);
    // Records that `count` of the allowed bytes passed.
    void Consume(size_t count);
    bool Busy() const { return m_busy; }
    // Nothing more waits: the next byte starts the line anew.
    void Idle() { m_busy = false; }
    // When the next byte may pass (while busy).
    Clock::time_point NextAt() const { return m_start + m_byteTime; }

private:
    std::chrono::nanoseconds m_byteTime;
    Clock::time_point m_start{};  // the end of the last byte passed, or when the line started
    bool m_busy = false;
};

}  // namespace pst::sim
