/*
 * Drives the download window through clicks and checks what a user would see: button states,
 * status line, progress, message boxes, the operation log and the stored configuration. Most tests
 * call Start, which writes a configuration, runs a simulated terminal and waits for the tool to
 * know its state. OpenWindow then opens the window in the main frame, and a click on a button sets
 * off the run. The remaining tests build the dialog alone through OpenStandalone or by hand, with
 * no terminal behind it. Both ways leave the window in m_window, which the widget helpers search,
 * so a window must be open before they are called. Boxes are answered by a callback that a test
 * can replace, and that callback is also where a test looks at the state while a box is open.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItem>
#include <filesystem>
#include <memory>

#include "CoreCode/DiagPackets.h"
#include "download/ImageFileWriter.h"
#include "download/NvBackupNote.h"
#include "logging/AppFolder.h"
#include "sim/SimServer.h"
#include "ui/CMV215DloadDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CTextProgressCtrl.h"
#include "ui/CToolApp.h"
#include "ui/CToolTreeView.h"
#include "ui/FolderPicker.h"
#include "ui/ToolRegistry.h"
#include "ui/ToolWindowTestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/UiToolSupport.h"

namespace pst {
namespace {

using Keys = std::map<std::string, std::string>;

// Written into every image by init, together with the version of its row in kImages.
constexpr const char* kHardware = "MV215_HW_A";
// The images carry this version and the terminal reports it after a download, so the tests can
// recognise an update by the text "SW Ver: MV215_APP_V2.00" in the status bar. A test that gives
// the terminal this version from the start gets the same-version question instead.
constexpr const char* kNewApp = "MV215_APP_V2.00";
constexpr const char* kNewOther = "MV215_OTHER_V2.00";
// Upper bounds, not delays: the waits return as soon as their condition holds, so a passing test
// takes far less. The larger one covers a whole download, the smaller one a change of the
// terminal's state seen by the status poll.
constexpr int kDownloadWaitMs = 60000;
constexpr int kStateWaitMs = 20000;

// One image file to create: its name in the images folder, the number of data bytes and the
// version written with them.
struct Image {
    const char* name;
    size_t size;
    const char* version;
};
const Image kImages[] = {
    {"boot.bin", 1000, kNewOther},
    {"amsshd.bin", 40000, kNewApp},
    {"amss.bin", 16384, kNewApp},
};

// The download types of the tests' configuration, with short waits.
Keys DownloadKeys(const std::string& folder) {
    // The lists are flat runs of number and name between bars. DLOAD_TYPES gives type 1
    // "Application" and type 2 "Full", and the digit that ends DLOAD_FILE_LIST1 or
    // DLOAD_FILE_LIST2 is that type's number. In "|4|amsshd.bin|5|amss.bin|" the numbers 4 and 5
    // are the types of the images. Tests that need another setup change single keys of the
    // returned map.
    return {{"DLOAD_TYPES", "|1|Application|2|Full|"},
            {"DLOAD_TYPE", "1"},
            {"DLOAD_FILES_FOLDER", folder},
            {"DLOAD_FILE_LIST1", "|4|amsshd.bin|5|amss.bin|"},
            {"DLOAD_FILE_LIST2", "|5|amss.bin|1|boot.bin|4|amsshd.bin|"},
            {"DLOAD_MODE_WAIT_TIME", "10"},
            {"DLOAD_RESET_WAIT_TIME", "10"},
            {"DLOAD_TRANS_RETRY_TIMES", "2"}};
}

// A terminal that reports the images' versions once they are in.
sim::SimOptions Terminal() {
    // The "next" versions are those reported after a download. They have to equal the versions
    // written into the images, or the runs would not end as a successful update.
    sim::SimOptions o;
    o.state.nextAppVersion = kNewApp;
    o.state.nextOtherVersion = kNewOther;
    return o;
}

}  // namespace

// QTest runs the private slots as tests, apart from initTestCase, init, cleanup and the _data
// slots that supply rows. One object serves all of them, so what a test leaves in the members
// outlives it unless init or cleanup replaces it.
class DloadWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // No sleep lock to take here: the bus leads nowhere.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    }
    void init() {
        // The home comes first because the images, the runtime folder and the configuration are
        // all placed inside it.
        m_home = std::make_unique<test::TestHome>();
        m_images = m_home->Folder(QStringLiteral("images")).toStdString();
        for (const Image& image : kImages) {
            // The fill byte is the low byte of the size: 1000 gives 232, 40000 gives 64 and 16384
            // gives 0. The content is thus the same on every run and differs between the three
            // images.
            const std::vector<uint8_t> data(image.size, static_cast<uint8_t>(image.size));
            QVERIFY(ImageFileWriter({kHardware, image.version, 0})
                        .Write(m_images + "/" + image.name, data));
        }
        // The application is built here but not started. The short timing goes in before a test
        // calls InitInstance, so that it already holds when the tool starts to look for a
        // terminal.
        m_app = std::make_unique<CToolApp>();
        m_app->Control().SetTiming(test::FastTiming());
        m_options.home = m_home->PathText();
        m_options.runtimeFolder = m_home->Folder(QStringLiteral("run"));
        // A path where nothing exists, so that a test without a virtual terminal does not reach a
        // port of the machine it runs on. Start replaces it with the link of its own terminal.
        m_options.portOverride = m_home->File(QStringLiteral("no-such-port")).toStdString();
        m_boxes = std::make_unique<test::BoxAnswerer>();
    }
    void cleanup() {
        // The order matters. The lone dialog goes before the environment it was built in, the
        // application goes while its terminal still runs, and the home with its files goes last.
        // Pointers a test did not fill are null; reset accepts that, but Stop needs the check.
        m_standalone.reset();
        m_environment.reset();
        m_boxes.reset();
        m_app.reset();
        if (m_terminal) m_terminal->Stop();
        m_terminal.reset();
        m_home.reset();
    }

    void NormalDownloadShowsItsStatesAndFinishes() {
        QVERIFY(Start(Terminal()));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        QVERIFY(Button("download")->isEnabled());
        QVERIFY(!Button("forceDload")->isEnabled());
        QVERIFY(Widget<QComboBox>("typeBox")->isEnabled());
        // The start of the tool and the opening of the window have already written to the log. The
        // length at this point lets the comparison at the end cover the lines of the download
        // alone.
        const int logStart = m_home->OperationLog().size();
        bool loggedBeforeTheBox = false;
        // The callback runs while the box is open, so it can tell whether the log line was written
        // before the user saw the box; a look at the log afterwards could not. It holds references
        // to the test's locals and must not be called once the test has returned.
        m_boxes->SetAnswer([&](const MessageBoxRequest& box) {
            if (box.text == test::TextOf(20014).toStdString())
                loggedBeforeTheBox = m_home->OperationLog().contains(test::TextOf(20014));
            return kIdOk;
        });

        // The title tells the progress while another window covers this one.
        QStringList titles;
        QWidget* top = window->window();
        const QString title = top->windowTitle();
        // Collects every title the window takes from here on. With this test object as context the
        // connection would live on after the test, but the sender goes away with the application
        // in cleanup.
        connect(top, &QWidget::windowTitleChanged, this,
                [&titles](const QString& now) { titles << now; });

        QTest::mouseClick(Button("download"), Qt::LeftButton);
        // The click is handled before mouseClick returns and the event loop has not run since, so
        // these checks prove that the handler itself locks the buttons. If that were left to a
        // later event, a second click could get in between.
        QVERIFY(window->Model().Downloading());
        QVERIFY(!Button("download")->isEnabled());
        QVERIFY(!Button("chooseFolder")->isEnabled());
        QVERIFY(!Widget<QComboBox>("typeBox")->isEnabled());
        QVERIFY(WaitForBox(20014));

        const MessageBoxRequest& done = m_boxes->Requests().back();
        QCOMPARE(done.caption, test::TextOf(20019).toStdString());
        QCOMPARE(done.style, uint32_t{kMbIconInformation});
        QCOMPARE(done.owner, window);
        QCOMPARE(Widget<QLabel>("statusLine")->text(), test::TextOf(20014));
        QCOMPARE(Widget<CTextProgressCtrl>("progressBar")->GetPos(), 100);
        QVERIFY(!window->Model().Downloading());
        QVERIFY(Button("download")->isEnabled());
        QVERIFY(Widget<QComboBox>("typeBox")->isEnabled());
        // At least one title with a percentage and then the plain title put back at the end.
        // Without this check the loop below could pass with nothing to look at.
        QVERIFY(titles.size() >= 2);
        QCOMPARE(titles.back(), title);
        // Starts below zero so that a first title of "0% - ..." passes. Equal percentages in a row
        // are allowed, falling ones are not, and the last one has to be 100.
        int lastPercent = -1;
        // The last entry is left out since it is the restored title without a percentage. Each of
        // the others must read like "42% - " followed by the original title, complete and
        // unchanged.
        for (const QString& shown : titles.mid(0, titles.size() - 1)) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^(\\d+)% - (.*)$")).match(shown);
            QVERIFY2(match.hasMatch() && match.captured(2) == title, qPrintable(shown));
            QVERIFY2(match.captured(1).toInt() >= lastPercent, qPrintable(titles.join('|')));
            lastPercent = match.captured(1).toInt();
        }
        QCOMPARE(lastPercent, 100);
        // Type 1: the two application images, in the order of their types.
        QCOMPARE(m_home->OperationLog().mid(logStart),
                 QStringList({test::TextOf(20022), test::TextOf(20006), Transferring("amsshd.bin"),
                              Transferring("amss.bin"), test::TextOf(20010), test::TextOf(20009),
                              test::TextOf(20077), test::TextOf(20014)}));
        QVERIFY(loggedBeforeTheBox);
    }

    // A terminal that takes its time to restart: success is told once the status poll sees it
    // back in its application, not at the reset; meanwhile the window says it waits.
    void SuccessIsToldOnceTheTerminalIsBack() {
        sim::SimOptions o = Terminal();
        // Long enough for the waiting text to stay on the status line over many polls of the loop
        // below; with an instant restart it could come and go between two looks.
        o.restartMs = 1500;
        QVERIFY(Start(o));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        bool sawWaiting = false;
        // Stays at -1 if the success box never shows. Otherwise it holds the state the tool knew
        // at the very moment of the box, which may have changed by the time the test goes on.
        int stateAtTheBox = -1;
        m_boxes->SetAnswer([&](const MessageBoxRequest& box) {
            if (box.text == test::TextOf(20014).toStdString())
                stateAtTheBox = m_app->Control().GetTerminalState();
            return kIdOk;
        });
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Latched with "or", because the text is gone again when the box ends the wait.
                // The loop stops at the first box of whatever kind, and the comparison after it
                // tells whether it was the right one.
                sawWaiting =
                    sawWaiting || Widget<QLabel>("statusLine")->text() == test::TextOf(20077);
                return !m_boxes->Requests().empty();
            },
            kDownloadWaitMs));
        QCOMPARE(m_boxes->Requests().back().text, test::TextOf(20014).toStdString());
        QCOMPARE(stateAtTheBox, int{TerminalStateMonitor::kApplication});
        QVERIFY(sawWaiting);
        QVERIFY(!window->Model().Downloading());
    }

    // --simulate: the virtual terminal takes the images the README makes and reports their
    // versions afterwards, so the download ends as on a real terminal.
    void SimulatedTerminalTakesNewImages() {
        // Start is not used here: with the simulate option the tool brings its own terminal, so
        // the test writes the configuration and waits for the state itself. The port override set
        // by init has to be cleared for that.
        m_home->WriteConfig(test::IniText({{"DOWNLOADER", DownloadKeys(m_images)}}));
        m_options.simulate = true;
        m_options.portOverride.clear();
        QVERIFY(m_app->InitInstance(m_options));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_app->Control().GetTerminalState() == TerminalStateMonitor::kApplication;
            },
            kStateWaitMs));
        QVERIFY(OpenWindow());
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        QVERIFY(WaitForBox(20014));
        // The whole list is compared, so an extra question or warning on the way to success fails
        // the test too.
        QCOMPARE(m_boxes->Texts(), QStringList({test::TextOf(20014)}));
        // The status bar follows with a later poll of the terminal, so its text is waited for and
        // not compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->MainFrame()->PaneText(CMainFrame::kPaneSoftware),
                                  QStringLiteral("SW Ver: ") + kNewApp, kStateWaitMs);
    }

    // A terminal that takes longer to restart after the reset that ends the download than the
    // reset wait: the window says it did not come back and how to go on, as an error.
    void TerminalNotBackAfterTheFinalResetIsTold() {
        sim::SimOptions o = Terminal();
        // Ten minutes, against the one minute this test waits for a box: the terminal cannot come
        // back while the test runs. The reset wait is cut from 10 to 1 below so that it runs out
        // early.
        o.settlingRestartMs = 600000;
        Keys keys = DownloadKeys(m_images);
        keys["DLOAD_RESET_WAIT_TIME"] = "1";
        QVERIFY(Start(std::move(o), TerminalStateMonitor::kApplication, keys));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        // One box holds both messages, the failure and how to go on, joined by a space. The same
        // joined text is expected as a single log entry.
        const QString notBack = test::TextOf(1104) + QLatin1Char(' ') + test::TextOf(20078);
        // Waits for any box instead of the expected text, so a wrong message fails in the
        // comparison with both texts shown and not as a bare timeout.
        QVERIFY(QTest::qWaitFor([&] { return !m_boxes->Requests().empty(); }, kDownloadWaitMs));
        const MessageBoxRequest& box = m_boxes->Requests().back();
        QCOMPARE(QString::fromStdString(box.text), notBack);
        QCOMPARE(box.caption, test::TextOf(20018).toStdString());
        QCOMPARE(box.style, uint32_t{kMbIconError});
        QVERIFY(m_home->OperationLog().contains(notBack));
        QVERIFY(!m_home->OperationLog().contains(test::TextOf(20014)));
        QVERIFY(!window->Model().Downloading());
    }

    // Cancel once every image is in: the run finishes, and the window says why instead of
    // doing nothing; so it does while it waits for the terminal to restart afterwards.
    void CancelAfterTheLastImageSaysWhyItGoesOn_data() {
        // Each row picks which restart is slowed, the status text to wait for before Cancel is
        // clicked, and the text of the box that explains why the run goes on.
        QTest::addColumn<bool>("awaitingRestart");
        QTest::addColumn<int>("stateText");
        QTest::addColumn<int>("refusal");
        QTest::newRow("while resetting") << false << 20010 << 20074;
        QTest::newRow("while the restart is awaited") << true << 20077 << 20079;
    }
    void CancelAfterTheLastImageSaysWhyItGoesOn() {
        QFETCH(bool, awaitingRestart);
        QFETCH(int, stateText);
        QFETCH(int, refusal);
        // The state lasts while the terminal restarts.
        sim::SimOptions o = Terminal();
        // Two separate restarts can be slowed: the settling one is the restart after the reset
        // that ends the download, the other one follows the earlier reset. The slowed one keeps
        // its status text up for about 1500 ms, which is the time the test has to notice it and
        // click Cancel.
        if (awaitingRestart)
            o.settlingRestartMs = 1500;
        else
            o.restartMs = 1500;
        QVERIFY(Start(std::move(o)));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        const QString askCancel = test::TextOf(20050);
        // The question is answered with Yes, so what keeps the run going is the window's refusal
        // and not the user's change of mind.
        m_boxes->SetAnswer([&](const MessageBoxRequest& box) {
            return QString::fromStdString(box.text) == askCancel ? kIdYes : kIdOk;
        });
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Widget<QLabel>("statusLine")->text(), test::TextOf(stateText),
                                  kDownloadWaitMs);
        QVERIFY(Button("cancelDload")->isEnabled());
        QTest::mouseClick(Button("cancelDload"), Qt::LeftButton);
        // No wait is needed: both boxes are asked and answered inside the click. The list must be
        // exactly the question and then the refusal, so the success box must not have come yet.
        QCOMPARE(m_boxes->Texts(), QStringList({askCancel, test::TextOf(refusal)}));
        QCOMPARE(m_boxes->Requests().back().style, uint32_t{kMbIconInformation});
        QVERIFY(m_home->OperationLog().contains(test::TextOf(refusal)));
        QVERIFY(WaitForBox(20014));
        // Having refused the cancel, the run must not report itself as cancelled in addition to
        // its success.
        QVERIFY(!m_boxes->Texts().contains(test::TextOf(20013)));
        QVERIFY(!window->Model().Downloading());
    }

    void ForcedDownloadIntoAWaitingTerminal() {
        sim::SimOptions o = Terminal();
        o.forcedBoot = true;
        // A terminal started in forced boot is not in its application, so Start has to wait for
        // the other state; with the default it would time out.
        QVERIFY(Start(std::move(o), TerminalStateMonitor::kForcedDownload));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        // The full type, fixed; only the forced download is offered.
        QCOMPARE(Widget<QComboBox>("typeBox")->currentData().toInt(), 2);
        QVERIFY(!Widget<QComboBox>("typeBox")->isEnabled());
        QVERIFY(!Button("download")->isEnabled());
        QVERIFY(Button("forceDload")->isEnabled());

        QTest::mouseClick(Button("forceDload"), Qt::LeftButton);
        QVERIFY(!Button("forceDload")->isEnabled());
        QVERIFY(WaitForBox(20014));
        QCOMPARE(Widget<CTextProgressCtrl>("progressBar")->GetPos(), 100);
        const QStringList log = m_home->OperationLog();
        QVERIFY(log.contains(test::TextOf(20023)));
        // The first type has no boot.bin, so this line can come from the full type's list alone.
        QVERIFY(log.contains(Transferring("boot.bin")));
    }

    // While the result box is open the core goes on: the status bar shows the new versions
    // and the window offers the next download before the box is closed.
    void StatusBarGoesOnUnderAnOpenResultBox() {
        sim::SimOptions o = Terminal();
        o.forcedBoot = true;
        QVERIFY(Start(std::move(o), TerminalStateMonitor::kForcedDownload));
        QVERIFY(OpenWindow());
        CMainFrame* frame = m_app->MainFrame();
        bool updatedUnderTheBox = false;
        m_boxes->SetAnswer([&](const MessageBoxRequest& box) {
            // The wait runs inside the answer, so for the window the box is still open. It keeps
            // the event loop turning, which lets the poll, the status bar and the buttons go on.
            // If the core stood still under a box, the wait would time out and leave the flag
            // false.
            if (box.text == test::TextOf(20014).toStdString())
                updatedUnderTheBox = QTest::qWaitFor(
                    [&] {
                        return frame->PaneText(CMainFrame::kPaneSoftware) ==
                                   QStringLiteral("SW Ver: ") + kNewApp &&
                               Button("download")->isEnabled();
                    },
                    kStateWaitMs);
            return kIdOk;
        });
        QTest::mouseClick(Button("forceDload"), Qt::LeftButton);
        QVERIFY(WaitForBox(20014));
        QVERIFY(updatedUnderTheBox);
    }

    void ForcedDownloadNeedsEveryTypesFiles() {
        sim::SimOptions o = Terminal();
        o.forcedBoot = true;
        Keys keys = DownloadKeys(m_images);
        // The full type that a forced download uses has all its files; the gap is in the other
        // type's list. The button must stay off even so.
        keys["DLOAD_FILE_LIST1"] = "|4|amsshd.bin|5|spare.bin|";
        QVERIFY(Start(std::move(o), TerminalStateMonitor::kForcedDownload, keys));
        QVERIFY(OpenWindow());
        QVERIFY(!Button("forceDload")->isEnabled());
        // Leaves the tool, so that the next OpenWindow builds its view of the files anew, with
        // spare.bin created in between. A single byte is enough for the file to count as present.
        Choose(-1);
        test::WriteBytes(m_images + "/spare.bin", "x");
        QVERIFY(OpenWindow());
        QVERIFY(Button("forceDload")->isEnabled());
    }

    void TerminalWithoutAnswerOffersNoDownload() {
        sim::SimOptions o = Terminal();
        // A rate of 1.0 drops everything, so the line is there but no answer arrives. Type and
        // folder can still be chosen, since neither needs the terminal.
        o.faults.dropRate = 1.0;
        QVERIFY(Start(std::move(o), TerminalStateMonitor::kNoAnswer));
        QVERIFY(OpenWindow());
        QVERIFY(Widget<QComboBox>("typeBox")->isEnabled());
        QVERIFY(Button("chooseFolder")->isEnabled());
        QVERIFY(!Button("download")->isEnabled());
        QVERIFY(!Button("forceDload")->isEnabled());
    }

    void SameVersionQuestion_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void SameVersionQuestion() {
        QFETCH(bool, yes);
        sim::SimOptions o = Terminal();
        // The version the images carry, so the terminal already runs what is about to be loaded
        // and the window has to ask first.
        o.state.softwareVersion = kNewApp;
        QVERIFY(Start(std::move(o)));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        // Both rows use the same callback: the question gets the row's answer and other boxes get
        // OK. With Yes the run must end in success, with No in the message that nothing was done
        // as asked.
        m_boxes->SetAnswer([&](const MessageBoxRequest& box) {
            return box.text == test::TextOf(1208).toStdString() ? (yes ? kIdYes : kIdNo) : kIdOk;
        });
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        QVERIFY(WaitForBox(yes ? 20014 : 1210));
        const auto& boxes = m_boxes->Requests();
        QCOMPARE(boxes.front().text, test::TextOf(1208).toStdString());
        QCOMPARE(boxes.front().caption, std::string("MV215 PST Tool"));
        QCOMPARE(boxes.front().style, uint32_t{kMbYesNo | kMbIconQuestion});
        // The question and its answer are logged.
        const QStringList log = m_home->OperationLog();
        // The question and the answer are one log entry: the text, a space and the word for the
        // button.
        QVERIFY(log.contains(test::TextOf(1208) + (yes ? " Yes" : " No")));
        if (!yes) {
            // The user's No ends the download as asked: told once, not as an error.
            QCOMPARE(boxes.size(), size_t{2});
            QCOMPARE(boxes.back().caption, test::TextOf(20019).toStdString());
            QCOMPARE(boxes.back().style, uint32_t{kMbIconInformation});
            QVERIFY(Widget<QLabel>("statusLine")->text().isEmpty());
            QCOMPARE(Widget<CTextProgressCtrl>("progressBar")->GetPos(), 0);
            // Counts entries equal to the whole text, so the message must be logged once, just as
            // it was shown once.
            QCOMPARE(log.count(test::TextOf(1210)), 1);
        }
        QVERIFY(!window->Model().Downloading());
        QVERIFY(Button("download")->isEnabled());
    }

    // A backup that fails and is not gone on with cancels the download.
    void CancelledDownloadReturnsTheButtons() {
        sim::SimOptions o = Terminal();
        // The terminal refuses the backup that Auto Backup asks for before the images are sent.
        // The callback below says No to going on without it, and that No is what cancels the run.
        o.faults.refuseBackup = true;
        Keys keys = DownloadKeys(m_images);
        keys["DLOAD_AUTO_BACKUP_RESTORE"] = "1";
        QVERIFY(Start(std::move(o), TerminalStateMonitor::kApplication, keys));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        QVERIFY(Widget<QCheckBox>("autoBackup")->isChecked());
        // The download has ended when its message shows; Download comes back once the
        // terminal's state is known again (the status poll after a download reads it anew).
        bool cancelOffAtTheMessage = false;
        m_boxes->SetAnswer([&](const MessageBoxRequest& box) {
            // Read while the box is open, since the claim is about the moment the message shows.
            // By the time the test continues, later events could have switched the button off.
            if (box.text == test::TextOf(20013).toStdString())
                cancelOffAtTheMessage = !Button("cancelDload")->isEnabled();
            return box.text == test::TextOf(20024).toStdString() ? kIdNo : kIdOk;
        });
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        QVERIFY(WaitForBox(20013));
        QCOMPARE(m_boxes->Requests().back().caption, test::TextOf(20019).toStdString());
        QVERIFY(cancelOffAtTheMessage);
        QVERIFY(!window->Model().Downloading());
        QTRY_VERIFY_WITH_TIMEOUT(Button("download")->isEnabled(), kStateWaitMs);
        const QStringList log = m_home->OperationLog();
        QVERIFY(log.contains(test::TextOf(20005)));
        QVERIFY(log.contains(test::TextOf(20013)));
    }

    // Cancel asks first; the cancel says where it left the terminal, and ForceDload brings it
    // back with the new versions in the status bar.
    void CancelAsksFirstAndForceDloadBringsTheTerminalBack() {
        sim::SimOptions o = Terminal();
        // The delay on each exchange and the small packets stretch the transfer. The test needs
        // the progress above 0 and the images not yet complete when it clicks Cancel, or the
        // cancel would be refused as too late.
        o.latencyMs = 5;
        Keys keys = DownloadKeys(m_images);
        keys["DOWNLOAD_PACKET_SIZE"] = "1";  // many packets: time to cancel in the middle
        QVERIFY(Start(std::move(o), TerminalStateMonitor::kApplication, keys));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        QVERIFY(!Button("cancelDload")->isEnabled());
        const QString askCancel = test::TextOf(20050);
        m_boxes->SetAnswer([&](const MessageBoxRequest& box) {
            return QString::fromStdString(box.text) == askCancel ? kIdYes : kIdOk;
        });
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        QVERIFY(Button("cancelDload")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(Widget<CTextProgressCtrl>("progressBar")->GetPos() > 0,
                                 kDownloadWaitMs);
        QTest::mouseClick(Button("cancelDload"), Qt::LeftButton);
        // The question is already answered when the click returns. The end of the run comes later,
        // once the download has stopped, and so it is waited for.
        QCOMPARE(m_boxes->Texts().front(), askCancel);
        QCOMPARE(m_boxes->Requests().front().style, uint32_t{kMbYesNo | kMbIconQuestion});
        QTRY_VERIFY_WITH_TIMEOUT(!window->Model().Downloading(), kDownloadWaitMs);
        // The question and one closing message, which starts with the cancelled text and also says
        // where the terminal was left.
        QCOMPARE(m_boxes->Texts().size(), 2);
        QVERIFY(m_boxes->Texts().back().startsWith(test::TextOf(20013)));
        QVERIFY(m_boxes->Texts().back().contains(test::TextOf(20042)));

        // Left in its boot loader: only the forced download is offered, and the status bar
        // says why there are no versions.
        CMainFrame* frame = m_app->MainFrame();
        QTRY_VERIFY_WITH_TIMEOUT(Button("forceDload")->isEnabled(), kStateWaitMs);
        QVERIFY(!Button("download")->isEnabled());
        QVERIFY(!Button("cancelDload")->isEnabled());
        // The state is the monitor's at once; the pane follows with the poll's notification.
        QTRY_COMPARE_WITH_TIMEOUT(frame->PaneText(CMainFrame::kPaneSoftware),
                                  QStringLiteral("Download boot loader"), kStateWaitMs);
        QTest::mouseClick(Button("forceDload"), Qt::LeftButton);
        // This text has not been shown before in this test, as the first run was cancelled, so
        // WaitForBox can only be satisfied by the forced download.
        QVERIFY(WaitForBox(20014));
        QTRY_COMPARE_WITH_TIMEOUT(frame->PaneText(CMainFrame::kPaneSoftware),
                                  QStringLiteral("SW Ver: ") + kNewApp, kStateWaitMs);
        QVERIFY(Button("download")->isEnabled());
    }

    // A cancel after Auto Backup keeps the backup in the terminal. ForceDload's success says
    // that it waits and offers to restore it; the tool's button does the same while it waits.
    void ForceDloadAfterACancelOffersTheWaitingBackup() {
        sim::SimOptions o = Terminal();
        o.latencyMs = 5;
        Keys keys = DownloadKeys(m_images);
        keys["DOWNLOAD_PACKET_SIZE"] = "1";
        keys["DLOAD_AUTO_BACKUP_RESTORE"] = "1";
        QVERIFY(Start(std::move(o), TerminalStateMonitor::kApplication, keys));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        // isVisibleTo asks whether the button would show if the window did, so the result does not
        // depend on the window itself being on the screen.
        QVERIFY(!Button("restoreNv")->isVisibleTo(window));
        int restoreOffers = 0;
        m_boxes->SetAnswer([&](const MessageBoxRequest& box) {
            // With several returns a lambda must deduce one type from all of them; int{...} makes
            // that certain whatever type the constants have.
            if (QString::fromStdString(box.text) == test::TextOf(20050)) return int{kIdYes};
            if (box.text.find("Restore NV data now?") != std::string::npos) {
                ++restoreOffers;
                return int{kIdYes};
            }
            return int{kIdOk};
        });
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Widget<CTextProgressCtrl>("progressBar")->GetPos() > 0,
                                 kDownloadWaitMs);
        QTest::mouseClick(Button("cancelDload"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Model().Downloading(), kDownloadWaitMs);
        // The start of the text about the kept backup is enough here; only its first 30 characters
        // are looked for.
        QVERIFY(m_boxes->Texts().back().contains(test::TextOf(20046).left(30)));
        QTRY_VERIFY_WITH_TIMEOUT(Button("forceDload")->isEnabled(), kStateWaitMs);
        QVERIFY(Button("restoreNv")->isVisibleTo(window));
        QVERIFY(!Button("restoreNv")->isEnabled());  // not into a boot loader

        QTest::mouseClick(Button("forceDload"), Qt::LeftButton);
        // The offer shares its box with the success message, so WaitForBox, which compares whole
        // texts, would not find it. The counter shows when the offer came, and the filter below
        // that it came once.
        QVERIFY(QTest::qWaitFor([&] { return restoreOffers == 1; }, kDownloadWaitMs));
        const QStringList offers = m_boxes->Texts().filter(QStringLiteral("Restore NV data now?"));
        QCOMPARE(offers.size(), 1);
        const QString& offer = offers.front();
        QVERIFY2(offer.startsWith(test::TextOf(20014)), qPrintable(offer));
        QVERIFY(offer.contains(QStringLiteral("waits in the terminal")));
        // The Yes in the callback starts the restore, and its result arrives as a further box.
        // After it the note of the backup must be gone, and with it the button that offers it.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_boxes->Texts().back().startsWith(QStringLiteral("The terminal restored its NV data")),
            kDownloadWaitMs);
        QVERIFY(NvBackupNote::ForConfig(ConfigFilePath()).All().empty());
        QVERIFY(!Button("restoreNv")->isVisibleTo(window));
    }

    // "Restore NV data" that the terminal refuses: the restore's offline step is undone by a
    // reset, the box says so, and the note of the backup stays for another try.
    void RefusedRestoreResetsTheTerminalAndKeepsTheNote() {
        sim::SimOptions o = Terminal();
        o.faults.refuseRestore = true;
        // Copied before the options are moved into Start, since their content must not be relied
        // on afterwards. The note has to carry this terminal's own number for the window to offer
        // the restore.
        const uint32_t esn = o.state.esn;
        QVERIFY(Start(std::move(o)));
        // Puts the note in place by hand instead of running a backup and a cancel first. It is
        // written before the window opens, and the button is then waited for.
        QVERIFY(NvBackupNote::ForConfig(ConfigFilePath())
                    .Keep({esn, "2026-12-24 10:00:00", "MV215_APP_V1.00", 2}));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(Button("restoreNv")->isEnabled(), kStateWaitMs);
        QTest::mouseClick(Button("restoreNv"), Qt::LeftButton);
        // The whole attempt, refusal and reset included, runs inside the click, so the box is
        // there as soon as it returns.
        QVERIFY(!m_boxes->Requests().empty());
        const MessageBoxRequest& box = m_boxes->Requests().back();
        QVERIFY2(box.text.find("refused to restore its NV data") != std::string::npos &&
                     box.text.find("the terminal was reset") != std::string::npos,
                 box.text.c_str());
        QCOMPARE(box.style, uint32_t{kMbIconError});
        QCOMPARE(NvBackupNote::ForConfig(ConfigFilePath()).All().size(), size_t{1});
        // Back from the offline step: its status says so once it has restarted.
        QVERIFY(QTest::qWaitFor(
            [&] {
                MainControl& control = m_app->Control();
                const MainControlLock lock(control);
                uint8_t status[diag::kStatusBodySize] = {};
                if (!control.DIAG_QueryStatus(status)) return false;
                const auto parsed = diag::ParseStatus(status);
                return parsed && !parsed->Offline();
            },
            kStateWaitMs));
    }

    void DownloadKeepsTheWindowOpen() {
        QVERIFY(Start(Terminal()));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        ToolRegistry* registry = ToolRegistry::Existing();
        CToolTreeView* tree = m_app->MainFrame()->TreeView();

        // Another tool, the root, the window's own Close button and Disconnect: all refused.
        tree->setCurrentItem(tree->Root()->child(3));
        QCOMPARE(registry->CurrentIndex(), 0);
        QCOMPARE(tree->currentItem(), tree->Root()->child(0));
        QVERIFY(!registry->SelectTool(-1));
        QTest::mouseClick(Button("closeTool"), Qt::LeftButton);
        // Lets anything the Close button has queued run now, so that its refusal is counted before
        // Disconnect is tried.
        QCoreApplication::processEvents();
        m_app->OnDisconnectCommand();
        QVERIFY(m_app->Control().IsActive());
        QCOMPARE(registry->CurrentIndex(), 0);
        // One box for each of the four attempts: the tree, the root, the Close button and
        // Disconnect. The exact list also shows that the download has not ended yet, which is what
        // makes the refusals meaningful.
        QCOMPARE(m_boxes->Texts(), QStringList(4, test::TextOf(20020)));
        QCOMPARE(m_boxes->Requests().front().caption, test::TextOf(20019).toStdString());
        QCOMPARE(m_boxes->Requests().front().style, uint32_t{kMbIconInformation});

        QVERIFY(WaitForBox(20014));
        // The same change of tool that was refused during the download now goes through, and the
        // window logs its closing.
        QVERIFY(registry->SelectTool(3));
        QVERIFY(m_home->OperationLog().contains(Named(10005)));
    }

    void UnpluggedTerminalEndsTheDownloadAndComesBack() {
        sim::SimOptions o = Terminal();
        // The first image sent is 40000 bytes long, so the line is cut before it is complete. With
        // replug off the terminal stays away until the test starts a new one.
        o.faults.unplugAfter = 30000;  // inside amsshd.bin
        o.faults.replug = false;
        QVERIFY(Start(std::move(o)));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Model().Downloading(), kDownloadWaitMs);
        // The link's error, as an error box.
        QCOMPARE(m_boxes->Requests().size(), size_t{1});
        QCOMPARE(m_boxes->Requests().front().caption, test::TextOf(20018).toStdString());
        QCOMPARE(m_boxes->Requests().front().style, uint32_t{kMbIconError});
        QVERIFY(!m_boxes->Texts().front().isEmpty());
        QVERIFY(Widget<QLabel>("statusLine")->text().isEmpty());
        QCOMPARE(Widget<CTextProgressCtrl>("progressBar")->GetPos(), 0);
        // Off once the status poll has found no terminal on the cut line.
        QTRY_VERIFY_WITH_TIMEOUT(!Button("download")->isEnabled(), kStateWaitMs);

        // Plugged in again: the next download can start.
        QVERIFY(m_app->Control().WaitDownloadEnd(kDownloadWaitMs));
        m_terminal->Stop();
        m_terminal = std::make_unique<sim::SimServer>(Terminal());
        // The new terminal takes the same link path that Start stored in the options, so the tool
        // finds it where it already looks, without a new start.
        m_terminal->Start(m_options.portOverride);
        QTRY_VERIFY_WITH_TIMEOUT(Button("download")->isEnabled(), kStateWaitMs);
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        QVERIFY(WaitForBox(20014));
    }

    void ImageThatVanishedBeforeTheStartIsNamed() {
        QVERIFY(Start(Terminal()));
        CMV215DloadDlg* window = OpenWindow();
        QVERIFY(window);
        // Removed after the window has opened, so its list was built with the file still there.
        // The start of the download has to look again and must not rely on that list.
        std::filesystem::remove(m_images + "/amss.bin");
        QTest::mouseClick(Button("download"), Qt::LeftButton);
        // One box, naming the whole path of the missing image.
        const QString named =
            test::TextOf(20031).replace("%s", QString::fromStdString(m_images) + "/amss.bin");
        QVERIFY(QTest::qWaitFor([&] { return m_boxes->Texts().contains(named); }, kDownloadWaitMs));
        QCOMPARE(m_boxes->Texts(), QStringList({named}));
        QVERIFY(!window->Model().Downloading());
    }

    // The window on its own, without a terminal.
    void TypeAndFolderChoicesAreCheckedAndStored() {
        // The second type is given an image that does not exist, while the first type stays
        // complete; the window therefore opens without a box and the error belongs to the change
        // of type.
        Keys keys = DownloadKeys(m_images);
        keys["DLOAD_FILE_LIST2"] = "|5|amss.bin|6|spare.bin|";
        OpenStandalone(keys);
        // The table has more rows than the type has files. The empty third entry shows that
        // nothing follows the two names.
        QCOMPARE(Rows().mid(0, 3), QStringList({"amsshd.bin", "amss.bin", ""}));

        // The missing image is named, and the list still shows every file the type needs.
        Widget<QComboBox>("typeBox")->setCurrentIndex(1);
        const QString spare = QString::fromStdString(m_images) + "/spare.bin";
        QCOMPARE(m_boxes->Texts(), QStringList({test::TextOf(20031).replace("%s", spare)}));
        QCOMPARE(m_boxes->Requests().front().caption, test::TextOf(20018).toStdString());
        QCOMPARE(m_boxes->Requests().front().style, uint32_t{kMbIconError});
        QCOMPARE(Stored("DLOAD_TYPE"), std::optional<std::string>("2"));
        QCOMPARE(Rows().mid(0, 3), QStringList({"amss.bin", "spare.bin", ""}));
        QCOMPARE(Marks().mid(0, 3), QStringList({"present", "MISSING", ""}));

        const QString other = m_home->Folder(QStringLiteral("other"));
        for (const char* name : {"amss.bin", "spare.bin"})
            test::WriteBytes((other + "/" + name).toStdString(), "x");
        QList<FolderRequest> asked;
        // No value stands for a folder dialog that was cancelled. The callback reads this variable
        // by reference, so the test changes the outcome of the second click by setting it.
        std::optional<QString> answer;
        // The picker is a global hook, so the one in place before is kept and put back after the
        // two clicks; otherwise a later test would call a lambda whose locals are gone.
        const FolderPicker previous = SetFolderPicker([&](const FolderRequest& request) {
            asked << request;
            return answer;
        });
        QTest::mouseClick(Button("chooseFolder"), Qt::LeftButton);  // cancelled
        QCOMPARE(Widget<QLineEdit>("filesFolder")->text(), QString::fromStdString(m_images));
        answer = other;
        QTest::mouseClick(Button("chooseFolder"), Qt::LeftButton);
        SetFolderPicker(previous);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.back().title, test::TextOf(20003));
        QCOMPARE(asked.back().start, QString::fromStdString(m_images));
        QCOMPARE(asked.back().owner, m_window);
        QCOMPARE(Widget<QLineEdit>("filesFolder")->text(), other);
        QCOMPARE(Stored("DLOAD_FILES_FOLDER"), std::optional<std::string>(other.toStdString()));
        // The list of names depends on the type and is unchanged by the folder; the marks are read
        // anew, and MISSING has turned into present.
        QCOMPARE(Rows().mid(0, 3), QStringList({"amss.bin", "spare.bin", ""}));
        QCOMPARE(Marks().mid(0, 3), QStringList({"present", "present", ""}));
        // Still the one box from the change of type: neither the cancelled choice nor the complete
        // folder causes another.
        QCOMPARE(m_boxes->Texts().size(), 1);
    }

    void HiddenOptionsHideTheirBoxes_data() {
        QTest::addColumn<QString>("value");  // "-" for no key
        QTest::addColumn<bool>("shown");
        QTest::newRow("missing") << "-" << true;
        QTest::newRow("HIDE") << "HIDE" << false;
        QTest::newRow("hide") << "hide" << false;
        QTest::newRow("SHOW") << "SHOW" << true;
    }
    void HiddenOptionsHideTheirBoxes() {
        QFETCH(QString, value);
        QFETCH(bool, shown);
        Keys keys = DownloadKeys(m_images);
        // Both options are on in the configuration. A hidden one must be unticked all the same, so
        // that nothing takes effect that the user cannot see; this is why the tick is expected to
        // equal the visibility below.
        keys["DLOAD_AUTO_CLEAN_BACKUP_DATA"] = "1";
        keys["DLOAD_REBUILD_EFS_KEY"] = "1";
        if (value != "-") keys["DLOAD_HIDDEN_OPTS"] = value.toStdString();
        OpenStandalone(keys);
        for (const char* name : {"autoClean", "rebuildEfs"}) {
            // isHidden tells whether the box itself was hidden. isVisible would not do, because
            // this dialog is never shown and its children count as invisible in every row.
            QCOMPARE(Widget<QCheckBox>(name)->isHidden(), !shown);
            QCOMPARE(Widget<QCheckBox>(name)->isChecked(), shown);
        }
        QVERIFY(!Widget<QCheckBox>("autoBackup")->isHidden());
    }

    void RebuildEfsWritesItsOwnKey() {
        Keys keys = DownloadKeys(m_images);
        keys["DLOAD_AUTO_BACKUP_RESTORE"] = "0";
        OpenStandalone(keys);
        // Shown ticked, never clicked: not written.
        Widget<QCheckBox>("autoBackup")->setChecked(true);
        Widget<QCheckBox>("rebuildEfs")->click();
        QCOMPARE(Stored("DLOAD_REBUILD_EFS_KEY"), std::optional<std::string>("1"));
        QCOMPARE(Stored("DLOAD_AUTO_BACKUP_RESTORE"), std::optional<std::string>("0"));
        // No value means the key is not in the file at all, which differs from a stored "0".
        QCOMPARE(Stored("DLOAD_AUTO_CLEAN_BACKUP_DATA"), std::nullopt);
        Widget<QCheckBox>("rebuildEfs")->click();
        QCOMPARE(Stored("DLOAD_REBUILD_EFS_KEY"), std::optional<std::string>("0"));
    }

    void TwelveFilesShowTheFirstNine() {
        Keys keys = DownloadKeys(m_images);
        std::string list = "|";
        QStringList names;
        for (int i = 1; i <= 12; ++i) {
            const std::string name = "part" + std::to_string(i) + ".bin";
            test::WriteBytes(m_images + "/" + name, "x");
            // Gives part1.bin the type 2, part7.bin the type 8, part8.bin the type 1 and
            // part12.bin the type 5. Types repeat and are not in rising order, so the comparison
            // below holds only if the rows follow the order of the list.
            list += std::to_string(1 + i % 8) + "|" + name + "|";
            names << QString::fromStdString(name);
        }
        keys["DLOAD_FILE_LIST1"] = list;
        OpenStandalone(keys);
        // Compares every row of the table, so it also fixes the table at nine rows.
        QCOMPARE(Rows(), names.mid(0, 9));
        const QTableWidget* table = Widget<QTableWidget>("fileList");
        QCOMPARE(table->horizontalHeaderItem(0)->text(), test::TextOf(20021));
    }

    void MissingConfigurationOffersNothing() {
        // OpenStandalone is not used, since it would write a configuration. The dialog gets a path
        // where no file exists and must still open, with no types and both download buttons off,
        // and log the path followed by the message.
        m_environment = std::make_unique<test::TestEnvironment>(*m_home);
        const std::string missing = m_home->File(QStringLiteral("gone.ini")).toStdString();
        m_standalone = std::make_unique<CMV215DloadDlg>(missing, nullptr);
        m_window = m_standalone.get();
        QCOMPARE(Widget<QComboBox>("typeBox")->count(), 0);
        QVERIFY(!Button("download")->isEnabled());
        QVERIFY(!Button("forceDload")->isEnabled());
        QVERIFY(
            m_home->OperationLog().contains(QString::fromStdString(missing) + test::TextOf(20017)));
    }

    void OpeningAndClosingAreLogged() {
        OpenStandalone(DownloadKeys(m_images));
        QVERIFY(m_home->OperationLog().contains(Named(10004)));
        // CanClose is what the frame would ask before leaving the tool. With no download running
        // it agrees without a box, and the closing is in the log afterwards.
        QVERIFY(m_standalone->CanClose());
        QVERIFY(m_home->OperationLog().contains(Named(10005)));
        QVERIFY(m_boxes->Texts().isEmpty());
    }

private:
    // Starts the tool against a virtual terminal and waits until it knows the terminal's state.
    bool Start(sim::SimOptions options, int state = TerminalStateMonitor::kApplication,
               const std::optional<Keys>& keys = std::nullopt) {
        // The configuration and the terminal's link have to exist before InitInstance, which reads
        // the one and opens the other. The result is false if the tool does not start or does not
        // reach the wanted state in time. It is returned and not checked here because QVERIFY
        // leaves with a plain return, which does not fit a function with a result.
        m_home->WriteConfig(test::IniText({{"DOWNLOADER", keys.value_or(DownloadKeys(m_images))},
                                           {"LOGGERS", {{"RACE_LOG_FILTER", "0"}}}}));
        m_terminal = std::make_unique<sim::SimServer>(std::move(options));
        const std::string link = m_home->Folder(QStringLiteral("line")).toStdString() + "/terminal";
        m_terminal->Start(link);
        m_options.portOverride = link;
        if (!m_app->InitInstance(m_options)) return false;
        return QTest::qWaitFor([&] { return m_app->Control().GetTerminalState() == state; },
                               kStateWaitMs);
    }
    void OpenStandalone(const Keys& keys) {
        // The environment is set up before ConfigFilePath is asked and before the dialog is built.
        // The application from init is not started, so there is no main frame and no terminal.
        m_home->WriteConfig(test::IniText({{"DOWNLOADER", keys}}));
        m_environment = std::make_unique<test::TestEnvironment>(*m_home);
        m_standalone = std::make_unique<CMV215DloadDlg>(ConfigFilePath(), nullptr);
        m_window = m_standalone.get();
    }
    std::optional<std::string> Stored(const char* key) const {
        // Reads the file and not the window, so it shows what a later start of the tool would
        // find.
        return test::StoredKey(ConfigFilePath(), "DOWNLOADER", key);
    }
    QStringList Rows() const {
        // Column 0 holds the file name and column 1 its mark, read by Marks. Both functions expect
        // an item in every cell, the empty rows included, because text() is called without a
        // check.
        const QTableWidget* table = Widget<QTableWidget>("fileList");
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row) rows << table->item(row, 0)->text();
        return rows;
    }
    QStringList Marks() const {
        const QTableWidget* table = Widget<QTableWidget>("fileList");
        QStringList marks;
        for (int row = 0; row < table->rowCount(); ++row) marks << table->item(row, 1)->text();
        return marks;
    }
    void Choose(int index) { test::ChooseTool(*m_app->MainFrame(), index); }
    CMV215DloadDlg* OpenWindow() {
        // Tool 0 in the registry is the download window. The pointer may be null, so tests check
        // it before they go on; m_window is set either way.
        m_window = test::OpenToolWindow<CMV215DloadDlg>(*m_app->MainFrame(), 0);
        return m_window;
    }
    template <typename W>
    W* Widget(const char* name) const {
        // Searches by object name and class together, so a wrong W is a miss just like a wrong
        // name. A miss aborts the whole test program through qFatal, which is why callers use the
        // result without a check.
        W* widget = m_window ? m_window->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        if (!widget) qFatal("no widget %s", name);
        return widget;
    }
    QPushButton* Button(const char* name) const { return Widget<QPushButton>(name); }
    bool WaitForBox(int64_t text) {
        // Runs the event loop until a box with exactly this text is among those recorded. Earlier
        // boxes count as well, so a text that has already been shown in the same test returns at
        // once and proves nothing new.
        const QString wanted = test::TextOf(text);
        return QTest::qWaitFor([&] { return m_boxes->Texts().contains(wanted); }, kDownloadWaitMs);
    }
    static QString Transferring(const char* image) {
        // The log line for one image: the message with its "%s" replaced by the file name.
        return test::TextOf(20007).replace("%s", QString::fromLatin1(image));
    }
    static QString Named(int64_t format) {
        // The log text about a tool, with the window's own name in place of "%s"; used for the
        // entries about opening and closing.
        return test::TextOf(format).replace("%s", test::TextOf(CMV215DloadDlg::kToolName));
    }

    std::unique_ptr<test::TestHome> m_home;
    std::string m_images;
    std::unique_ptr<sim::SimServer> m_terminal;
    std::unique_ptr<CToolApp> m_app;
    std::unique_ptr<test::BoxAnswerer> m_boxes;
    ToolAppOptions m_options;
    std::unique_ptr<test::TestEnvironment> m_environment;
    std::unique_ptr<CMV215DloadDlg> m_standalone;
    // Points to the window under test, either the one in the main frame or m_standalone. It is not
    // deleted through this pointer.
    CMV215DloadDlg* m_window = nullptr;
};

}  // namespace pst

// Supplies main with the application object that widgets need. The class with Q_OBJECT is declared
// in a source file and not in a header, so the generated moc code has to be included below it.
QTEST_MAIN(pst::DloadWindowTest)
#include "DloadWindow_test.moc"
