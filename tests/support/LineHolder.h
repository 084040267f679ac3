#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "CoreCode/platform/UniqueFd.h"

namespace pst::test {

// A pseudo-terminal line that a started program holds open with no lock, as a terminal program
// or a getty would; the line's master side stays with the test.
class LineHolder {
public:
    // `link`, when given, is made a link to the line, as a port name the tool is told.
    explicit LineHolder(const std::string& link = {}) {
        int master = -1, slave = -1;
        char name[64] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        m_master.Reset(master);
        ::close(slave);
        m_line = name;
        if (!link.empty() && ::symlink(name, link.c_str()) != 0) return;
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(master);
            const int fd = ::open(name, O_RDWR | O_NOCTTY);
            if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) ::_exit(127);
            ::execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The end of the pipe comes with the exec, once the line is open.
        char c = 0;
        pollfd wait{ready[0], POLLIN, 0};
        m_started = m_pid > 0 && ::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &c, 1) == 0;
        ::close(ready[0]);
    }
    ~LineHolder() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    LineHolder(const LineHolder&) = delete;
    LineHolder& operator=(const LineHolder&) = delete;

    bool Started() const { return m_started; }
    pid_t Pid() const { return m_pid; }
    const std::string& Line() const { return m_line; }
    // Whether anything was sent down the line.
    bool LineGotBytes() const {
        pollfd p{m_master.Get(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }

private:
    UniqueFd m_master;
    std::string m_line;
    pid_t m_pid = -1;
    bool m_started = false;
};

}  // namespace pst::test
