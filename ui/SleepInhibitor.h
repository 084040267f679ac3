#pragma once

#include <QDBusUnixFileDescriptor>

namespace pst {

// Keeps the PC from sleeping while it lives and holds a logind "sleep" inhibitor lock, taken
// over the system bus. Without a bus or logind the tool runs without one.
class SleepInhibitor {
public:
    static constexpr int kCallTimeoutMs = 2000;

    SleepInhibitor() = default;
    ~SleepInhibitor() { Release(); }
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // True when the lock is held (also when it was held already).
    bool Acquire();
    // Lets the PC sleep again.
    void Release();
    bool IsHeld() const { return m_lock.isValid(); }

private:
    // logind holds the lock as long as this descriptor stays open.
    QDBusUnixFileDescriptor m_lock;
};

}  // namespace pst
