/*
 * Checks how starts that share a socket folder, and optionally a home folder, settle which one
 * holds the claim. Each case makes its own temporary folder, so no claim carries over between
 * cases. Where a later start must reach the first, it runs on a std::thread while the test thread
 * waits in a QSignalSpy. The thread is joined before the next QVERIFY, because a failed check
 * returns at once and destroying a joinable std::thread ends the program.
 */
#include "ui/SingleInstance.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

namespace pst {

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void FirstClaimServesOnlyItsUser() {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.Claim());
        const QFileInfo socket(first.SocketPath());
        QVERIFY(socket.exists());
        QVERIFY(socket.fileName().startsWith(QStringLiteral("MV215 PST")));
        // One set bit among these four fails the check; the owner and execute bits are not looked
        // at.
        QVERIFY(!(socket.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    }

    void LaterStartAsksTheFirstToComeForward() {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.Claim());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        // The start value -1 differs from both results of Claim(), so the 0 expected below proves
        // that the call returned false.
        std::atomic<int> secondClaimed{-1};
        // The later start blocks while it asks, as the other process would.
        std::thread later([&] {
            SingleInstance second(folder.path());
            secondClaimed = second.Claim();
        });
        // The wait runs this thread's event loop until the signal comes or ten seconds pass.
        // Joining first would stop that loop while the later start is still asking.
        const bool asked = shown.wait(10000);
        later.join();
        QVERIFY(asked);
        QCOMPARE(secondClaimed.load(), 0);
    }

    // One instance per home folder: another home runs beside it, another spelling of the same
    // home is the same instance.
    void EachHomeFolderHasItsOwnInstance() {
        QTemporaryDir folder;
        QTemporaryDir homes;
        const QString benchA = homes.filePath(QStringLiteral("bench-a"));
        const QString benchB = homes.filePath(QStringLiteral("bench-b"));
        SingleInstance first(folder.path(), benchA);
        QVERIFY(first.Claim());
        SingleInstance other(folder.path(), benchB);
        QVERIFY(other.Claim());
        QVERIFY(first.SocketPath() != other.SocketPath());

        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QSignalSpy otherShown(&other, &SingleInstance::showRequested);
        std::atomic<int> claimed{-1};
        std::atomic<bool> reached{false};
        std::thread later([&] {
            // The dot segment and the trailing slash make the text differ from benchA although the
            // path is the same.
            SingleInstance again(folder.path(), homes.path() + QStringLiteral("/./bench-a/"));
            claimed = again.Claim();
            reached = again.ReachedRunning();
        });
        const bool asked = shown.wait(10000);
        later.join();
        QVERIFY(asked);
        QCOMPARE(claimed.load(), 0);
        QVERIFY(reached.load());
        QCOMPARE(otherShown.count(), 0);
    }

    void ClaimIsFreeAgainWhenTheFirstEnds() {
        QTemporaryDir folder;
        {
            // The inner block destroys the first instance before the next one claims the same
            // folder.
            SingleInstance first(folder.path());
            QVERIFY(first.Claim());
        }
        SingleInstance next(folder.path());
        QVERIFY(next.Claim());
    }

    // A socket file left by a crashed run does not keep a new start away.
    void StaleSocketFileIsReplaced() {
        QTemporaryDir folder;
        // An ordinary file with nobody listening stands in for the leftover socket.
        QFile stale(folder.filePath(QStringLiteral("MV215 PST")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance first(folder.path());
        QVERIFY(first.Claim());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        // The result of this claim is dropped; the signal at the first instance shows that its new
        // socket can be reached.
        std::thread later([&] { SingleInstance(folder.path()).Claim(); });
        const bool asked = shown.wait(10000);
        later.join();
        QVERIFY(asked);
    }
};

}  // namespace pst

QTEST_MAIN(pst::SingleInstanceTest)
#include "SingleInstance_test.moc"
