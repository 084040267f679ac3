#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace pst::soak {

// A program run with its standard input from /dev/null and both output streams into a file.
// The destructor kills it when it is still running.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& outputPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status once the program ended; -1 when it did not within the time or ended by
    // a signal.
    int WaitExit(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

}  // namespace pst::soak
