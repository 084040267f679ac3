#pragma once

#include <chrono>
#include <memory>

struct udev;
struct udev_monitor;

namespace pst::station {

// Tells at once when a tty comes or goes, through a udev monitor: from the udev daemon where
// one runs (after its rules gave the port its owner), else straight from the kernel. Where no
// monitor can be had, or the sysfs root is moved (its events are not the real ones), it is
// inactive and the caller's periodic rescan alone finds the cards.
class CardMonitor {
public:
    CardMonitor();
    ~CardMonitor();
    CardMonitor(const CardMonitor&) = delete;
    CardMonitor& operator=(const CardMonitor&) = delete;

    bool Active() const { return m_monitor != nullptr; }
    // Until a tty came, went or changed (true), or the time-out passed (false); inactive, it
    // waits the whole time-out.
    bool Wait(std::chrono::milliseconds timeout);

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

}  // namespace pst::station
