// Terminal sequences beside the GUI thread: the window keeps serving events, the device lock
// is held for the whole sequence, Cancel stops at an item boundary and says what was done.
#include "ui/TerminalSequence.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "servpara/TransferProgress.h"
#include "ui/CSequenceBar.h"
#include "ui/ServParaTestSupport.h"

namespace pst {
namespace {

using namespace std::chrono_literals;
using test::ServParaWindow;

constexpr const char* kButtons[] = {"readButton",   "writeButton",  "resetButton",
                                    "importButton", "exportButton", "quitButton"};
constexpr int kSequenceEndMs = 60000;

bool AnyButtonEnabled(const ServParaWindow& w) {
    for (const char* name : kButtons)
        if (w.Button(name)->isEnabled()) return true;
    return false;
}

// Runs `check` on the GUI thread once `ready` holds, while the window's sequence runs.
void WhenRunning(const std::function<bool()>& ready, const std::function<void()>& check) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, check] {
        if (!ready()) return;
        poll->stop();
        poll->deleteLater();
        check();
    });
    poll->start();
}

}  // namespace

class TerminalSequenceTest : public QObject {
    Q_OBJECT

private slots:
    // The exchange runs on the worker while the GUI thread serves its events: the exchange
    // waits for a timer of the GUI thread, which would never fire if that thread waited.
    void GuiThreadServesEventsWhileAnExchangeRuns() {
        MainControl control;
        TerminalSequence sequence(control, {});
        std::atomic<bool> timerFired{false};
        QTimer::singleShot(10, [&] { timerFired = true; });
        Qt::HANDLE exchangeThread = nullptr;
        sequence.Run([&] {
            exchangeThread = QThread::currentThreadId();
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!timerFired && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        });
        QVERIFY(timerFired);
        QVERIFY(exchangeThread != QThread::currentThreadId());
    }

    void WhatTheExchangeRaisesIsRaisedHere() {
        MainControl control;
        TerminalSequence sequence(control, {});
        uint32_t raised = 0;
        try {
            sequence.Run([] { throw uint32_t{1003}; });
        } catch (uint32_t code) {
            raised = code;
        }
        QCOMPARE(raised, uint32_t{1003});
        // The sequence goes on after a failed exchange.
        bool ran = false;
        sequence.Run([&] { ran = true; });
        QVERIFY(ran);
    }

    // No other thread gets the device lock between two exchanges of one sequence.
    void DeviceLockIsHeldForTheWholeSequence() {
        MainControl control;
        std::atomic<bool> trying{false};
        std::atomic<bool> got{false};
        std::thread other;
        {
            TerminalSequence sequence(control, {});
            sequence.Run([] {});
            other = std::thread([&] {
                trying = true;
                const MainControlLock lock(control);
                got = true;
            });
            QVERIFY(QTest::qWaitFor([&] { return trying.load(); }, 5000));
            bool gotBetween = true;
            sequence.Run([&] { gotBetween = got; });
            QVERIFY(!gotBetween);
        }
        QVERIFY(QTest::qWaitFor([&] { return got.load(); }, 5000));
        other.join();
    }

    // Progress reaches the GUI thread item by item; after Cancel the next item raises.
    void CancelStopsBeforeTheNextItem() {
        MainControl control;
        TerminalSequence sequence(control, {});
        QSignalSpy progressed(&sequence, &TerminalSequence::progressed);
        uint32_t raised = 0;
        int moved = 0;
        try {
            sequence.Run([&] {
                ExpectTransferItems(5);
                for (int item = 1; item <= 5; ++item) {
                    AnnounceTransferItem();
                    ++moved;
                    if (item == 2) sequence.Cancel();
                }
            });
        } catch (uint32_t code) {
            raised = code;
        }
        QCOMPARE(raised, TerminalSequence::kCodeCancelled);
        QCOMPARE(moved, 2);
        QCOMPARE(sequence.StoppedBeforeItem(), size_t{3});
        QCOMPARE(sequence.ExpectedItems(), size_t{5});
        QTRY_COMPARE_WITH_TIMEOUT(progressed.size(), 2, 5000);
        QCOMPARE(progressed[1], QVariantList({2, 5}));
    }

    // A slow terminal: Cancel in the middle of a NAM read stops it at the next item, or ends
    // the wait for the item's answer, and says how far it got; the page keeps what it showed.
    void CancelledReadSaysHowFarItGot() {
        ServParaWindow w({}, {}, {}, [](sim::SimOptions& options) { options.latencyMs = 40; });
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        QLineEdit* aoc = w.Edit("aocEdit", w.NamPage(0));
        aoc->setText(QStringLiteral("15"));
        auto* bar = w.Find<CSequenceBar>("sequenceBar");
        bool sawProgress = false;
        bool buttonsOff = false;
        WhenRunning([bar] { return bar->Text().contains(QStringLiteral("item 3 of 20")); },
                    [&] {
                        sawProgress = bar->isVisible();
                        buttonsOff =
                            !AnyButtonEnabled(w) && !w.Find<QTabWidget>("tabs")->isEnabled();
                        bar->CancelButton()->click();
                    });
        w.Click("readButton");
        QVERIFY(sawProgress);
        QVERIFY(buttonsOff);
        QVERIFY(!bar->isVisible());
        QCOMPARE(w.boxes.Requests().size(), size_t{1});
        const QString text = QString::fromStdString(w.boxes.Requests()[0].text);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^Cancelled (before item|while waiting for the "
                                              "terminal's answer to item) (\\d+) of 20"))
                .match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QVERIFY(match.captured(2).toInt() >= 3 && match.captured(2).toInt() < 20);
        QCOMPARE(aoc->text(), QStringLiteral("15"));
        QVERIFY(w.Home().OperationLog().contains(text));
        QVERIFY(AnyButtonEnabled(w));
    }

    // A terminal that falls silent in the middle of a write: the box says, as the command line
    // does, that the page is partly written, where the write stopped, and the way back. The
    // terminal takes every NV write up to the access overload class (item 37, the 12th of the
    // page) and then answers nothing, so the write stops at that item however busy the machine.
    void WriteStoppedBySilenceSaysThePageIsPartlyWritten() {
        ServParaWindow w({}, {}, {}, [](sim::SimOptions& options) {
            options.faults.droppedRequests = {sim::DroppedRequestFault::Parse("27/2500")};
        });
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        w.Click("writeButton");
        QCOMPARE(w.boxes.Requests().size(), size_t{1});
        const MessageBoxRequest& box = w.boxes.Requests()[0];
        const QString text = QString::fromStdString(box.text);
        QVERIFY2(box.caption == test::TextOf(20018).toStdString(), qPrintable(text));
        const QRegularExpressionMatch match =
            QRegularExpression(
                QStringLiteral("The write stopped at item (\\d+) of 20: the terminal "
                               "may hold part of the page now and is offline"))
                .match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QCOMPARE(match.captured(1).toInt(), 12);
        QVERIFY(text.contains(QStringLiteral("write the page again")));
        QVERIFY(w.Home().OperationLog().contains(text));
    }

    // A terminal that stops answering at the 12th item of the page (item 37), every request of
    // it lost: Cancel, pressed while the window waits for that answer, ends the wait at once,
    // before the answer's time-out, and the box tells a cancel at that item, what was done and
    // that the terminal's state is unknown.
    void CancelEndsTheWaitForASilentTerminal_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("done");
        QTest::newRow("read") << "readButton"
                              << "26/2500" << 0x26
                              << "The 11 items before it were read, the others were not.";
        QTest::newRow("write") << "writeButton"
                               << "27/2500" << 0x27
                               << "The write stopped at item 12 of 20: the terminal may hold "
                                  "part of the page now and is offline until it is reset.";
    }
    void CancelEndsTheWaitForASilentTerminal() {
        QFETCH(QString, button);
        QFETCH(QString, dropped);
        QFETCH(int, command);
        QFETCH(QString, done);
        ServParaWindow w({}, {}, {}, [&](sim::SimOptions& options) {
            options.faults.droppedRequests = {
                sim::DroppedRequestFault::Parse(dropped.toStdString())};
        });
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        auto* bar = w.Find<CSequenceBar>("sequenceBar");
        QStringList events;
        bool waited = false;
        WhenRunning([bar] { return bar->Text().contains(QStringLiteral("item 12 of 20")); },
                    [&] {
                        // Once the window waits for the answer to that item.
                        waited = w.Control().Link().Queue().WaitForWaiter(
                            MakeMatchKey(static_cast<uint8_t>(command)), kSequenceEndMs);
                        QTimer::singleShot(w.Control().Timing().nvTransferMs, bar,
                                           [&] { events << QStringLiteral("time-out"); });
                        bar->CancelButton()->click();
                    });
        w.Click(button.toLatin1().constData());
        events << QStringLiteral("ended");
        QVERIFY(waited);
        QCOMPARE(events, QStringList{QStringLiteral("ended")});
        QCOMPARE(w.boxes.Requests().size(), size_t{1});
        const MessageBoxRequest& box = w.boxes.Requests()[0];
        const QString text = QString::fromStdString(box.text);
        QCOMPARE(box.caption, test::TextOf(20019).toStdString());
        QVERIFY2(text.startsWith(QStringLiteral("Cancelled while waiting for the terminal's "
                                                "answer to item 12 of 20, before it came.")),
                 qPrintable(text));
        QVERIFY2(text.contains(done), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("its state is unknown")), qPrintable(text));
        QVERIFY(w.Home().OperationLog().contains(text));
        QVERIFY(!bar->isVisible());
        QVERIFY(AnyButtonEnabled(w));
    }

    // A terminal that went silent: the window goes on serving events, refuses to close while
    // the read runs, and Cancel ends it without the window ever hanging.
    void ReadAgainstASilentTerminalKeepsTheWindowAlive() {
        ServParaWindow w({}, {}, {}, [](sim::SimOptions& options) { options.restartMs = 600000; });
        QVERIFY(w.WaitReady());
        w.Terminal().PowerCycle();
        w.SetSpc(test::kTerminalSpc);
        auto* bar = w.Find<CSequenceBar>("sequenceBar");
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        bool refusedToClose = false;
        int ticksAtCancel = 0;
        bool servedEvents = false;
        WhenRunning([bar] { return bar->isVisible(); },
                    [&] {
                        // The silent terminal's wait goes on while the window serves its events.
                        servedEvents = QTest::qWaitFor([&] { return ticks >= 5; }, kSequenceEndMs);
                        ticksAtCancel = ticks;
                        refusedToClose = !w.Window().CanClose() && w.Window().IsBusy();
                        bar->CancelButton()->click();
                    });
        QElapsedTimer elapsed;
        elapsed.start();
        w.Click("readButton");
        QVERIFY(servedEvents);
        QVERIFY(ticksAtCancel >= 5);
        QVERIFY(refusedToClose);
        QVERIFY(elapsed.elapsed() < kSequenceEndMs);
        QVERIFY(!bar->isVisible());
        QVERIFY(!w.Window().IsBusy());
        QVERIFY(w.Find<QTabWidget>("tabs")->isEnabled());
        // The busy refusal, then what ended the read.
        QCOMPARE(w.Shown().first(), ServParaWindow::Box(10009, 21000));
        QVERIFY(w.boxes.Requests().size() >= 2);
    }
};

}  // namespace pst

QTEST_MAIN(pst::TerminalSequenceTest)
#include "TerminalSequence_test.moc"
