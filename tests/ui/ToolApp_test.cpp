/*
 * Drives a whole CToolApp through start-up, link changes, notifications and exit, and checks what
 * a user would see: status bar panes, actions, message boxes and the operation log. Each test
 * starts with a fresh home folder, tool set and application from init(), adjusts m_options, and
 * only then calls InitInstance, which reads those options and makes the main window. A simulated
 * terminal therefore has to be started before InitInstance, because StartTerminal puts its link
 * into the options. Results that come from other threads are mostly waited for with the QTRY
 * macros, which keep the GUI event loop running meanwhile.
 */
#include <pty.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidgetItem>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>

#include "logging/SafeFormat.h"
#include "res/StringResources.h"
#include "sim/SimServer.h"
#include "ui/CMainFrame.h"
#include "ui/CToolApp.h"
#include "ui/CToolTreeView.h"
#include "ui/MessageBoxes.h"
#include "ui/SingleInstance.h"
#include "ui/ToolRegistry.h"
#include "ui/UiDeviceLock.h"
#include "ui/UiTestSupport.h"
#include "ui/UiToolSupport.h"

namespace pst {
namespace {

using namespace std::chrono_literals;
// Upper limit in milliseconds, not a fixed delay: the QTRY macros go on as soon as the condition
// holds, so the full time passes only when a test fails.
constexpr int kIdentityWaitMs = 15000;

}  // namespace

// Qt Test runs the private slots as tests, except the reserved names initTestCase, init and
// cleanup and the _data slots, which supply rows to the slot they are named after. Helpers belong
// under plain private, or they would be run as tests.
class ToolAppTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first init(). The variable stays set for the whole process, and
    // m_devRoot lives as long as the test object, so the folder is there for all tests.
    void initTestCase() {
        // No configured serial port of this machine is ever opened.
        qputenv("PST_DEV_ROOT", m_devRoot.path().toLocal8Bit());
    }
    // Runs before each test and again before each data row, so nothing done to the home folder or
    // the application carries over.
    void init() {
        m_home = std::make_unique<test::TestHome>();
        m_tools = std::make_unique<test::TestTools>();
        m_app = std::make_unique<CToolApp>();
        // The timing has to be in place before InitInstance, which already tries to connect.
        m_app->Control().SetTiming(test::FastTiming());
        m_options.home = m_home->PathText();
        m_options.runtimeFolder = m_home->Folder(QStringLiteral("run"));
        // Nothing creates this file, so a test that does not call StartTerminal starts with a port
        // that cannot be opened.
        m_options.portOverride = m_home->File(QStringLiteral("no-such-port")).toStdString();
        // m_options outlives a single test, so tools set by an earlier one must be removed. An
        // empty list does not mean an application without tools: tests that leave it empty still
        // open the entries 0, 1 and 3.
        m_options.tools.clear();
    }
    void cleanup() {
        // The application goes first, while the terminal, the tools and the home folder it works
        // with still exist.
        m_app.reset();
        // Only tests that called StartTerminal have a terminal to stop.
        if (m_terminal) m_terminal->Stop();
        m_terminal.reset();
        m_tools.reset();
        m_home.reset();
    }

    void StartsWithATerminalAndShowsItsIdentity() {
        StartTerminal(0x1A2B3C);
        QVERIFY(m_app->InitInstance(m_options));
        CMainFrame& frame = *m_app->MainFrame();
        QVERIFY(frame.isVisible());
        QVERIFY(frame.windowState() & Qt::WindowMaximized);
        QCOMPARE(frame.windowTitle(), QStringLiteral("MV215 PST Tool"));
        QVERIFY(frame.TreeView()->Root()->isExpanded());
        QVERIFY(m_app->IsInitialised());
        // InitInstance returns before the terminal's answer is sure to be shown, hence the wait.
        // The number is shown as eight lower-case hex digits, so 0x1A2B3C becomes 001a2b3c.
        QTRY_COMPARE_WITH_TIMEOUT(frame.PaneText(CMainFrame::kPaneEsn),
                                  QStringLiteral("ESN: 001a2b3c"), kIdentityWaitMs);
        // Compared without a further wait: the version panes must be filled by the time the ESN
        // pane is.
        QCOMPARE(frame.PaneText(CMainFrame::kPaneSoftware),
                 QStringLiteral("SW Ver: MV215_APP_V1.00"));
        QCOMPARE(frame.PaneText(CMainFrame::kPaneHardware), QStringLiteral("HW Ver: MV215_HW_A"));
        // Only the first three log lines are fixed. The third, text 10003, is what sets a start
        // with a terminal apart from one without.
        QCOMPARE(m_home->OperationLog().mid(0, 3),
                 QStringList({test::TextOf(10000), test::TextOf(10002), test::TextOf(10003)}));
    }

    void StartsWithoutATerminal() {
        QVERIFY(m_app->InitInstance(m_options));
        CMainFrame& frame = *m_app->MainFrame();
        QVERIFY(frame.isVisible());
        QVERIFY(!m_app->Control().IsActive());
        const QStringList log = m_home->OperationLog();
        QCOMPARE(log.mid(0, 2), QStringList({test::TextOf(10000), test::TextOf(10002)}));
        // Guards the index below: QVERIFY leaves the test when the log is too short.
        QVERIFY(log.size() >= 3);
        QVERIFY(log[2] != test::TextOf(10003));
        QCOMPARE(frame.PaneText(CMainFrame::kPaneEsn), QStringLiteral("ESN: XXX"));
        // The tools work without a terminal.
        frame.TreeView()->setCurrentItem(frame.TreeView()->Root()->child(3));
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), 3);
    }

    void PortPaneAtStartUp_data() {
        QTest::addColumn<QByteArray>("portSet");
        QTest::addColumn<QString>("pane");
        // COM_NUMBER counts from zero, so 2 is shown as Com3, and BAUDRATE is an index, where 0
        // stands for 115200.
        QTest::newRow("serial") << QByteArray("PORT_TYPE=1\nCOM_NUMBER=2\nBAUDRATE=0\n")
                                << "Com3:115200";
        // With PORT_TYPE=0 the pane shows neither the port number nor the speed, whatever the
        // other two keys hold.
        QTest::newRow("data card")
            << QByteArray("PORT_TYPE=0\nCOM_NUMBER=2\nBAUDRATE=4\n") << "Data Card";
    }
    void PortPaneAtStartUp() {
        QFETCH(QByteArray, portSet);
        QFETCH(QString, pane);
        m_home->WriteConfig("[PORTSET]\n" + portSet);
        // A port given for the run would win over the configured one, so it is cleared to let the
        // [PORTSET] values reach the pane.
        m_options.portOverride.clear();
        QVERIFY(m_app->InitInstance(m_options));
        QCOMPARE(m_app->MainFrame()->PaneText(CMainFrame::kPanePort), pane);
        // The port settings tool changes the port: the pane follows.
        m_home->WriteConfig("[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=1\nBAUDRATE=1\n");
        // The pane is compared right after this call, so it has to be updated before the call
        // returns. COM_NUMBER=1 with BAUDRATE=1 gives Com2:57600.
        m_app->PortSettingsChanged();
        QCOMPARE(m_app->MainFrame()->PaneText(CMainFrame::kPanePort), QStringLiteral("Com2:57600"));
    }

    // A port given for the run stays the port the pane names after the port settings change:
    // the link keeps using it.
    void PortPaneKeepsThePortOfTheRun() {
        StartTerminal(0x1A2B3C);
        QVERIFY(m_app->InitInstance(m_options));
        CMainFrame& frame = *m_app->MainFrame();
        // The pane uses the last part of the link path that StartTerminal makes, which is
        // "terminal".
        const QString runPort = QStringLiteral("terminal:115200");
        QCOMPARE(frame.PaneText(CMainFrame::kPanePort), runPort);
        // If these settings were taken over, the pane would change to Com1:115200.
        m_home->WriteConfig("[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\n");
        m_app->PortSettingsChanged();
        QCOMPARE(frame.PaneText(CMainFrame::kPanePort), runPort);
        QTRY_COMPARE_WITH_TIMEOUT(frame.PaneText(CMainFrame::kPaneEsn),
                                  QStringLiteral("ESN: 001a2b3c"), kIdentityWaitMs);
        // Checked once more because connecting and receiving the identity also update the status
        // bar.
        QCOMPARE(frame.PaneText(CMainFrame::kPanePort), runPort);
    }

    // Another program holds the port: the status bar names it, and forgets it once the port
    // is free and the terminal answers.
    void HeldPortNamesItsHolder() {
        int master = -1, slave = -1;
        char name[256] = {};
        // Opens a pseudo terminal pair and stores the path of the slave side in name, which later
        // serves as the port to open.
        QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        // The pipe lets the child report that it has the lock, so the application is not started
        // too early.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t holder = ::fork();
        QVERIFY(holder >= 0);
        // The child takes the lock under a process name the pane can be checked for, reports
        // through the pipe and then sleeps until it is killed. It must not return into the test,
        // or a second copy of the test run would go on.
        if (holder == 0) {
            ::prctl(PR_SET_NAME, "portholder");
            ::flock(slave, LOCK_EX);
            [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        // Blocks until the child has written its byte, which it does only after flock has
        // returned.
        const bool holding = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(slave);
        // The lock survives the closing of slave above, because flock belongs to the open file
        // description and the child's copy keeps that open. The guard ends the child, reaps it and
        // closes master on each way out of the test, including a failed check. master stays open
        // until then so that the pty keeps existing.
        const auto release = qScopeGuard([&] {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
            ::close(master);
        });
        // Checked only now, so that a failure here also runs the guard.
        QVERIFY(holding);
        m_options.portOverride = name;
        QVERIFY(m_app->InitInstance(m_options));
        CMainFrame& frame = *m_app->MainFrame();
        // The pty lies outside the test's /dev root: the pane names it by its file name.
        const QString held = QStringLiteral("%1:115200 in use by portholder (process %2)")
                                 .arg(QFileInfo(QString::fromLatin1(name)).fileName())
                                 .arg(holder);
        QTRY_COMPARE_WITH_TIMEOUT(frame.PaneText(CMainFrame::kPanePort), held, kIdentityWaitMs);
        // The ready pane may carry more text after the holder, so only its beginning is compared.
        QVERIFY(frame.PaneText(CMainFrame::kPaneReady).startsWith(held));
        // Not connected: Connect tries again, there is nothing to disconnect.
        QVERIFY(frame.ConnectAction()->isEnabled());
        QVERIFY(!frame.DisconnectAction()->isEnabled());
    }

    // Notifications from a core thread reach the status bar and the open tool on the GUI
    // thread, in order; a question's answer comes back to its sender.
    void NotificationsFromAThreadAreRoutedInOrder() {
        // This leaves the link closed, so the application's own polling adds no events to the ones
        // sent below.
        StartWithTestTools();
        Choose(1);
        TerminalIdentity identity{0x1A2B3C, "SW1", "HW1"};
        int unchanged = 0;
        DownloadEventRecord progress;
        progress.kind = kDloadProgress;
        progress.notice.value = 100;
        // The question record carries a pointer to this variable, and the open tool writes its
        // answer through it.
        int answer = 0;
        QList<int> results;
        DownloadEventRecord question;
        question.kind = kDloadQuestion;
        question.notice.value = 1208;
        question.answer = &answer;
        IMainControlObserver& observer = m_app->Observer();
        // The lambda works on local variables by reference. They are declared before the sender
        // and so are destroyed after it.
        test::SenderThread sender(m_app->Dispatcher(), [&] {
            observer.Notify(kNotifyStatus, TerminalStateMonitor::kApplication, &identity);
            observer.Notify(kNotifyDownload, DownloadEventValue(progress), nullptr);
            observer.Notify(kNotifyStatus, TerminalStateMonitor::kUnchanged, &unchanged);
            results << observer.Notify(kNotifyDownload, DownloadEventValue(question), nullptr);
        });
        // Finished(0ms) only asks and does not block; between the attempts QTRY runs the event
        // loop, which the notifications need to be handled on this thread.
        QTRY_VERIFY_WITH_TIMEOUT(sender.Finished(0ms), 5000);
        // The first status arrives as 200:1 and the two download events as 201 with their notice
        // value, 100 and 1208. The kUnchanged status sent between them leaves no entry.
        QCOMPARE(m_tools->log.events, QStringList({"200:1", "201:100", "201:1208"}));
        // Two results travel back separately: 1 through the answer pointer, and 7 as the return
        // value of Notify.
        QCOMPARE(answer, 1);
        QCOMPARE(results, QList<int>({7}));
        QCOMPARE(m_app->MainFrame()->PaneText(CMainFrame::kPaneEsn),
                 QStringLiteral("ESN: 001a2b3c"));
    }

    void NotificationWithNoToolOpenIsDropped() {
        StartWithTestTools();
        DownloadEventRecord progress;
        progress.kind = kDloadProgress;
        IMainControlObserver& observer = m_app->Observer();
        test::SenderThread sender(m_app->Dispatcher(), [&] {
            observer.Notify(kNotifyDownload, DownloadEventValue(progress), nullptr);
            observer.Notify(kNotifyStatus, TerminalStateMonitor::kBootLoader, nullptr);
        });
        // Even with no tool to take the events, both Notify calls must return, or the sender would
        // never finish.
        QTRY_VERIFY_WITH_TIMEOUT(sender.Finished(0ms), 5000);
        QVERIFY(m_tools->log.events.isEmpty());
    }

    void TextAndLinkNotices() {
        StartTerminal(0x1A2B3C);
        StartWithTestTools();
        // StartWithTestTools has closed the link, so it is opened again here for the terminal to
        // have something to close.
        m_app->OnConnectCommand();
        QVERIFY(m_app->IsConnected());
        IMainControlObserver& observer = m_app->Observer();
        test::SenderThread sender(m_app->Dispatcher(), [&] {
            observer.Notify(kNotifyTerminalText, 0, "terminal says hello");
            observer.Notify(kNotifyLinkClosedByTerminal, 0, nullptr);
        });
        QVERIFY(sender.Finished(5s));
        QCOMPARE(m_app->PendingText(), std::string("terminal says hello"));
        // The notice alone ends the connection; no disconnect command was given.
        QVERIFY(!m_app->IsConnected());
    }

    // The background thread holds the device lock while it waits for the GUI thread to show a
    // status update; the GUI thread taking the lock must not wait for it forever.
    void DeviceLockOnTheGuiThreadDoesNotDeadlockAStatusUpdate() {
        StartWithTestTools();
        MainControl& control = m_app->Control();
        TerminalIdentity identity{0xABCDEF, "SW2", "HW2"};
        // Makes sure the background thread owns the lock before the GUI thread asks for it.
        // Otherwise the GUI thread could win and the case would not be tested.
        std::latch locked(1);
        IMainControlObserver& observer = m_app->Observer();
        test::SenderThread poll(m_app->Dispatcher(), [&] {
            MainControlLock lock(control);
            locked.count_down();
            // Sent with the lock still held: it is released only when the lambda ends, after
            // Notify has returned.
            observer.Notify(kNotifyStatus, TerminalStateMonitor::kApplication, &identity);
        });
        locked.wait();
        {
            // Can only be passed if the waiting status update is let through while the GUI thread
            // waits for the lock, which is why the lock is also given the dispatcher.
            UiDeviceLock lock(control, m_app->Dispatcher());
            QVERIFY(poll.Finished(5s));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_app->MainFrame()->PaneText(CMainFrame::kPaneEsn),
                                  QStringLiteral("ESN: 00abcdef"), 5000);
    }

    void ConnectAndDisconnectCommands() {
        StartTerminal(0x1A2B3C);
        QVERIFY(m_app->InitInstance(m_options));
        CMainFrame& frame = *m_app->MainFrame();
        // Start-up connects: only Disconnect can be pressed.
        QVERIFY(m_app->ConnectRequested());
        QVERIFY(!frame.ConnectAction()->isEnabled());
        QVERIFY(frame.DisconnectAction()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(frame.PaneText(CMainFrame::kPaneEsn),
                                  QStringLiteral("ESN: 001a2b3c"), kIdentityWaitMs);
        QVERIFY(m_app->IsConnected());
        QVERIFY(!frame.ConnectAction()->isEnabled());
        QVERIFY(frame.DisconnectAction()->isEnabled());

        frame.DisconnectAction()->trigger();
        QVERIFY(!m_app->ConnectRequested());
        QVERIFY(!m_app->IsConnected());
        QVERIFY(!m_app->Control().IsActive());
        QVERIFY(frame.ConnectAction()->isEnabled());
        QVERIFY(!frame.DisconnectAction()->isEnabled());
        // Without a link nothing is known of the terminal.
        QCOMPARE(frame.PaneText(CMainFrame::kPaneEsn), QStringLiteral("ESN: XXX"));

        frame.ConnectAction()->trigger();
        // Checked without waiting: the connection has to be open when trigger() returns.
        QVERIFY(m_app->IsConnected());
        QVERIFY(m_app->Control().IsActive());
    }

    // A download tool that refuses to close keeps the link open.
    void DisconnectRefusedByTheDownloadTool() {
        StartTerminal(0x1A2B3C);
        m_options.tools = m_tools->Definitions();
        QVERIFY(m_app->InitInstance(m_options));
        CMainFrame& frame = *m_app->MainFrame();
        QVERIFY(m_app->IsConnected());
        // Disconnect has to get the open download tool to close first, so the tool can stop it.
        Choose(0);
        m_tools->refuseClose = true;
        frame.DisconnectAction()->trigger();
        QVERIFY(m_app->Control().IsActive());
        // A refused Disconnect also leaves the wish to be connected as it was.
        QVERIFY(m_app->ConnectRequested());
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), 0);
        m_tools->refuseClose = false;
        frame.DisconnectAction()->trigger();
        QVERIFY(!m_app->Control().IsActive());
        // The successful Disconnect has closed the download tool as well, so no tool is current.
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), -1);
    }

    // A tool's running terminal sequence holds the device lock: Disconnect waits for it, says
    // so, and leaves the link open.
    void DisconnectRefusedWhileAToolTalksToTheTerminal() {
        StartTerminal(0x1A2B3C);
        m_options.tools = m_tools->Definitions();
        QVERIFY(m_app->InitInstance(m_options));
        Choose(1);
        m_tools->busy = true;
        // Has to exist before the action is triggered, so that the box is recorded instead of
        // waiting for a user.
        MessageBoxRecorder boxes;
        m_app->MainFrame()->DisconnectAction()->trigger();
        QVERIFY(m_app->Control().IsActive());
        QVERIFY(m_app->ConnectRequested());
        QCOMPARE(boxes.Requests().size(), size_t{1});
        QCOMPARE(QString::fromStdString(boxes.Requests()[0].text), test::TextOf(10009));
        m_tools->busy = false;
        m_app->MainFrame()->DisconnectAction()->trigger();
        QVERIFY(!m_app->Control().IsActive());
    }

    void SecondStartShowsTheMinimisedWindowMaximised() {
        QVERIFY(m_app->InitInstance(m_options));
        CMainFrame& frame = *m_app->MainFrame();
        frame.showMinimized();
        // The window system may report the new state later, and the second start must meet a
        // window that really is minimised.
        QTRY_VERIFY_WITH_TIMEOUT(frame.windowState() & Qt::WindowMinimized, 5000);
        // A second start, as the other process makes it.
        std::thread later([&] { SingleInstance(m_options.runtimeFolder, m_home->Path()).Claim(); });
        // Compared for equality, not by a single bit, so the minimised flag must be gone too. The
        // wait keeps the event loop running, which lets this instance react to the claim.
        QTRY_VERIFY_WITH_TIMEOUT(frame.windowState() == Qt::WindowMaximized, 10000);
        later.join();
        QVERIFY(frame.isVisible());
    }

    void ResultCodeShowsItsMessage() {
        QVERIFY(m_app->InitInstance(m_options));
        MessageBoxRecorder boxes;
        m_app->ShowResultCode(kResultNvFailed);
        QCOMPARE(boxes.Requests().size(), size_t{1});
        // String 178 is the message for kResultNvFailed.
        QCOMPARE(boxes.Requests()[0].text, std::string(StringResource(178)));
        QCOMPARE(boxes.Requests()[0].caption, std::string("Error"));
        QCOMPARE(boxes.Requests()[0].style, uint32_t{kMbIconError});
    }

    // Each opening of a tool leaves one "opened" line, however many pages its window has;
    // choosing the open tool again opens nothing.
    void EachOpeningOfAToolIsLoggedOnce_data() {
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("name");
        // Each row pairs a position in the tree with the text number of that tool's name, which
        // the log line contains.
        QTest::newRow("download") << 0 << 20002;
        QTest::newRow("service parameters") << 1 << 21000;
        QTest::newRow("log settings") << 3 << 22000;
    }
    void EachOpeningOfAToolIsLoggedOnce() {
        QFETCH(int, tool);
        QFETCH(int, name);
        QVERIFY(m_app->InitInstance(m_options));
        MessageBoxRecorder boxes;
        // Builds the expected log line by putting the tool's name into text 10004.
        const QString opened = QString::fromStdString(
            SafeFormat(TextTable::Instance().Text(10004), {TextTable::Instance().Text(name)}));
        CMainFrame& frame = *m_app->MainFrame();
        test::ChooseTool(frame, tool);
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), tool);
        QCOMPARE(m_home->OperationLog().count(opened), 1);
        // Selecting the tool that is already open succeeds, yet must not add a log line.
        QVERIFY(ToolRegistry::Existing()->SelectTool(tool));
        QCOMPARE(m_home->OperationLog().count(opened), 1);
        // Index -1 closes the open tool, so the next choice is a true second opening and raises
        // the count to 2.
        test::ChooseTool(frame, -1);
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), -1);
        test::ChooseTool(frame, tool);
        QCOMPARE(m_home->OperationLog().count(opened), 2);
    }

    void ExitReleasesTheToolsAndLogsTheEnd() {
        QVERIFY(m_app->InitInstance(m_options));
        QVERIFY(ToolRegistry::Existing());
        // Looked up before the exit, so the comparison does not depend on anything ExitInstance
        // takes down.
        const QString exitText = test::TextOf(10001);
        QCOMPARE(m_app->ExitInstance(), 0);
        QVERIFY(!ToolRegistry::Existing());
        QVERIFY(!m_app->MainFrame());
        QCOMPARE(m_home->OperationLog().last(), exitText);
    }

private:
    // Starts a simulated terminal with the given number on a link in the test's home folder and
    // makes that link the port of the run. Call it before InitInstance, which takes the port from
    // m_options.
    void StartTerminal(uint32_t esn) {
        sim::SimOptions options;
        options.state.esn = esn;
        m_terminal = std::make_unique<sim::SimServer>(std::move(options));
        const std::string link = m_home->Folder(QStringLiteral("line")).toStdString() + "/terminal";
        m_terminal->Start(link);
        m_options.portOverride = link;
    }
    // Started without the background thread, so the test alone notifies.
    void StartWithTestTools() {
        m_options.tools = m_tools->Definitions();
        QVERIFY(m_app->InitInstance(m_options));
        // InitInstance connects by itself, so the link has to be closed again afterwards.
        m_app->Disconnect();
    }
    // Opens a tool by selecting its tree entry, as a user would, and checks that it became
    // current. It does not suit a choice that is expected to be refused.
    void Choose(int index) {
        CToolTreeView* tree = m_app->MainFrame()->TreeView();
        tree->setCurrentItem(tree->Root()->child(index));
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), index);
    }

    QTemporaryDir m_devRoot;
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<test::TestTools> m_tools;
    std::unique_ptr<sim::SimServer> m_terminal;
    std::unique_ptr<CToolApp> m_app;
    ToolAppOptions m_options;
};

}  // namespace pst

// Supplies main() with the application object the widgets need. The generated moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(pst::ToolAppTest)
#include "ToolApp_test.moc"
