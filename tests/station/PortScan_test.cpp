#include "station/PortScan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace pst::station {
namespace {

// A pattern serves character devices and links to them only: a file, a folder or a link to a
// file that matches it is no port.
TEST(PortScan, APatternServesOnlyCharacterDevices) {
    test::TempDir dir;
    test::WriteFile(dir.File("t0"), "not a port");
    std::filesystem::create_directory(dir.File("t1"));
    std::filesystem::create_symlink("/dev/null", dir.File("t2"));
    std::filesystem::create_symlink(dir.File("t0"), dir.File("t3"));
    std::filesystem::create_symlink(dir.File("gone"), dir.File("t4"));
    const PortScan scan{{}, dir.File("t*"), false};
    EXPECT_EQ(scan.Scan(), std::vector<std::string>{dir.File("t2")});
}

}  // namespace
}  // namespace pst::station
