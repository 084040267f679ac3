#include "station/CardMonitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/FakeSysfs.h"

namespace pst::station {
namespace {

using namespace std::chrono_literals;

// A real monitor on this machine: a tty event (the kernel's answer to a "change" written to a
// tty's uevent file, as a plugged card's "add" would come) ends its wait. Real cards cannot be
// plugged here.
TEST(CardMonitor, ATtyEventEndsTheWait) {
    CardMonitor monitor;
    ASSERT_TRUE(monitor.Active()) << "no udev monitor could be made";
    bool asked = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/tty", ec)) {
        std::ofstream uevent(entry.path() / "uevent");
        if (uevent << "change" << std::flush) {
            asked = true;
            break;
        }
    }
    if (!asked) GTEST_SKIP() << "no tty's uevent file can be written by this user";
    EXPECT_TRUE(monitor.Wait(30s));
}

// Under a moved sysfs root the events are not those of the tree the scan reads: the monitor
// stands aside and the rescan alone serves.
TEST(CardMonitor, AMovedSysfsRootLeavesItToTheRescan) {
    test::FakeSysfs sysfs;
    CardMonitor monitor;
    EXPECT_FALSE(monitor.Active());
    EXPECT_FALSE(monitor.Wait(1ms));
}

}  // namespace
}  // namespace pst::station
