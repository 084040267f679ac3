/*
 * Holds logind's block on system sleep, requested over the system bus. The block lasts while the
 * descriptor from the reply stays open, so Acquire stores it in m_lock and Release drops it.
 */
#include "ui/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace pst {

bool SleepInhibitor::Acquire() {
    // No count is kept: one Release ends the block after several Acquires.
    if (IsHeld()) return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("MV215 PST")
         << QStringLiteral("Firmware download in progress") << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) return false;
    m_lock = reply.value();
    return IsHeld();
}

void SleepInhibitor::Release() {
    // The copy from the reply owns a duplicate of logind's descriptor; dropping it closes that.
    m_lock = QDBusUnixFileDescriptor();
}

}  // namespace pst
