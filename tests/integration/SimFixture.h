#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "CoreCode/MainControl.h"
#include "CoreCode/Notification.h"
#include "sim/SimServer.h"
#include "support/FastTiming.h"
#include "support/TempDir.h"

namespace pst::test {

// A virtual terminal on a pseudo-terminal and a main control object whose link uses it.
class SimFixture : public ::testing::Test {
protected:
    void StartSim(sim::SimOptions options = {}) {
        linkPath = dir.File("terminal");
        server = std::make_unique<sim::SimServer>(std::move(options));
        server->Start(linkPath);
        control.SetTiming(FastTiming());
        control.Port().SetOverride(linkPath);
    }
    void TearDown() override {
        control.Uninit();
        if (server) server->Stop();
    }
    // Opens the link without starting the background thread's poll in the way: the caller holds
    // the device lock while it talks to the terminal.
    void OpenLinkOnly() {
        int error = 0;
        ASSERT_EQ(control.Link().Open(control.Port().Open(115200, error)), 1) << error;
    }

    // The next notification of a type, skipping others; nothing within the time.
    std::optional<Notification> WaitFor(int type, std::chrono::milliseconds timeout) {
        return notifications.NextWhere([type](const Notification& n) { return n.type == type; },
                                       timeout);
    }

    TempDir dir;
    std::string linkPath;
    std::unique_ptr<sim::SimServer> server;
    NotificationQueue notifications;
    MainControl control;
};

}  // namespace pst::test
