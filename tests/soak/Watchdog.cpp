#include "soak/Watchdog.h"

namespace pst::soak {

void Watchdog::BeginCycle(int number) {
    {
        std::lock_guard lock(m_mutex);
        m_cycle = number;
        ++m_generation;
        m_started = Clock::now();
        m_step.clear();
    }
    m_changed.notify_all();
}

void Watchdog::BeginStep(const std::string& step) {
    std::lock_guard lock(m_mutex);
    m_step = step;
}

void Watchdog::EndCycle() {
    {
        std::lock_guard lock(m_mutex);
        m_cycle = 0;
    }
    m_changed.notify_all();
}

void Watchdog::Finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

bool Watchdog::WaitForFinish(Hang& hang) {
    std::unique_lock lock(m_mutex);
    while (!m_finished) {
        if (m_cycle == 0) {
            m_changed.wait(lock);
            continue;
        }
        const unsigned generation = m_generation;
        const bool moved = m_changed.wait_until(lock, m_started + m_bound, [&] {
            return m_finished || m_cycle == 0 || m_generation != generation;
        });
        if (!moved) {
            hang = {m_cycle, m_step};
            return false;
        }
    }
    return true;
}

}  // namespace pst::soak
