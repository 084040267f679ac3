/*
 * Checks the lookup from baud rate to speed constant and the time limit on a write that makes no
 * progress. A pseudo terminal takes the place of a serial line, so no hardware is needed.
 */
#include "CoreCode/platform/SerialDevice.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

namespace pst {
namespace {

using namespace std::chrono_literals;

TEST(SerialDeviceTest, BaudRatesMapToTheirSpeedConstants) {
    const std::pair<uint32_t, speed_t> known[] = {
        {115200, B115200}, {57600, B57600}, {38400, B38400},   {19200, B19200},
        {9600, B9600},     {300, B300},     {921600, B921600}, {4000000, B4000000},
    };
    for (const auto& [rate, speed] : known) EXPECT_EQ(BaudRateToSpeed(rate), speed) << rate;
    // Only exact rates are known: 115201 gives an empty result and is not rounded to 115200.
    for (uint32_t rate : {0u, 1u, 12345u, 115201u, 5000000u})
        EXPECT_FALSE(BaudRateToSpeed(rate)) << rate;
}

TEST(SerialDeviceTest, WriteThatCannotProceedFailsAfterTheStall) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The master has to stay open though nobody reads it. Once it is closed, a write to the slave
    // fails at once and the stall time would not be tested.
    UniqueFd masterFd(master);
    UniqueFd slaveFd(slave);
    char name[128] = {};
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);

    SerialDevice device;
    ASSERT_EQ(device.Open(name, 115200), SerialDevice::OpenResult::kOk);
    // Nobody reads the master: the pty fills up and the write has to give up.
    const std::vector<uint8_t> flood(4 * 1024 * 1024, 0x55);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.WriteAll(flood, 100ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

}  // namespace
}  // namespace pst
