#include "ui/SleepInhibitor.h"

#include <QTest>

namespace pst {

class SleepInhibitorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A bus address that leads nowhere, read when the system bus is first used.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    }

    void WithoutABusTheToolRunsWithoutTheLock() {
        SleepInhibitor inhibitor;
        QVERIFY(!inhibitor.Acquire());
        QVERIFY(!inhibitor.IsHeld());
        inhibitor.Release();
        QVERIFY(!inhibitor.Acquire());
    }
};

}  // namespace pst

QTEST_MAIN(pst::SleepInhibitorTest)
#include "SleepInhibitor_test.moc"
