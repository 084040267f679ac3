#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace pst::soak {

// Watches the cycles from another thread: each must end within the bound.
class Watchdog {
public:
    using Clock = std::chrono::steady_clock;

    explicit Watchdog(std::chrono::seconds bound) : m_bound(bound) {}

    void BeginCycle(int number);
    void BeginStep(const std::string& step);
    void EndCycle();
    void Finish();

    struct Hang {
        int cycle = 0;
        std::string step;
    };
    // Waits until Finish; false, with the cycle and step that hang, when a cycle passes the
    // bound first.
    bool WaitForFinish(Hang& hang);

private:
    std::chrono::seconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_cycle = 0;            // 0 between cycles
    unsigned m_generation = 0;  // counts the cycles begun
    Clock::time_point m_started;
    std::string m_step;
    bool m_finished = false;
};

}  // namespace pst::soak
