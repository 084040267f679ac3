/*
 * Waits for tty events on a udev netlink monitor. The constructor leaves m_monitor either
 * receiving or null, and that one pointer decides whether Wait polls or merely sleeps. Wait turns
 * a burst of events into a single true, and the destructor drops the monitor before the udev
 * context it was made from.
 */
#include "station/CardMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace pst::station {

CardMonitor::CardMonitor() {
    if (std::getenv("PST_SYSFS_ROOT")) return;
    m_udev = udev_new();
    if (!m_udev) return;
    // The daemon's control socket says whether it runs and will pass events on.
    const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    m_monitor = udev_monitor_new_from_netlink(m_udev, source);
    if (m_monitor &&
        (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0 ||
         udev_monitor_enable_receiving(m_monitor) < 0)) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
}

CardMonitor::~CardMonitor() {
    if (m_monitor) udev_monitor_unref(m_monitor);
    if (m_udev) udev_unref(m_udev);
}

bool CardMonitor::Wait(std::chrono::milliseconds timeout) {
    if (!m_monitor) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    pollfd p{udev_monitor_get_fd(m_monitor), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    // Take every queued event: one rescan answers them all.
    bool seen = false;
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        udev_device_unref(device);
        seen = true;
        // The zero time-out only asks whether more is queued, so the loop ends without relying on
        // the receive call to return at once.
        if (::poll(&p, 1, 0) <= 0) break;
    }
    return seen;
}

}  // namespace pst::station
