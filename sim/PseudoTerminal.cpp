/*
 * Opens a pseudo-terminal and publishes its slave under a stable symbolic link. The constructor
 * prepares the master, then the slave, and makes the link last, so a host that follows it finds a
 * line already in raw mode. A failing step throws, and the destructor takes the link away again.
 */
#include "sim/PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace pst::sim {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

PseudoTerminal::PseudoTerminal(const std::string& linkPath) : m_linkPath(linkPath) {
    // lstat looks at the link itself rather than its target, so a dangling link left by an earlier
    // run is accepted and replaced. A path that does not exist passes too.
    struct stat st {};
    if (::lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        throw std::runtime_error(linkPath + " exists and is not a symbolic link");

    m_master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_master.Valid()) Fail("posix_openpt");
    if (::grantpt(m_master.Get()) != 0 || ::unlockpt(m_master.Get()) != 0) Fail("unlockpt");
    char name[128];
    if (::ptsname_r(m_master.Get(), name, sizeof name) != 0) Fail("ptsname");
    m_slavePath = name;
    // The master must not block, because one thread both reads and writes it; the flags already
    // set are kept.
    const int flags = ::fcntl(m_master.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(m_master.Get(), F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");

    m_slave.Reset(::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_slave.Valid()) Fail("open " + m_slavePath);
    termios tio{};
    if (::tcgetattr(m_slave.Get(), &tio) != 0) Fail("tcgetattr");
    ::cfmakeraw(&tio);
    if (::tcsetattr(m_slave.Get(), TCSANOW, &tio) != 0) Fail("tcsetattr");

    // A new link beside the old one, renamed over it, so a host never finds the path missing.
    const std::string temp = linkPath + ".new";
    ::unlink(temp.c_str());
    if (::symlink(m_slavePath.c_str(), temp.c_str()) != 0) Fail("symlink " + temp);
    if (::rename(temp.c_str(), linkPath.c_str()) != 0) {
        // unlink may overwrite errno, and Fail builds its message from it.
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        Fail("rename " + temp);
    }
}

PseudoTerminal::~PseudoTerminal() {
    std::error_code ec;
    // Another terminal may have taken the path over meanwhile; its link must stay.
    if (std::filesystem::read_symlink(m_linkPath, ec) == m_slavePath && !ec)
        ::unlink(m_linkPath.c_str());
}

}  // namespace pst::sim
