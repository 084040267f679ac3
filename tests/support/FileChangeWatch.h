#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "CoreCode/platform/UniqueFd.h"

namespace pst::test {

// Watches one file for being written in place or renamed over (as a state file is saved), so
// that a test waits on the change itself.
class FileChangeWatch {
public:
    explicit FileChangeWatch(const std::string& path)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
          m_name(std::filesystem::path(path).filename().string()) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        if (!m_fd.Valid() ||
            ::inotify_add_watch(m_fd.Get(), folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
            throw std::runtime_error("cannot watch " + folder);
    }
    // True once the file changed after the watch began; false when it did not in the time.
    bool WaitForChange(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd.Get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1)
                return false;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(m_fd.Get(), buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len && m_name == event->name) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    UniqueFd m_fd;
    std::string m_name;
};

}  // namespace pst::test
