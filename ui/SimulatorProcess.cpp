/*
 * Starts a child program in a temporary folder of its own and waits for the output line that names
 * the link to open. Start first stops an earlier run, and its failures go through Fail, which
 * keeps the message and cleans up with Stop. Stop ends the process before removing the folder that
 * the process uses, and does no harm when nothing was started.
 */
#include "ui/SimulatorProcess.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>

namespace pst {
namespace {

constexpr QByteArrayView kReady = "ready ";

}  // namespace

bool SimulatorProcess::Fail(QString error) {
    // Stop leaves m_error alone, so the message outlives the cleanup. A later Start that succeeds
    // does not clear it, so read Error() only after a false.
    m_error = std::move(error);
    Stop();
    return false;
}

bool SimulatorProcess::Start(const QString& program, const QString& parentFolder) {
    Stop();
    QDir().mkpath(parentFolder);
    m_folder = std::make_unique<QTemporaryDir>(
        QDir(parentFolder).filePath(QStringLiteral("mv215pst-sim-XXXXXX")));
    if (!m_folder->isValid())
        return Fail(QStringLiteral("cannot make a folder in %1").arg(parentFolder));

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    m_process->setArguments(
        {QStringLiteral("--link"), m_folder->filePath(QStringLiteral("terminal")),
         QStringLiteral("--state"), m_folder->filePath(QStringLiteral("terminal.json")),
         QStringLiteral("--next-app-version"), QString::fromLatin1(kNextAppVersion),
         QStringLiteral("--next-other-version"), QString::fromLatin1(kNextOtherVersion)});
    // Standard error passes through to the tool's own, which leaves standard output for the ready
    // line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The terminal goes with the tool even when the tool is killed.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start();
    if (!m_process->waitForStarted(kReadyTimeoutMs))
        return Fail(QStringLiteral("cannot start %1: %2").arg(program, m_process->errorString()));

    // A fresh deadline, apart from the wait for the start above: Start can block for about 20 s in
    // all, 10 s for each.
    const QDeadlineTimer deadline(kReadyTimeoutMs);
    while (!deadline.hasExpired()) {
        // Lines already buffered are read before the process state is checked, and lines other
        // than the ready line are skipped.
        if (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            if (line.startsWith(kReady.toByteArray())) {
                // The prefix is 6 bytes long, so "ready /tmp/a" gives "/tmp/a".
                m_linkPath = QString::fromUtf8(line.mid(kReady.size()));
                return true;
            }
            continue;
        }
        if (m_process->state() != QProcess::Running) break;
        m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return Fail(QStringLiteral("%1 did not get ready").arg(program));
}

void SimulatorProcess::Stop() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // SIGTERM comes first; a process still there after 3 s is killed.
        m_process->terminate();
        if (!m_process->waitForFinished(kStopTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(kStopTimeoutMs);
        }
    }
    m_process.reset();
    m_folder.reset();
    m_linkPath.clear();
}

}  // namespace pst
