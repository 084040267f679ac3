// The command-line program run to its end from a bench, with what it cost.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BenchReport.h"

namespace pst::bench {

struct CliUsage {
    bool ok = false;     // ended with status 0
    double seconds = 0;  // wall time from start to end
    double cpuSeconds = 0;
    double peakMiB = 0;  // peak resident memory
};

// Runs build/bin/mv215pst-cli beside this bench with `args` and the extra environment, its
// input and output on /dev/null.
inline CliUsage RunCliMeasured(
    std::vector<std::string> args,
    const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const std::string cli =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mv215pst-cli").string();
    args.insert(args.begin(), cli);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::execv(cli.c_str(), argv.data());
        ::_exit(127);
    }
    CliUsage usage;
    int status = 0;
    rusage used{};
    if (pid < 0 || ::wait4(pid, &status, 0, &used) != pid) return usage;
    usage.seconds = Seconds(Clock::now() - start);
    usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto time = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    usage.cpuSeconds = time(used.ru_utime) + time(used.ru_stime);
    usage.peakMiB = static_cast<double>(used.ru_maxrss) / 1024;
    return usage;
}

}  // namespace pst::bench
