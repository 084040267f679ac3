#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace pst::test {

// File permissions do not stop root, so what they are meant to stop runs as "nobody" when the
// tests run as root.
inline std::optional<std::pair<uid_t, gid_t>> NobodyIds() {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return std::nullopt;
    return std::pair{nobody->pw_uid, nobody->pw_gid};
}

// Hands a file or folder made by the test to the user the unprivileged part runs as.
inline void GiveToUnprivileged(const std::string& path) {
    if (::geteuid() != 0) return;
    if (const auto ids = NobodyIds()) (void)::chown(path.c_str(), ids->first, ids->second);
}

// Runs `body` as an unprivileged user: here when this process is not root, else in a child
// process as "nobody". Its result, or nothing when no unprivileged user can be had.
inline std::optional<bool> RunUnprivileged(const std::function<bool()>& body) {
    if (::geteuid() != 0) return body();
    const auto ids = NobodyIds();
    if (!ids) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(ids->second) != 0 || ::setuid(ids->first) != 0)
            ::_exit(77);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 77)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

}  // namespace pst::test
