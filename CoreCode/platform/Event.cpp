/*
 * Keeps one flag under a mutex and wakes a waiter through a condition variable; setting it twice
 * before a wait still releases only one wait.
 */
#include "Event.h"

namespace pst {

void Event::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_cond.notify_one();
}

void Event::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_cond.wait_for(lock, timeout, [this] { return m_set; })) return false;
    m_set = false;
    return true;
}

void Event::Wait() {
    std::unique_lock lock(m_mutex);
    m_cond.wait(lock, [this] { return m_set; });
    m_set = false;
}

}  // namespace pst
