/*
 * Turns SIGINT and SIGTERM into a normal end of the Qt event loop: Block keeps them pending, a
 * signalfd makes them readable and a socket notifier reacts to that.
 */
#include "ui/StopSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>

namespace pst {
namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void StopSignals::Block() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    const sigset_t set = StopSet();
    m_fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info{};
        // Empties the descriptor; being non-blocking, the read fails once nothing is pending,
        // which ends the loop.
        while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        QCoreApplication::quit();
    });
}

StopSignals::~StopSignals() {
    // The notifier goes first, since it watches the descriptor that is closed next.
    m_notifier.reset();
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace pst
