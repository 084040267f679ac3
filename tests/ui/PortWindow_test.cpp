/*
 * Runs the port settings tool inside the whole application, against simulated terminals on a
 * made-up tree of serial devices. A test starts its terminals, writes the [PORTSET] section,
 * starts the application and opens the tool, in this order, because the link connects with the
 * settings found at startup. It then changes boxes, clicks Apply or Cancel or picks another tool,
 * and checks the saved file, the message boxes and the status panes. The ESN pane tells which
 * terminal the link has reached. Another process can hold a port, to show how a port in use is
 * reported.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <csignal>
#include <filesystem>
#include <memory>

#include "CoreCode/ErrorText.h"
#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/HOST_NetPort.h"
#include "CoreCode/platform/UniqueFd.h"
#include "logging/AppFolder.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "logging/ToolConfig.h"
#include "sim/SimServer.h"
#include "ui/CMainFrame.h"
#include "ui/CPortSettingsDlg.h"
#include "ui/CToolApp.h"
#include "ui/ToolRegistry.h"
#include "ui/ToolWindowTestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/UiToolSupport.h"

namespace pst {
namespace {

// The tool's position in the list of tools; CurrentIndex() returns it while the window is open and
// -1 when no tool is.
constexpr int kPortTool = 2;
// An upper limit: the waits end as soon as their condition holds.
constexpr int kWaitMs = 15000;
// Two different numbers, so that the ESN pane shows which of two terminals answers.
constexpr uint32_t kEsnA = 0xA0A0A0;
constexpr uint32_t kEsnB = 0xB0B0B0;

// Another process that opens a port and locks it, until it is destroyed.
class PortHolderProcess {
public:
    // Forks a child that opens and locks the port, reports one byte through a pipe and then sleeps
    // with the lock held. The constructor returns once the answer is in or the wait is over, so
    // Holding() is settled from then on.
    explicit PortHolderProcess(const std::string& device) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
            // LOCK_NB makes flock() fail at once if the port is already locked, so the child can
            // answer '0' instead of waiting.
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
            // The lock lasts as long as the child keeps the descriptor open. The loop also keeps
            // the child from returning into the test code it was forked from.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // Closes the read end when the constructor ends. The parent's write end is closed by now,
        // so a child that dies without an answer gives end of file: read() returns 0 and m_holding
        // stays false.
        UniqueFd answer(ready[0]);
        char ok = '0';
        pollfd wait{answer.Get(), POLLIN, 0};
        // The conditions run from left to right: a failed fork skips the wait, and a child that
        // stays silent costs at most five seconds.
        if (m_pid > 0 && ::poll(&wait, 1, 5000) == 1 && ::read(answer.Get(), &ok, 1) == 1)
            m_holding = ok == '1';
    }
    ~PortHolderProcess() {
        // Without a child there is nothing to end, and kill() with -1 would signal every process
        // this user may signal. SIGKILL ends the child's pause loop, which frees the lock, and
        // waitpid() then reaps it.
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // A copy would kill and reap the same process a second time.
    PortHolderProcess(const PortHolderProcess&) = delete;
    PortHolderProcess& operator=(const PortHolderProcess&) = delete;

    bool Holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

}  // namespace

// The device tree is shared by the tests and made once; home folder, application, terminals and
// box answers are new for each test.
class PortWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Two plain USB serial ports and a data card's two ports, set once before any thread
        // reads the roots.
        m_tree = std::make_unique<test::FakeTtyTree>(m_roots.filePath(QStringLiteral("sys")),
                                                     m_roots.filePath(QStringLiteral("dev")));
        // Point the application's search for ports at the made-up tree instead of the machine's
        // own devices.
        qputenv("PST_SYSFS_ROOT", m_roots.filePath(QStringLiteral("sys")).toLocal8Bit());
        qputenv("PST_DEV_ROOT", m_roots.filePath(QStringLiteral("dev")).toLocal8Bit());
        m_tree->Add("ttyUSB0", "Generic Serial");
        m_tree->Add("ttyUSB1", "Generic Serial");
        // The interface name is what marks a port as belonging to a data card; the two "Generic
        // Serial" ports are the ones the COM box may offer.
        m_tree->Add("ttyUSB2", std::string(kCardAppInterfaceName));
        m_tree->Add("ttyUSB3", std::string(kCardPcUiInterfaceName));
    }
    void init() {
        m_home = std::make_unique<test::TestHome>();
        m_app = std::make_unique<CToolApp>();
        // Set before Start(), so that the link runs with the short times from its first attempt.
        m_app->Control().SetTiming(test::FastTiming());
        m_options.home = m_home->PathText();
        m_options.runtimeFolder = m_home->Folder(QStringLiteral("run"));
        m_boxes = std::make_unique<test::BoxAnswerer>();
    }
    void cleanup() {
        // The order matters: the application goes while its terminals still answer and its home
        // folder still exists, and the folder goes last.
        m_boxes.reset();
        m_app.reset();
        m_terminals.clear();
        m_home.reset();
    }

    void ListsOtherPortsAndEnablesThemForASerialPort() {
        QVERIFY(Start("PORT_TYPE=0\n"));
        QVERIFY(Open());
        QCOMPARE(Items(Box("portType")), QStringList({"Data Card", "Serial Port"}));
        QCOMPARE(Items(Box("baudRate")),
                 QStringList({"115200", "57600", "38400", "19200", "9600"}));
        // Never the card's ports.
        QCOMPARE(Items(Box("comPort")), QStringList({Q("ttyUSB0"), Q("ttyUSB1")}));
        QCOMPARE(Box("portType")->currentIndex(), 0);
        QVERIFY(!Box("comPort")->isEnabled());
        QVERIFY(!Box("baudRate")->isEnabled());
        Box("portType")->setCurrentIndex(1);
        QVERIFY(Box("comPort")->isEnabled());
        QVERIFY(Box("baudRate")->isEnabled());
        Box("portType")->setCurrentIndex(0);
        QVERIFY(!Box("comPort")->isEnabled());
    }

    void BaudRateChangeIsStoredAndTheLinkReopened() {
        StartTerminal("ttyUSB0", kEsnA);
        QVERIFY(Start(SerialOn("ttyUSB0")));
        QVERIFY(WaitForEsn(kEsnA));
        QCOMPARE(Pane(CMainFrame::kPanePort), QStringLiteral("ttyUSB0:115200"));
        QVERIFY(Open());
        QCOMPARE(Box("comPort")->currentText(), Q("ttyUSB0"));
        QCOMPARE(Box("baudRate")->currentIndex(), 0);
        // Position 1 is 57600, which the port pane must show after the link is reopened.
        Change("baudRate", 1);
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        // A successful Apply closes the window, seen as index -1. The test waits for it, as the
        // closing need not happen within the click.
        QTRY_COMPARE_WITH_TIMEOUT(ToolRegistry::Existing()->CurrentIndex(), -1, kWaitMs);
        QCOMPARE(Stored("BAUDRATE"), std::optional<std::string>("1"));
        QCOMPARE(Stored("COM_DEVICE"), std::optional<std::string>(Dev("ttyUSB0")));
        // The reopened link and the rebuilt port pane.
        QCOMPARE(Pane(CMainFrame::kPanePort), QStringLiteral("ttyUSB0:57600"));
        QVERIFY(m_app->Control().IsActive());
        QVERIFY(m_boxes->Texts().isEmpty());
    }

    void ChosenPortIsTheOneTheLinkOpens() {
        StartTerminal("ttyUSB0", kEsnA);
        StartTerminal("ttyUSB1", kEsnB);
        QVERIFY(Start(SerialOn("ttyUSB0")));
        QVERIFY(WaitForEsn(kEsnA));
        QVERIFY(Open());
        Change("comPort", 1);
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToolRegistry::Existing()->CurrentIndex(), -1, kWaitMs);
        QCOMPARE(Stored("COM_NUMBER"), std::optional<std::string>("1"));
        QCOMPARE(Stored("COM_DEVICE"), std::optional<std::string>(Dev("ttyUSB1")));
        // The ESN of the second terminal proves that the link itself has moved, not just the
        // stored setting.
        QVERIFY(WaitForEsn(kEsnB));
        // Opened again, the tool shows the stored port.
        QVERIFY(Open());
        QCOMPARE(Box("comPort")->currentText(), Q("ttyUSB1"));
    }

    void UnchangedApplyWritesNothing() {
        // The very text that Start() writes, kept to compare with the file after Apply.
        const QByteArray text = "[PORTSET]\n" + SerialOn("ttyUSB0");
        QVERIFY(Start(SerialOn("ttyUSB0")));
        QVERIFY(Open());
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToolRegistry::Existing()->CurrentIndex(), -1, kWaitMs);
        QFile file(QString::fromStdString(ConfigFilePath()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
        QVERIFY(m_boxes->Texts().isEmpty());
    }

    void PortHeldByAnotherProgramIsNamed() {
        StartTerminal("ttyUSB0", kEsnA);
        StartTerminal("ttyUSB1", kEsnB);
        QVERIFY(Start(SerialOn("ttyUSB0")));
        QVERIFY(WaitForEsn(kEsnA));
        // Created once the link is up on ttyUSB0 and kept to the end of the test, so ttyUSB1 is
        // locked during the whole Apply.
        const PortHolderProcess holder(Dev("ttyUSB1"));
        QVERIFY(holder.Holding());
        QVERIFY(Open());
        Change("comPort", 1);
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        // Checked straight after the click: the failed reopening is reported before the click
        // returns.
        QCOMPARE(m_boxes->Requests().size(), size_t{1});
        const MessageBoxRequest& box = m_boxes->Requests().front();
        QCOMPARE(box.caption, test::TextOf(20018).toStdString());
        QCOMPARE(box.style, uint32_t{kMbIconError});
        const QString text = QString::fromStdString(box.text);
        QVERIFY2(text.startsWith(test::TextOf(26002)), qPrintable(text));
        QVERIFY2(text.contains(QString::fromStdString(ErrorText(kPortHeld))), qPrintable(text));
        // Besides the general error text, the message must name the port's path and say that it is
        // held.
        QVERIFY2(text.contains(Q("ttyUSB1") + " is held by"), qPrintable(text));
        // The window stays; the settings are stored all the same.
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), kPortTool);
        QCOMPARE(Stored("COM_DEVICE"), std::optional<std::string>(Dev("ttyUSB1")));
    }

    // The settings file became unusable while the tool was open: the box names it, the window
    // stays with the choice unapplied and the link stays on the port it has.
    void ChoiceThatCannotBeStoredIsToldAndTheLinkKept() {
        StartTerminal("ttyUSB0", kEsnA);
        StartTerminal("ttyUSB1", kEsnB);
        QVERIFY(Start(SerialOn("ttyUSB0")));
        QVERIFY(WaitForEsn(kEsnA));
        QVERIFY(Open());
        const std::string config = ConfigFilePath();
        // Swapped while the tool is open: the settings have been loaded by then, so the failure
        // comes from saving them.
        QVERIFY(std::filesystem::remove(config));
        QCOMPARE(::mkfifo(config.c_str(), 0600), 0);
        Change("comPort", 1);
        QTest::mouseClick(Button("apply"), Qt::LeftButton);
        QCOMPARE(m_boxes->Requests().size(), size_t{1});
        const MessageBoxRequest& box = m_boxes->Requests().front();
        QCOMPARE(box.caption, test::TextOf(20018).toStdString());
        QCOMPARE(box.style, uint32_t{kMbIconError});
        const std::string expected = SafeFormat(
            TextTable::Instance().Text(26003), {config + ": not a regular file (a FIFO), refused"});
        QCOMPARE(box.text, expected);
        QVERIFY(m_home->OperationLog().contains(QString::fromStdString(expected)));
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), kPortTool);
        QVERIFY(std::filesystem::is_fifo(config));
        QCOMPARE(Pane(CMainFrame::kPanePort), QStringLiteral("ttyUSB0:115200"));
        // Eight hex digits with leading zeros: 0xA0A0A0 is shown as "ESN: 00a0a0a0".
        QCOMPARE(Pane(CMainFrame::kPaneEsn),
                 QStringLiteral("ESN: %1").arg(kEsnA, 8, 16, QLatin1Char('0')));
        QCOMPARE(m_app->Control().Port().TriedDevicePath(), Dev("ttyUSB0"));
        // Still unapplied: leaving the window asks again.
        m_boxes->Clear();
        // No lets the user leave without saving, so the one box expected is the question about the
        // unapplied change.
        m_boxes->SetAnswer([](const MessageBoxRequest&) { return kIdNo; });
        Choose(3);
        QCOMPARE(m_boxes->Texts(), QStringList({test::TextOf(26001)}));
    }

    void UnappliedChangeIsOfferedOnLeaving_data() {
        QTest::addColumn<bool>("apply");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void UnappliedChangeIsOfferedOnLeaving() {
        QFETCH(bool, apply);
        StartTerminal("ttyUSB0", kEsnA);
        QVERIFY(Start(SerialOn("ttyUSB0")));
        QVERIFY(Open());
        m_boxes->SetAnswer([&](const MessageBoxRequest&) { return apply ? kIdYes : kIdNo; });
        // Position 3 is 19200, while 0 is stored.
        Change("baudRate", 3);
        Choose(3);
        QCOMPARE(ToolRegistry::Existing()->CurrentIndex(), 3);
        QCOMPARE(m_boxes->Texts(), QStringList({test::TextOf(26001)}));
        QCOMPARE(m_boxes->Requests().front().caption, test::TextOf(20019).toStdString());
        QCOMPARE(m_boxes->Requests().front().style, uint32_t{kMbYesNo | kMbIconQuestion});
        // The other tool opens after either answer; Yes saves position 3 first, No leaves the
        // stored 0.
        QCOMPARE(Stored("BAUDRATE"), std::optional<std::string>(apply ? "3" : "0"));
    }

    // Cancel drops the change without the question that picking another tool would bring up.
    void CancelLeavesTheSettings() {
        QVERIFY(Start(SerialOn("ttyUSB0")));
        QVERIFY(Open());
        Change("portType", 0);
        QTest::mouseClick(Button("cancel"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToolRegistry::Existing()->CurrentIndex(), -1, kWaitMs);
        QVERIFY(m_boxes->Texts().isEmpty());
        QCOMPARE(Stored("PORT_TYPE"), std::optional<std::string>("1"));
    }

private:
    static QString Q(const char* tty) { return QString::fromStdString(Dev(tty)); }
    // The root comes from the environment set in initTestCase(), so the path lies in the made-up
    // tree.
    static std::string Dev(const char* tty) { return DevRoot() + "/" + tty; }
    // COM_NUMBER stays 0 whichever port is named, because the stored device takes precedence over
    // the index.
    static QByteArray SerialOn(const char* tty) {
        return QByteArray("PORT_TYPE=1\nCOM_NUMBER=0\nBAUDRATE=0\nCOM_DEVICE=") +
               QByteArray::fromStdString(Dev(tty)) + "\n";
    }
    // The terminal lives in m_terminals until cleanup(), so it goes on answering after this
    // returns. Call this before Start(), so that it is there when the link opens the port.
    void StartTerminal(const char* tty, uint32_t esn) {
        sim::SimOptions options;
        options.state.esn = esn;
        m_terminals.push_back(std::make_unique<sim::SimServer>(std::move(options)));
        m_terminals.back()->Start(Dev(tty));
    }
    // The file must be written first, because InitInstance() connects with the settings it finds
    // there.
    bool Start(const QByteArray& portSet) {
        m_home->WriteConfig("[PORTSET]\n" + portSet);
        return m_app->InitInstance(m_options);
    }
    bool WaitForEsn(uint32_t esn) {
        const QString pane = QStringLiteral("ESN: %1").arg(esn, 8, 16, QLatin1Char('0'));
        return QTest::qWaitFor([&] { return Pane(CMainFrame::kPaneEsn) == pane; }, kWaitMs);
    }
    QString Pane(int pane) const { return m_app->MainFrame()->PaneText(pane); }
    void Choose(int index) { test::ChooseTool(*m_app->MainFrame(), index); }
    CPortSettingsDlg* Open() {
        m_window = test::OpenToolWindow<CPortSettingsDlg>(*m_app->MainFrame(), kPortTool);
        return m_window;
    }
    // A wrong name ends the run with that name in the message, instead of a crash on a null
    // pointer later. Open() must have succeeded before.
    QComboBox* Box(const char* name) const {
        auto* box = m_window->findChild<QComboBox*>(QString::fromLatin1(name));
        if (!box) qFatal("no box %s", name);
        return box;
    }
    QPushButton* Button(const char* name) const {
        auto* button = m_window->findChild<QPushButton*>(QString::fromLatin1(name));
        if (!button) qFatal("no button %s", name);
        return button;
    }
    // A choice in a box, then the focus leaves it.
    void Change(const char* box, int position) {
        // Setting the position from code does not move the focus, so the focus-out event is sent
        // by hand. Leaving a box is the moment at which the model compares it with the stored
        // value.
        Box(box)->setCurrentIndex(position);
        QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Box(box), &left);
    }
    std::optional<std::string> Stored(const char* key) const {
        return test::StoredKey(ConfigFilePath(), "PORTSET", key);
    }

    // Declared before m_tree and so destroyed after it: the folders outlast the object that fills
    // them.
    QTemporaryDir m_roots;
    std::unique_ptr<test::FakeTtyTree> m_tree;
    std::unique_ptr<test::TestHome> m_home;
    std::vector<std::unique_ptr<sim::SimServer>> m_terminals;
    std::unique_ptr<CToolApp> m_app;
    std::unique_ptr<test::BoxAnswerer> m_boxes;
    ToolAppOptions m_options;
    // Not owned: the window belongs to the application, and the pointer is good only while that
    // window is open. Open() sets it anew.
    CPortSettingsDlg* m_window = nullptr;
};

}  // namespace pst

QTEST_MAIN(pst::PortWindowTest)
#include "PortWindow_test.moc"
