#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/TerminalState.h"

namespace pst::test {

// A MIP file with two general settings and the first profile's NAI, written onto a terminal
// set up with PutThreeMipProfiles.
inline constexpr const char* kPartialMipFile = "[SERVICE_PARA]\nMIP_MODE=2\nMIP_NAI=new@mip\n";

// The file's keys changed and nothing else: the other settings, the further profiles, the
// first profile's other fields and its shared secrets stay as they were.
inline void ExpectOnlyThePartialMipFileWritten(const sim::TerminalState& before,
                                               const sim::TerminalState& now) {
    const auto item = [](const sim::TerminalState& s, uint16_t id, int index = -1) {
        return s.nv.Items().at({id, index});
    };
    EXPECT_EQ(item(now, 459)[0], 2);
    EXPECT_EQ(item(now, 463)[0], 3);  // three profiles stay
    EXPECT_EQ(item(now, 462), item(before, 462));
    const sim::NvData profile = item(now, 465, 0);
    EXPECT_EQ(std::string(profile.begin() + 2, profile.begin() + 9), "new@mip");
    EXPECT_EQ(item(now, 465, 0)[74], item(before, 465, 0)[74]);  // the SPI the file lacks
    EXPECT_EQ(item(now, 465, 2), item(before, 465, 2));
    EXPECT_EQ(item(now, 466, 0), item(before, 466, 0));  // the secrets stay
}

}  // namespace pst::test
