/*
 * Checks how tasks handed to the GUI thread are ordered, waited for, released and dropped. The
 * test body is the GUI thread, so queued tasks run when it serves events or calls Send itself,
 * while SenderThread provides a second thread whose Send can block. Send's result tells whether
 * the task had run by the time it returned. Locals captured by reference carry the results between
 * the two threads.
 */
#include "ui/GuiDispatcher.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <latch>

#include "ui/UiTestSupport.h"

namespace pst {
namespace {

using namespace std::chrono_literals;
using OnRelease = GuiDispatcher::OnRelease;

}  // namespace

class GuiDispatcherTest : public QObject {
    Q_OBJECT

private slots:
    void TasksRunInOrderAndSendWaits() {
        GuiDispatcher dispatcher;
        QStringList seen;
        std::atomic<bool> sendReturned{false};
        bool senderWaitedForB = false;
        bool ranB = false;
        test::SenderThread sender(dispatcher, [&] {
            dispatcher.Post([&] { seen << "A"; });
            ranB = dispatcher.Send(
                [&] {
                    seen << "B";
                    // Sampled inside the task: the flag is still false only if Send has not yet
                    // returned to the sender.
                    senderWaitedForB = !sendReturned;
                },
                OnRelease::kKeep);
            sendReturned = true;
            dispatcher.Post([&] { seen << "C"; });
        });
        // Polling serves the events that run the tasks. It has to come before Finished, which
        // serves none and would leave the sender stuck in Send.
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, 5000);
        QVERIFY(sender.Finished(5s));
        QCOMPARE(seen, QStringList({"A", "B", "C"}));
        QVERIFY(ranB);
        QVERIFY(senderWaitedForB);
    }

    void SendOnTheGuiThreadRunsWhatWasQueuedFirst() {
        GuiDispatcher dispatcher;
        QStringList seen;
        dispatcher.Post([&] { seen << "queued"; });
        // No events are served between the two calls, so Send must run the older queued task
        // itself before its own.
        QVERIFY(dispatcher.Send([&] { seen << "sent"; }, OnRelease::kKeep));
        QCOMPARE(seen, QStringList({"queued", "sent"}));
    }

    // A task that opens an event loop (a message box) keeps the next task behind it.
    void NestedEventLoopKeepsTheOrder() {
        GuiDispatcher dispatcher;
        QStringList seen;
        dispatcher.Post([&] {
            seen << "box open";
            QEventLoop loop;
            // Fires once the nested loop is running. "next" is already queued by then, so the loop
            // has the chance to run it too early.
            QTimer::singleShot(0, &loop, [&] {
                seen << "loop ran";
                loop.quit();
            });
            loop.exec();
            seen << "box closed";
        });
        dispatcher.Post([&] { seen << "next"; });
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 4, 5000);
        QCOMPARE(seen, QStringList({"box open", "loop ran", "box closed", "next"}));
    }

    // The GUI thread about to wait on the core lets a waiting sender go; a kept task runs
    // later, a withdrawn one never.
    void CoreWaitReleasesSenders_data() {
        QTest::addColumn<bool>("withdraw");
        QTest::newRow("kept") << false;
        QTest::newRow("withdrawn") << true;
    }
    void CoreWaitReleasesSenders() {
        QFETCH(bool, withdraw);
        GuiDispatcher dispatcher;
        std::latch sending(1);
        // Starts at -1 so that a 0 can only come from Send returning false.
        std::atomic<int> result{-1};
        bool ran = false;
        test::SenderThread sender(dispatcher, [&] {
            sending.count_down();
            result = dispatcher.Send([&] { ran = true; },
                                     withdraw ? OnRelease::kWithdraw : OnRelease::kKeep);
        });
        // Ensures the sender thread is running, though it may not have entered Send yet; it must
        // be released either way.
        sending.wait();
        {
            GuiDispatcher::CoreWaitScope wait(dispatcher);
            // No event is served here: the sender goes on only because of the scope.
            QVERIFY(sender.Finished(5s));
        }
        // 0 even for a kept task, because it had not run when Send returned.
        QCOMPARE(result.load(), 0);
        // The first events served since the sender started: a kept task runs here.
        QCoreApplication::processEvents();
        QCOMPARE(ran, !withdraw);
    }

    void CloseLetsSendersGoAndDropsTasks() {
        GuiDispatcher dispatcher;
        std::latch sending(1);
        std::atomic<int> result{-1};
        bool ran = false;
        test::SenderThread sender(dispatcher, [&] {
            sending.count_down();
            result = dispatcher.Send([&] { ran = true; }, OnRelease::kKeep);
        });
        sending.wait();
        dispatcher.Close();
        QVERIFY(sender.Finished(5s));
        QCOMPARE(result.load(), 0);
        // A task posted after Close is dropped as well, not just the one that was waiting.
        dispatcher.Post([&] { ran = true; });
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    void FailingTaskDoesNotStopTheOthers() {
        GuiDispatcher dispatcher;
        bool ran = false;
        // Throws an int, which a handler for std::exception alone would not catch.
        dispatcher.Post([] { throw 42; });
        dispatcher.Post([&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
    }
};

}  // namespace pst

QTEST_MAIN(pst::GuiDispatcherTest)
#include "GuiDispatcher_test.moc"
