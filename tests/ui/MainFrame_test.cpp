#include <QAction>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <memory>

#include "CoreCode/MainControl.h"
#include "ui/CAboutDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CToolHostWnd.h"
#include "ui/MessageBoxes.h"
#include "ui/PortDescription.h"
#include "ui/UiTestSupport.h"

namespace pst {
namespace {

// Receives the URLs the window opens.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // In the order they were opened, which the tests rely on when they index the list.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by its name, "Open", so it has to stay a slot that takes one
    // QUrl.
    void Open(const QUrl& url) { urls << url; }
};

// The texts keep their & marks, and a submenu appears as one entry under its own title. Separators
// are left out, so a position in this list can differ from one in menu->actions().
QStringList MenuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    return texts;
}

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so no pane text or config carries over from one
    // to the next.
    void init() {
        m_home = std::make_unique<test::TestHome>();
        m_environment = std::make_unique<test::TestEnvironment>(*m_home);
        m_frame = std::make_unique<CMainFrame>();
    }
    // Reverse of init: the environment was built on the home, and the frame was built while both
    // were in place.
    void cleanup() {
        m_frame.reset();
        m_environment.reset();
        m_home.reset();
    }

    void PanesStartUnconnected() {
        const QStringList expected{"Ready", "SW Ver: XXX", "HW Ver: XXX", "ESN: XXX", "Data Card"};
        // The pane number indexes the expected texts, so a new pane needs a new entry in that
        // list.
        for (int i = 0; i < CMainFrame::kPaneCount; ++i)
            QCOMPARE(m_frame->PaneText(i), expected[i]);
    }

    void IdentityFillsThePanes() {
        m_frame->SetPortText("Com3:115200");
        // The third argument of Decode depends on the state: a TerminalIdentity for kApplication,
        // an int code for kNoAnswer and kUnchanged, and null for the two loader states. The tests
        // pass the address of a local, which lives past the call.
        TerminalIdentity identity{0x1A2B3C, "MV215_APP_V1.00", "MV215_HW_A"};
        QCOMPARE(m_frame->OnStatusUpdate(Notification::Decode(
                     kNotifyStatus, TerminalStateMonitor::kApplication, &identity)),
                 0);
        QCOMPARE(m_frame->PaneText(CMainFrame::kPaneSoftware),
                 QStringLiteral("SW Ver: MV215_APP_V1.00"));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPaneHardware),
                 QStringLiteral("HW Ver: MV215_HW_A"));
        // The ESN is shown as eight lower-case hex digits with leading zeros: 0x1A2B3C becomes
        // 001a2b3c.
        QCOMPARE(m_frame->PaneText(CMainFrame::kPaneEsn), QStringLiteral("ESN: 001a2b3c"));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), QStringLiteral("Com3:115200"));
    }

    void NoAnswerResetsThePanesAndLogsTheCause() {
        // A terminal answers first, so that the panes hold something for the silence to clear.
        TerminalIdentity identity{0x1A2B3C, "SW", "HW"};
        m_frame->OnStatusUpdate(
            Notification::Decode(kNotifyStatus, TerminalStateMonitor::kApplication, &identity));
        int code = 103;
        m_frame->OnStatusUpdate(
            Notification::Decode(kNotifyStatus, TerminalStateMonitor::kNoAnswer, &code));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPaneSoftware), QStringLiteral("No terminal"));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPaneHardware), QStringLiteral("HW Ver: XXX"));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPaneEsn), QStringLiteral("ESN: XXX"));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), QStringLiteral("Data Card"));
        const QStringList log = m_home->OperationLog();
        // Only the last two lines count, as the log may already hold others: first the text for
        // the state, 10103, then the text for the code passed with it, 103.
        QCOMPARE(log.mid(log.size() - 2), QStringList({test::TextOf(10103), test::TextOf(103)}));
    }

    void OtherStatesAreLogged() {
        int code = 1053;
        m_frame->OnStatusUpdate(
            Notification::Decode(kNotifyStatus, TerminalStateMonitor::kBootLoader, nullptr));
        m_frame->OnStatusUpdate(
            Notification::Decode(kNotifyStatus, TerminalStateMonitor::kForcedDownload, nullptr));
        m_frame->OnStatusUpdate(
            Notification::Decode(kNotifyStatus, TerminalStateMonitor::kUnchanged, &code));
        const QStringList log = m_home->OperationLog();
        // The two loader states have texts of their own, 10100 and 10101, while kUnchanged logs
        // the text of the code it carries, 1053. None of the three brings an identity, so the ESN
        // pane keeps its placeholder.
        QCOMPARE(log.mid(log.size() - 3),
                 QStringList({test::TextOf(10100), test::TextOf(10101), test::TextOf(1053)}));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPaneEsn), QStringLiteral("ESN: XXX"));
    }

    // COM_NUMBER counts from 0, so 1 is shown as Com2, and BAUDRATE is an index: 0 is 115200 and 1
    // is 57600. PORT_TYPE=0 shows the data card whatever the other keys say. COM_DEVICE wins over
    // COM_NUMBER and is shown without its folder. Number 12 falls outside the table and shows
    // Com0, and the BAUDRATE left out there shows as 115200.
    void PortPaneFollowsThePortSettings_data() {
        QTest::addColumn<QByteArray>("portSet");
        QTest::addColumn<QString>("pane");
        QTest::newRow("COM2 at 57600")
            << QByteArray("PORT_TYPE=1\nCOM_NUMBER=1\nBAUDRATE=1\n") << "Com2:57600";
        QTest::newRow("COM3 at 115200")
            << QByteArray("PORT_TYPE=1\nCOM_NUMBER=2\nBAUDRATE=0\n") << "Com3:115200";
        QTest::newRow("data card")
            << QByteArray("PORT_TYPE=0\nCOM_NUMBER=5\nBAUDRATE=3\n") << "Data Card";
        QTest::newRow("a chosen device")
            << QByteArray("PORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=1\nCOM_DEVICE=/dev/ttyUSB3\n")
            << "ttyUSB3:57600";
        QTest::newRow("index outside the table")
            << QByteArray("PORT_TYPE=1\nCOM_NUMBER=12\n") << "Com0:115200";
    }
    void PortPaneFollowsThePortSettings() {
        QFETCH(QByteArray, portSet);
        QFETCH(QString, pane);
        // The frame already exists when the file is written, so it has to be told that the
        // settings changed.
        m_home->WriteConfig("[PORTSET]\n" + portSet);
        QCOMPARE(m_frame->OnPortSettingsChanged(), 0);
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), pane);
    }

    // Held: the port pane and the first pane name the holders (wrapped, never cut), Connect is
    // offered again and Disconnect is not; an answering terminal clears them.
    void HoldersOfThePortAreShownUntilTheTerminalAnswers() {
        // Puts the actions in the connecting state, with Connect disabled, so that the checks
        // below show ShowPortHolders turning them round.
        m_frame->SetConnectRequested(true);
        m_frame->SetPortText("ttyS0:115200");
        m_frame->ShowPortHolders(PortHoldersText({{4242, "minicom"}, {77, "screen"}}));
        const QString held =
            QStringLiteral("ttyS0:115200 in use by minicom (process 4242), screen (process 77)");
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), held);
        // Only the start is compared, since this pane may say more after the holders.
        QVERIFY(m_frame->PaneText(CMainFrame::kPaneReady).startsWith(held));
        QVERIFY(m_frame->findChild<QLabel*>(QStringLiteral("pane0"))->wordWrap());
        QVERIFY(m_frame->ConnectAction()->isEnabled());
        QVERIFY(!m_frame->DisconnectAction()->isEnabled());
        TerminalIdentity identity{0x1A2B3C, "SW", "HW"};
        m_frame->OnStatusUpdate(
            Notification::Decode(kNotifyStatus, TerminalStateMonitor::kApplication, &identity));
        // The plain port text comes back without another SetPortText, so the holders must not
        // overwrite the text the frame remembers.
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), QStringLiteral("ttyS0:115200"));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPaneReady), QStringLiteral("Ready"));
        QVERIFY(!m_frame->ConnectAction()->isEnabled());
        QVERIFY(m_frame->DisconnectAction()->isEnabled());
    }

    // An unplugged USB terminal takes its port with it: once nothing answers and the device is
    // gone the port pane no longer names it, and names it again once it is back and answers.
    // The port of [PORTSET] and one given for the run alike.
    void VanishedPortIsNoLongerNamed_data() {
        QTest::addColumn<bool>("givenForTheRun");
        QTest::newRow("[PORTSET]") << false;
        QTest::newRow("given for the run") << true;
    }
    void VanishedPortIsNoLongerNamed() {
        QFETCH(bool, givenForTheRun);
        // A plain file in the test home plays the device: creating it plugs the terminal in and
        // removing it unplugs it.
        const QString device = m_home->File(QStringLiteral("ttyUSB7"));
        QFile(device).open(QIODevice::WriteOnly);
        const QString named = QStringLiteral("ttyUSB7:115200");
        if (givenForTheRun) {
            // The shown name and the device path are given apart, as the name with its baud rate
            // cannot be looked up on disk. Both branches must lead to the same pane text,
            // ttyUSB7:115200.
            m_frame->SetPortOverride(named.toStdString(), device.toStdString());
        } else {
            m_home->WriteConfig(
                "[PORTSET]\nPORT_TYPE=1\nBAUDRATE=0\nCOM_DEVICE=" + device.toUtf8() + "\n");
            m_frame->OnPortSettingsChanged();
        }
        int silence = 103;
        const auto noAnswer = [&] {
            m_frame->OnStatusUpdate(
                Notification::Decode(kNotifyStatus, TerminalStateMonitor::kNoAnswer, &silence));
        };
        // Silent but still there: the port is named.
        noAnswer();
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), named);
        QVERIFY(QFile::remove(device));
        // The removal is followed by another report of silence before the pane is read, as it is
        // the report that brings the frame to look again.
        noAnswer();
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), QStringLiteral("No port"));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPaneSoftware), QStringLiteral("No terminal"));
        // The device has to be back before the terminal answers, in the order a real replug would
        // follow.
        QFile(device).open(QIODevice::WriteOnly);
        TerminalIdentity identity{0x1A2B3C, "SW", "HW"};
        m_frame->OnStatusUpdate(
            Notification::Decode(kNotifyStatus, TerminalStateMonitor::kApplication, &identity));
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), named);
    }

    // A port given for the run is what the link uses, whatever [PORTSET] says.
    void PortOverrideOutlastsThePortSettings() {
        m_home->WriteConfig("[PORTSET]\nPORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\n");
        // No device path this time, as this port is not a file to look for.
        m_frame->SetPortOverride("Virtual terminal");
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), QStringLiteral("Virtual terminal"));
        m_frame->OnPortSettingsChanged();
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), QStringLiteral("Virtual terminal"));
        // Taking the override away lets [PORTSET] show again once it is read: COM_NUMBER=0 and
        // BAUDRATE=0 give Com1:115200.
        m_frame->SetPortOverride({});
        m_frame->OnPortSettingsChanged();
        QCOMPARE(m_frame->PaneText(CMainFrame::kPanePort), QStringLiteral("Com1:115200"));
    }

    void MenusCarryTheirTexts() {
        const QList<QAction*> menus = m_frame->menuBar()->actions();
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[0]->text(), QStringLiteral("File(&F)"));
        QCOMPARE(menus[1]->text(), QStringLiteral("View(&V)"));
        QCOMPARE(menus[2]->text(), QStringLiteral("Help(&H)"));
        QCOMPARE(MenuTexts(menus[0]->menu()),
                 QStringList({"Connect(&C)", "Disconnect(&D)", "Exit(&X)"}));
        QCOMPARE(MenuTexts(menus[1]->menu()), QStringList({"Toolbar(&T)", "Statusbar(&S)"}));
        QCOMPARE(MenuTexts(menus[2]->menu()),
                 QStringList({"Help contents(&H)...", "Korvan Internet Support",
                              "About MV215 PST Tool(&A)..."}));
        // This index goes into the raw action list, where separators count, so one placed above
        // the support entry would break it.
        QCOMPARE(MenuTexts(menus[2]->menu()->actions()[1]->menu()),
                 QStringList({"Korvan Homepage", "Korvan Technical Support"}));
    }

    void ToolbarButtonsAndTheirTips() {
        const QList<QAction*> buttons = m_frame->ToolBar()->actions();
        // Guards the indexing below; further buttons may follow the first three.
        QVERIFY(buttons.size() >= 3);
        QCOMPARE(buttons[0], m_frame->ToolButton());
        // The button is the dock's own toggle action, so its checked state follows the bar even
        // when the bar is closed by other means.
        QCOMPARE(buttons[1], m_frame->ToolListBar()->toggleViewAction());
        QCOMPARE(buttons[1]->toolTip(), QStringLiteral("Tool list"));
        QCOMPARE(buttons[2]->toolTip(), QStringLiteral("在线帮助"));
        QCOMPARE(m_frame->ToolListBar()->windowTitle(), QStringLiteral("Tool list"));
    }

    void ToolListButtonHidesAndShowsTheBar() {
        // The dock's toggle action follows its show and hide events, so the frame has to be on
        // screen before it is triggered.
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        QAction* toggle = m_frame->ToolListBar()->toggleViewAction();
        toggle->trigger();
        // isHidden tells the bar's own state, whatever its parents are doing.
        QVERIFY(m_frame->ToolListBar()->isHidden());
        toggle->trigger();
        QVERIFY(!m_frame->ToolListBar()->isHidden());
    }

    void ConnectAndDisconnectFollowTheRequest() {
        QSignalSpy connects(m_frame.get(), &CMainFrame::connectRequested);
        QVERIFY(m_frame->ConnectAction()->isEnabled());
        QVERIFY(!m_frame->DisconnectAction()->isEnabled());
        m_frame->ConnectAction()->trigger();
        QCOMPARE(connects.count(), 1);
        // Triggering Connect only asks, through connectRequested. The test plays the receiver and
        // reports the request back, and that is what checks and disables the action.
        m_frame->SetConnectRequested(true);
        QVERIFY(m_frame->ConnectAction()->isChecked());
        QVERIFY(!m_frame->ConnectAction()->isEnabled());
        QVERIFY(m_frame->DisconnectAction()->isEnabled());
        QVERIFY(!m_frame->DisconnectAction()->isChecked());
        // Disabled: a second press cannot happen.
        m_frame->ConnectAction()->trigger();
        QCOMPARE(connects.count(), 1);
    }

    void HelpOpensTheManual() {
        UrlCatcher catcher;
        // URL handlers belong to the whole process, and both schemes are needed: the manual is a
        // local file, the home page is on the web.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        const QList<QAction*> help = m_frame->menuBar()->actions()[2]->menu()->actions();
        help[0]->trigger();
        help[1]->menu()->actions()[0]->trigger();
        // Unset before the first check, because a failing QCOMPARE returns at once and would leave
        // Qt holding a pointer to the destroyed catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.urls.size(), 2);
        QCOMPARE(catcher.urls[0].toLocalFile(), CMainFrame::HelpFilePath());
        // The manual must really lie at HelpFilePath where the tests run; a right path alone is
        // not enough.
        QVERIFY(QFile::exists(catcher.urls[0].toLocalFile()));
        QCOMPARE(catcher.urls[1].toString(), QString::fromLatin1(CMainFrame::kHomePageUrl));
    }

    // No browser: F1 and the web pages say what could not be shown and where to find it.
    void WithoutABrowserHelpSaysWhereTheManualIs() {
        // Takes the message boxes in place of the screen, so the two failures below do not wait
        // for a click.
        MessageBoxRecorder boxes;
        QList<QUrl> asked;
        m_frame->SetUrlOpener([&asked](const QUrl& url) {
            asked << url;
            // False tells the frame that nothing could show the page, which is what leads to the
            // message box.
            return false;
        });
        const QList<QAction*> help = m_frame->menuBar()->actions()[2]->menu()->actions();
        QCOMPARE(help[0]->shortcut(), QKeySequence(Qt::Key_F1));
        help[0]->trigger();
        help[1]->menu()->actions()[1]->trigger();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(boxes.Requests().size(), size_t{2});
        QVERIFY(
            QString::fromStdString(boxes.Requests()[0].text).contains(CMainFrame::HelpFilePath()));
        QVERIFY(QString::fromStdString(boxes.Requests()[1].text)
                    .contains(QString::fromLatin1(CMainFrame::kSupportPageUrl)));
        // The text has to reach the operation log as well as the box.
        QVERIFY(m_home->OperationLog().contains(QString::fromStdString(boxes.Requests()[0].text)));
    }

    void ToolHostPaintsItsGrey() {
        m_frame->resize(800, 500);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        const QImage image = m_frame->ToolHost()->grab().toImage();
        // The centre is worked out from the image, not the widget, so it also holds where one
        // logical pixel is several image pixels. No tool is open, so the host's own paint is what
        // shows.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(190, 190, 190));
    }

    void AboutShowsTheSoftVersion_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("shown");
        QTest::newRow("set") << QByteArray("[VERSION]\nSoftVersion=MV215 PST Version 2.3\n")
                             << "MV215 PST Version 2.3";
        QTest::newRow("missing") << QByteArray("[PORTSET]\nPORT_TYPE=0\n") << "";
        // 120 letters go in and 99 come out: a longer version text is cut, not refused.
        QTest::newRow("cut at 99")
            << QByteArray("[VERSION]\nSoftVersion=" + QByteArray(120, 'v')) << QString(99, u'v');
    }
    void AboutShowsTheSoftVersion() {
        QFETCH(QByteArray, config);
        QFETCH(QString, shown);
        // Written before the dialog is built, so the text is there whenever the dialog reads it.
        m_home->WriteConfig(config);
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QStringLiteral("MV215 PST Tool"));
        QCOMPARE(about.VersionText(), shown);
    }

private:
    // Declared in the order they are built. Members are destroyed in reverse, so the frame would
    // still go first if cleanup did not run.
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<test::TestEnvironment> m_environment;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace pst

// Supplies main with the QApplication that widgets need. The moc file is included after it because
// the Q_OBJECT classes are declared in this .cpp and not in a header.
QTEST_MAIN(pst::MainFrameTest)
#include "MainFrame_test.moc"
