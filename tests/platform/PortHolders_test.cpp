#include "CoreCode/platform/PortHolders.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CoreCode/platform/UniqueFd.h"

namespace pst {
namespace {

// A child that keeps the line open is named; one that also has the master side is the line's
// other end (as a virtual terminal is), which no opener should take for a rival.
TEST(PortHoldersTest, NamesTheProcessThatHoldsTheDevice) {
    for (const bool keepsMaster : {false, true}) {
        SCOPED_TRACE(keepsMaster ? "keeps the master side" : "holds the line only");
        int master = -1, slave = -1;
        char name[256] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        UniqueFd masterFd(master);
        UniqueFd slaveFd(slave);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child keeps its copy of the slave open until it is killed.
            if (!keepsMaster) ::close(master);
            ::close(ready[0]);
            [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        slaveFd.Reset();  // only the child holds it now

        const auto holders = FindPortHolders(name);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_EQ(holders[0].pid, child);
        EXPECT_FALSE(holders[0].name.empty());
        EXPECT_EQ(holders[0].otherEnd, keepsMaster);
        EXPECT_EQ(HasRival(holders), !keepsMaster);
        // Named all the same when nothing else holds the line.
        EXPECT_NE(HoldersText(holders).find("(process " + std::to_string(child) + ")"),
                  std::string::npos);
    }
    EXPECT_TRUE(FindPortHolders("/nonexistent/device").empty());
}

}  // namespace
}  // namespace pst
