/*
 * Paces bytes by moving a start time forward: Allowance counts the byte times elapsed since it,
 * and Consume advances it by the bytes that really passed, so part of a byte time is not lost.
 */
#include "sim/LinePacer.h"

#include <algorithm>

namespace pst::sim {

// At 115200 bits per second a byte takes 86806 ns.
LinePacer::LinePacer(uint32_t bitsPerSecond)
    // Rounded up, so the line is never faster than its rate.
    : m_byteTime(bitsPerSecond == 0 ? 0
                                    : (10'000'000'000LL + bitsPerSecond - 1) /
                                          static_cast<int64_t>(bitsPerSecond)) {}

size_t LinePacer::Allowance(Clock::time_point now, size_t wanted) {
    if (!Paced()) return wanted;
    if (!m_busy) {
        // Time spent idle is skipped here, otherwise it would count as bytes already carried.
        m_start = std::max(m_start, now);
        m_busy = true;
    }
    if (now < m_start) return 0;
    const auto ready = static_cast<size_t>((now - m_start) / m_byteTime);
    return std::min(ready, wanted);
}

void LinePacer::Consume(size_t count) {
    if (Paced()) m_start += m_byteTime * static_cast<int64_t>(count);
}

}  // namespace pst::sim
