// The service parameter window: its buttons, the SPC check, import and export, and its close.
#include <sys/prctl.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidgetItem>
#include <memory>

#include "CoreCode/DiagPackets.h"
#include "logging/IniFile.h"
#include "logging/SafeFormat.h"
#include "sim/SimServer.h"
#include "ui/CHcpFileDialog.h"
#include "ui/CMainFrame.h"
#include "ui/CToolApp.h"
#include "ui/CToolTreeView.h"
#include "ui/ServParaTestSupport.h"
#include "ui/ToolRegistry.h"

namespace pst {
namespace {

using test::ServParaWindow;

// The order matters: the expected lists below are read by position, first the three buttons that
// need the terminal, then the three that work without it.
constexpr const char* kButtons[] = {"readButton",   "writeButton",  "resetButton",
                                    "importButton", "exportButton", "quitButton"};

// The enabling of the six buttons, in the order above.
QList<bool> ButtonStates(const ServParaWindow& w) {
    QList<bool> states;
    for (const char* name : kButtons) states << w.Button(name)->isEnabled();
    return states;
}

// Answers every box with OK and keeps the window's button states at the first one.
class ButtonProbe : public MessageBoxPresenter {
public:
    // Installs itself as the presenter of all boxes and remembers the one before it, which the
    // destructor puts back. It holds the window by reference, so it must be created after the
    // window and go before it.
    explicit ButtonProbe(const ServParaWindow& window)
        : m_window(window), m_previous(SetMessageBoxPresenter(this)) {}
    ~ButtonProbe() override { SetMessageBoxPresenter(m_previous); }
    int Present(const MessageBoxRequest&) override {
        // Later boxes must not overwrite the first snapshot, since that is the one taken while the
        // action runs.
        if (states.isEmpty()) states = ButtonStates(m_window);
        return kIdOk;
    }
    // Stays empty when no box was shown, so a comparison with six states then fails instead of
    // passing unnoticed.
    QList<bool> states;

private:
    const ServParaWindow& m_window;
    MessageBoxPresenter* m_previous;
};

// Looks for two asterisks in a row, the sign of a masked value, in every trace log of the home.
// Files that cannot be opened are passed over.
bool TraceHoldsASecret(const test::TestHome& home) {
    const QDir logs(home.File(QStringLiteral("log")));
    for (const QString& name : logs.entryList({QStringLiteral("Trace*.log")}, QDir::Files)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("**")) return true;
    }
    return false;
}

// Reads the file anew at each call, so it sees what the window has just written. The optional lets
// a test check for the mere presence of a key or for its exact value.
std::optional<std::string> Key(const QString& path, const char* section, const char* key) {
    return IniFile(path.toStdString()).Lookup(section, key);
}

}  // namespace

class ServParaDlgTest : public QObject {
    Q_OBJECT

private slots:
    void TerminalInItsApplicationStateEnablesEveryButton() {
        ServParaWindow w;
        QVERIFY(w.WaitReady());
        QCOMPARE(ButtonStates(w), QList<bool>({true, true, true, true, true, true}));
    }

    void TerminalThatDoesNotAnswerDisablesTheTerminalButtons() {
        sim::FaultOptions silent;
        // A rate of 1.0 drops every request, so the terminal is there but stays silent.
        silent.dropRate = 1.0;
        ServParaWindow w(silent);
        // Waits for the monitor's own verdict, so the state the window may ask for agrees with the
        // event sent next.
        QVERIFY(QTest::qWaitFor(
            [&] { return w.Control().GetTerminalState() == TerminalStateMonitor::kNoAnswer; },
            test::kReadyWaitMs));
        Notification lost =
            Notification::Decode(kNotifyStatus, TerminalStateMonitor::kNoAnswer, nullptr);
        // The event is handed over directly, so the check does not depend on when the control's
        // own notification gets delivered.
        w.Window().HandleEvent(lost);
        QCOMPARE(ButtonStates(w), QList<bool>({false, false, false, true, true, true}));
    }

    void EveryButtonIsOffWhileAnActionRuns() {
        ServParaWindow w;
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        // From here on boxes go to the probe. Its snapshot is taken inside Present, that is before
        // the click has returned.
        ButtonProbe probe(w);
        w.Click("readButton");
        // The page's box came while the read was still under way.
        QCOMPARE(probe.states, QList<bool>({false, false, false, false, false, false}));
        // Once the action has ended the buttons must come back; a path that leaves them off would
        // lock the user out of the window.
        QCOMPARE(ButtonStates(w), QList<bool>({true, true, true, true, true, true}));
    }

    // Once the SPC or the A-KEY is typed the program may hold it: it leaves no core dump.
    void ATypedSecretMakesTheProgramNonDumpable() {
        ServParaWindow w;
        QVERIFY(w.WaitReady());
        // The flag is set to 1 again for each field. Otherwise the first field's change to 0 would
        // let the second one pass without doing anything.
        for (const char* field : {"spcEdit", "akeyEdit"}) {
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
            w.Edit(field)->setText("123456");
            // The flag must be 0 as soon as the text has changed, before any button is clicked.
            // The field name goes into the failure message.
            QVERIFY2(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0, field);
        }
    }

    // An SPC that fails is told as it failed: refused before the terminal (none, too short),
    // not accepted by it, not answered, refused with an error response (in the trace), or never
    // sent because the command probe before it got no answer.
    void SpcFailureToldAsItHappened_data() {
        // In the fault column the first word picks the kind, drop or error, and the rest is the
        // text its parser gets. The column sent tells whether the SPC itself must have reached the
        // terminal.
        QTest::addColumn<QString>("spc");
        QTest::addColumn<QString>("fault");  // of the virtual terminal; empty for none
        QTest::addColumn<int>("text");
        QTest::addColumn<bool>("sent");
        const QString right = QString::fromLatin1(test::kTerminalSpc);
        QTest::newRow("empty") << ""
                               << "" << 21114 << false;
        QTest::newRow("short") << "12345"
                               << "" << 21116 << false;
        QTest::newRow("wrong") << "654321"
                               << "" << 1003 << true;
        QTest::newRow("SPC unanswered") << right << "drop 41" << 21117 << true;
        QTest::newRow("SPC refused") << right << "error 41:47" << 1005 << true;
        // The probe for the SPC's header: NV item 0, the probe's signature, the SPC's command.
        QTest::newRow("probe unanswered") << right << "drop 26/000025A70006935F" << 21126 << false;
    }
    void SpcFailureToldAsItHappened() {
        QFETCH(QString, spc);
        QFETCH(QString, fault);
        QFETCH(int, text);
        QFETCH(bool, sent);
        sim::FaultOptions faults;
        // Takes everything after the first blank: "error 41:47" gives "41:47", and an empty fault
        // gives an empty text that is not used.
        const std::string faultWords = fault.section(QLatin1Char(' '), 1).toStdString();
        if (fault.startsWith(QStringLiteral("drop")))
            faults.droppedRequests = {sim::DroppedRequestFault::Parse(faultWords)};
        else if (!fault.isEmpty())
            faults.errors = {sim::ErrorFault::Parse(faultWords)};
        // The faults are in force from the start, yet WaitReady must still succeed, so a row may
        // only name a request that getting ready does not depend on.
        ServParaWindow w(faults);
        QVERIFY(w.WaitReady());
        w.Edit("spcEdit")->setText(spc);
        w.Click("readButton");
        // The whole list is compared, so a second box after the first would fail the test too. The
        // first number is the text, the second the caption.
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(text, 20018)}));
        QCOMPARE(w.boxes.Requests()[0].style, uint32_t{kMbIconError});
        QVERIFY(w.Home().OperationLog().contains(test::TextOf(text)));
        // The SPC travels masked in the trace: it is there only when it reached the terminal.
        QCOMPARE(TraceHoldsASecret(w.Home()), sent);
        QVERIFY(!w.Home().OperationLog().contains(test::TextOf(21023)));  // no NAM read began
    }

    // What each edit of the three pages takes as the user types.
    void EditsTakeWhatTheirFieldsAccept_data() {
        // The column page is the index of the tab, typed is what goes in, and shown is what must
        // be left in the field.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("SPC digits") << 0 << "spcEdit"
                                    << "12a34567"
                                    << "123456";
        // The 1 is taken, then the 6 is refused because 16 is above 15; what was typed before
        // stays.
        QTest::newRow("AOC above 15") << 0 << "aocEdit"
                                      << "16"
                                      << "1";
        // 204 is still in range, and only the last digit would make it 2048, one above the limit.
        QTest::newRow("channel above 2047") << 0 << "priChAEdit"
                                            << "2048"
                                            << "204";
        QTest::newRow("MCC of 3") << 0 << "imsiMccEdit"
                                  << "4601"
                                  << "460";
        QTest::newRow("MNC digits") << 0 << "imsiMncEdit"
                                    << "a1b"
                                    << "1";
        QTest::newRow("MSIN of 10") << 0 << "imsiMsinEdit"
                                    << "12345678901"
                                    << "1234567890";
        QTest::newRow("MDN of 15") << 0 << "mdnEdit"
                                   << "1234567890123456"
                                   << "123456789012345";
        QTest::newRow("MDN dial characters") << 0 << "mdnEdit"
                                             << "*12#x"
                                             << "*12#";
        QTest::newRow("NAM name of 12") << 0 << "namNameEdit"
                                        << "ABCDEFGHIJKLM"
                                        << "ABCDEFGHIJKL";
        // The very first key is already out of range, so the field stays empty.
        QTest::newRow("retry count 0..2") << 1 << "retryNumEdit"
                                          << "3"
                                          << "";
        QTest::newRow("RRA time 0..63") << 1 << "rraTimeEdit"
                                        << "64"
                                        << "6";
        // The first eight characters are kept in the case they were typed; the 2 is one too many,
        // and the g is no hex digit either.
        QTest::newRow("SPI of 8 hex digits") << 1 << "haSpiEdit"
                                             << "0aBcDeF12g"
                                             << "0aBcDeF1";
        // One character more than the field holds, built by length so that the limit can be read
        // from the row.
        QTest::newRow("shared secret of 16")
            << 1 << "haSsEdit" << QString(17, 's') << QString(16, 's');
        QTest::newRow("NAI of 72") << 1 << "naiEdit" << QString(73, 'n') << QString(72, 'n');
        QTest::newRow("user of 127")
            << 2 << "pppUserEdit" << QString(128, 'u') << QString(127, 'u');
        QTest::newRow("DS code of 5") << 2 << "dsCodeEdit"
                                      << "*12#34"
                                      << "*12#3";
        // A refused letter does not end the input: the 2 after it is still taken.
        QTest::newRow("DS code characters") << 2 << "dsCodeEdit"
                                            << "1a2"
                                            << "12";
    }
    void EditsTakeWhatTheirFieldsAccept() {
        QFETCH(int, page);
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        ServParaWindow w;
        w.SelectPage(page);
        // Names such as aocEdit belong to a NAM page, so the search on page 0 is narrowed to the
        // first of them. The spcEdit lies outside the NAM pages and is looked up without a scope,
        // like the edits of the other tabs.
        const QObject* scope =
            page == 0 && edit != QStringLiteral("spcEdit") ? w.NamPage(0) : nullptr;
        // The byte array lives until the end of this statement, so the name is valid for the call
        // but must not be kept.
        QLineEdit* field = w.Edit(edit.toLatin1().constData(), scope);
        w.Type(field, typed);
        QCOMPARE(field->text(), shown);
    }

    void SciChangesByItsArrowsWithinItsRange() {
        ServParaWindow w;
        auto* sci = w.Find<QSpinBox>("sciSpin");
        QCOMPARE(sci->minimum(), 0);
        QCOMPARE(sci->maximum(), 7);
        // The digits cannot be typed over, which leaves stepping as the user's way to change the
        // value.
        QVERIFY(sci->findChild<QLineEdit*>()->isReadOnly());
        sci->setValue(7);
        // At the top the value stays 7 and does not wrap round to 0.
        sci->stepUp();
        QCOMPARE(sci->value(), 7);
    }

    void ExportThenImportRestoresThePage() {
        ServParaWindow w;
        const QString folder = w.Home().Folder(QStringLiteral("files"));
        QLineEdit* aoc = w.Edit("aocEdit", w.NamPage(0));
        w.Type(aoc, QStringLiteral("9"));
        // The answer has no extension; the file is then looked for as params.hcp, which proves
        // that the export completes the name.
        w.dialogs.QueueAnswer(folder.toStdString() + "/params");
        w.Click("exportButton");
        const QString file = folder + QStringLiteral("/params.hcp");
        QCOMPARE(Key(file, "NAM_0", "AOC"), std::optional<std::string>("9"));
        QCOMPARE(w.dialogs.Requests().back().kind, FileDialogRequest::Kind::kHcpExport);
        QCOMPARE(w.dialogs.Requests().back().filter, QStringLiteral("hcp Files(*.hcp)"));

        // The field must differ from the file before the import. Left at 9, it would show 9
        // afterwards even if the import did nothing.
        w.Type(aoc, QStringLiteral("3"));
        w.dialogs.QueueAnswer(file.toStdString());
        w.Click("importButton");
        QCOMPARE(aoc->text(), QStringLiteral("9"));
        // The two filters differ in one letter, Files for the export and files for the import, and
        // are compared exactly.
        QCOMPARE(w.dialogs.Requests().back().filter, QStringLiteral("hcp files(*.hcp)"));
        // The recorder collects over the whole test, so both success boxes are listed here, the
        // export's first.
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21054, 21000),
                                         ServParaWindow::Box(21055, 21000)}));
        const QStringList log = w.Home().OperationLog();
        QVERIFY(log.indexOf(test::TextOf(21021)) < log.indexOf(test::TextOf(21054)));
        QVERIFY(log.contains(test::TextOf(21055)));
    }

    // One window, one line for its opening and one for a missing parameter file, whatever
    // the number of NAM pages.
    void OpeningIsLoggedOnce() {
        ServParaWindow w;
        const TextTable& texts = TextTable::Instance();
        const QStringList log = w.Home().OperationLog();
        // The expected line is built from the table's pattern with the window's title text put in,
        // so a change of wording in the resource files does not break the test.
        const QString opened =
            QString::fromStdString(SafeFormat(texts.Text(10004), {texts.Text(21000)}));
        const QString missing =
            QString::fromStdString(SafeFormat(texts.Text(21093), {w.ParamPath().toStdString()}));
        // Counts the log entries equal to the whole text, not those that merely contain it.
        QCOMPARE(log.count(opened), 1);
        QCOMPARE(log.count(missing), 1);
        // Both texts are known to be in the log by now, so the two indexes are real positions and
        // the comparison tells the order.
        QVERIFY(log.indexOf(opened) < log.indexOf(missing));
    }

    void ExportFromTheMipTabWritesOnlyMipKeys() {
        ServParaWindow w;
        // The export follows the tab that is selected at the click, so the page must be chosen
        // first.
        w.SelectPage(1);
        const std::string file =
            w.Home().Folder(QStringLiteral("files")).toStdString() + "/mip.hcp";
        w.dialogs.QueueAnswer(file);
        w.Click("exportButton");
        // Read as plain text and not by key, because the absence of a section or key must hold for
        // the whole file.
        const QString text =
            QString::fromUtf8(ServParaWindow::ReadFile(QString::fromStdString(file)));
        QVERIFY(text.contains(QStringLiteral("MIP_MODE=")));
        // These three belong to the other tabs: the NAM section and CURR_NAM to the first, SCI to
        // the last.
        QVERIFY(!text.contains(QStringLiteral("[NAM_0]")));
        QVERIFY(!text.contains(QStringLiteral("CURR_NAM")));
        QVERIFY(!text.contains(QStringLiteral("SCI=")));
    }

    void ImportRefusalsNameTheirCause_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("text");
        QTest::addColumn<QString>("refused");  // the keys the text names
        QTest::addColumn<QString>("aoc");      // empty: unchanged
        // The length is given because the content holds a zero byte, at which a plain C string
        // would end. The literal is split after \x7f because the E that follows is a hex digit and
        // would be read as part of the escape.
        QTest::newRow("binary junk") << QByteArray(
                                            "\x7f"
                                            "ELF\x00\x01\xff\xfe",
                                            8)
                                     << 21094 << QString() << QString();
        // A well-formed file, but without a key for the NAM tab that is open, is refused with the
        // same text as junk.
        QTest::newRow("another page's file")
            << QByteArray("[SERVICE_PARA]\nMIP_MODE=1\nSCI=3\n") << 21094 << QString() << QString();
        // The good key is still taken: AOC becomes 7 while the other two are refused, the MCC
        // having two digits instead of three. The refused keys are named in alphabetical order,
        // not in that of the file.
        QTest::newRow("some keys refused")
            << QByteArray("[NAM_0]\nAOC=7\nPREF_MODE=5\nIMSI_MCC=46\n") << 21095
            << QStringLiteral("NAM_0/IMSI_MCC, NAM_0/PREF_MODE") << QStringLiteral("7");
    }
    void ImportRefusalsNameTheirCause() {
        QFETCH(QByteArray, content);
        QFETCH(int, text);
        QFETCH(QString, refused);
        QFETCH(QString, aoc);
        ServParaWindow w;
        const QString file = w.Home().File(QStringLiteral("params.hcp"));
        ServParaWindow::WriteFile(file, content);
        QLineEdit* aocEdit = w.Edit("aocEdit", w.NamPage(0));
        // The value before the import is remembered, so the unchanged rows need no knowledge of
        // the field's default.
        const QString before = aocEdit->text();
        w.dialogs.QueueAnswer(file.toStdString());
        w.Click("importButton");
        // A file refused as a whole gets the caption 20018. One taken in part gets the window's
        // own caption, 21000, with the refused keys in place of %s.
        const QString shown = refused.isEmpty()
                                  ? ServParaWindow::Box(text, 20018)
                                  : test::TextOf(text).replace(QStringLiteral("%s"), refused) +
                                        QLatin1Char('|') + test::TextOf(21000);
        QCOMPARE(w.Shown(), QStringList({shown}));
        QCOMPARE(aocEdit->text(), aoc.isEmpty() ? before : aoc);
    }

    void ImportOfAnotherExtensionIsRefused() {
        ServParaWindow w;
        const QString file = w.Home().File(QStringLiteral("params.txt"));
        // The content would be valid for this page, so the extension alone must cause the refusal.
        ServParaWindow::WriteFile(file, "[NAM_0]\nAOC=5\n");
        QLineEdit* aoc = w.Edit("aocEdit", w.NamPage(0));
        const QString before = aoc->text();
        w.dialogs.QueueAnswer(file.toStdString());
        w.Click("importButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21090, 20018)}));
        QCOMPARE(aoc->text(), before);
    }

    void CancelledDialogsDoNothing() {
        ServParaWindow w;
        // With no answer queued the dialog counts as cancelled.
        w.Click("importButton");
        w.Click("exportButton");
        // Two requests prove that both dialogs were really opened, so the missing boxes are not
        // due to clicks that did nothing.
        QCOMPARE(w.dialogs.Requests().size(), size_t{2});
        QVERIFY(w.boxes.Requests().empty());
    }

    void ExportDialogAsksBeforeReplacingTheCompletedName_data() {
        // typed is the name without its extension, answer the reply to the replace question, asked
        // whether that question must come, and accepted whether the dialog may close with the
        // name.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no keeps the dialog open") << "params" << int(kIdNo) << true << false;
        QTest::newRow("yes goes on") << "params" << int(kIdYes) << true << true;
        // No file of that name exists, so the queued No is never asked for and the dialog accepts.
        QTest::newRow("a new name") << "other" << int(kIdNo) << false << true;
    }
    void ExportDialogAsksBeforeReplacingTheCompletedName() {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, accepted);
        test::TestHome home;
        test::TestEnvironment environment(home);
        const QString folder = home.Folder(QStringLiteral("files"));
        // The existing file bears the completed name. The typed "params" matches it only after
        // .hcp is added, so a check of the raw name would miss it.
        ServParaWindow::WriteFile(folder + QStringLiteral("/params.hcp"), "[SERVICE_PARA]\n");
        MessageBoxRecorder boxes;
        // Queued before accept, because the question is shown from within that call.
        boxes.QueueAnswer(answer);
        CHcpFileDialog dialog(nullptr, QStringLiteral("hcp Files(*.hcp)"));
        dialog.setDirectory(folder);
        dialog.selectFile(typed);
        // Called directly, without running the dialog, as if the user had pressed its save button.
        dialog.accept();
        QCOMPARE(boxes.Requests().size(), size_t{asked ? 1u : 0u});
        if (asked) {
            const std::string path = (folder + QStringLiteral("/params.hcp")).toStdString();
            // The question must name the full path with the extension, not the name as typed.
            QCOMPARE(boxes.Requests()[0].text,
                     test::TextOf(21089)
                         .replace(QStringLiteral("%s"), QString::fromStdString(path))
                         .toStdString());
            QCOMPARE(boxes.Requests()[0].caption, test::TextOf(21088).toStdString());
            QCOMPARE(boxes.Requests()[0].style, uint32_t{kMbYesNo | kMbIconWarning});
        }
        // A dialog that was never accepted has the result Rejected, so a No that keeps it open
        // compares as false here.
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    }

    // Import and Export open in the folder last chosen for parameter files; the PRL's dialogs
    // keep their own.
    void FileDialogsRememberTheirFolderPerPurpose() {
        ServParaWindow w;
        const QString folder = w.Home().Folder(QStringLiteral("params"));
        const std::string exported = (folder + QStringLiteral("/saved.hcp")).toStdString();
        w.dialogs.QueueAnswer(exported);
        w.Click("exportButton");
        w.Click("importButton");  // cancelled
        w.SelectPage(2);
        w.Find<QCheckBox>("usePrlFileCheck")->setChecked(true);
        w.Click("prlBrowseButton");  // cancelled
        const auto& asked = w.dialogs.Requests();
        // In the order of the clicks: the export, the import and the PRL file.
        QCOMPARE(asked.size(), size_t{3});
        QCOMPARE(asked[1].purpose, QStringLiteral("hcp"));
        // The folder comes from the answered export, and the import starts there.
        QCOMPARE(asked[1].startFolder, folder);
        QCOMPARE(asked[2].purpose, QStringLiteral("prl"));
        QVERIFY(asked[2].startFolder != folder);
    }

    // Reset asks first and logs the answer; after a Yes it shows nothing more: the status poll
    // tells of the restart.
    void ResetAsksFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int{kIdYes};
        QTest::newRow("no") << int{kIdNo};
    }
    void ResetAsksFirst() {
        QFETCH(int, answer);
        // The restart lasts 600000 ms, ten minutes, so a terminal that was reset stays silent for
        // the rest of the test and cannot answer the query at its end.
        ServParaWindow w({}, {}, {}, [](sim::SimOptions& o) { o.restartMs = 600000; });
        QVERIFY(w.WaitReady());
        w.boxes.QueueAnswer(answer);
        w.Click("resetButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21121, 21000)}));
        // The log holds the question together with the reply, so No leaves a line as well.
        QVERIFY(w.Home().OperationLog().contains(test::TextOf(21121) +
                                                 (answer == kIdYes ? " Yes" : " No")));
        // True for both answers: after a Yes the buttons are not held back until the terminal
        // returns.
        QCOMPARE(ButtonStates(w), QList<bool>({true, true, true, true, true, true}));
        // Only a terminal that was reset falls silent.
        uint8_t status[diag::kStatusBodySize] = {};
        // The query below goes straight to the control, past the window, so the lock is taken here
        // and held until the test ends.
        const MainControlLock lock(w.Control());
        // After No the terminal must answer, which proves that no reset was sent; after Yes it
        // must not.
        QCOMPARE(w.Control().DIAG_QueryStatus(status), answer != kIdYes);
    }

    // A working parameter file that cannot be written is not lost unseen: No keeps the window.
    void UnsavedPagesAskBeforeTheWindowCloses() {
        ServParaWindow w;
        // A folder in the place of the file makes the write fail for every user, even for root,
        // whom missing write permission would not stop.
        QVERIFY(QDir().mkpath(w.ParamPath()));  // a folder where the file should be
        w.boxes.QueueAnswer(kIdNo);
        QVERIFY(!w.Window().CanClose());
        // One question for the window as a whole, although it has three pages to store.
        QCOMPARE(w.boxes.Requests().size(), size_t{1});
        QVERIFY(QString::fromStdString(w.boxes.Requests()[0].text).contains(w.ParamPath()));
        QCOMPARE(w.boxes.Requests()[0].style, uint32_t{kMbYesNo | kMbIconWarning});
        // The refused close has left the window open and the pages unsaved, so the second attempt
        // asks again and needs its own answer.
        w.boxes.QueueAnswer(kIdYes);
        QVERIFY(w.Window().CanClose());
    }

    // The tool in the program: Quit closes it, and the close stores all three pages.
    void QuitClosesTheToolAndRewritesTheParameterFile() {
        test::TestHome home;
        sim::SimServer terminal({});
        // The same path goes to the terminal as the link to create and to the program as the port
        // to open, so the two meet there.
        const std::string link = home.Folder(QStringLiteral("line")).toStdString() + "/terminal";
        terminal.Start(link);
        ToolAppOptions options;
        options.home = home.PathText();
        options.runtimeFolder = home.Folder(QStringLiteral("run"));
        options.portOverride = link;
        auto app = std::make_unique<CToolApp>();
        // The shorter times must be set before InitInstance brings the program up with this
        // control.
        app->Control().SetTiming(test::FastTiming());
        QVERIFY(app->InitInstance(options));
        CToolTreeView* tree = app->MainFrame()->TreeView();
        // Selecting the entry is what opens the tool; the second child of the root has the index 1
        // in the registry.
        tree->setCurrentItem(tree->Root()->child(1));
        ToolRegistry* registry = ToolRegistry::Existing();
        QCOMPARE(registry->CurrentIndex(), 1);
        QWidget* window = registry->Current()->GetWindow();
        QVERIFY(qobject_cast<CServParaDlg*>(window));
        const QString paramFile = home.File(QStringLiteral("ServPara.dat"));
        // The file must not exist yet, otherwise the keys found later could stem from the opening
        // and not from the close.
        QVERIFY(!QFile::exists(paramFile));

        auto* aoc = window->findChild<QWidget*>(QStringLiteral("namPage1"))
                        ->findChild<QLineEdit*>(QStringLiteral("aocEdit"));
        aoc->setText(QStringLiteral("12"));
        window->findChild<QPushButton*>(QStringLiteral("quitButton"))->click();
        // The tool need not be gone when click returns, so this runs the event loop until the
        // index is -1, which means that no tool is open.
        QTRY_COMPARE_WITH_TIMEOUT(registry->CurrentIndex(), -1, 5000);
        QCOMPARE(Key(paramFile, "NAM_0", "AOC"), std::optional<std::string>("12"));
        // One key from each of the NAM, MIP and last tabs: only AOC was changed, yet the pages
        // that were never shown must be stored as well.
        QVERIFY(Key(paramFile, "SERVICE_PARA", "CURR_NAM"));
        QVERIFY(Key(paramFile, "SERVICE_PARA", "MIP_MODE"));
        QVERIFY(Key(paramFile, "SERVICE_PARA", "SCI"));

        // Opened again, the tool shows what was stored.
        tree->setCurrentItem(tree->Root()->child(1));
        // The window is fetched anew from the registry, because the pointer from before the Quit
        // belongs to the closed tool and must not be used again.
        QCOMPARE(registry->Current()
                     ->GetWindow()
                     ->findChild<QWidget*>(QStringLiteral("namPage1"))
                     ->findChild<QLineEdit*>(QStringLiteral("aocEdit"))
                     ->text(),
                 QStringLiteral("12"));
        // The program goes first, so that the terminal is still there while it shuts down.
        app.reset();
        terminal.Stop();
    }
};

}  // namespace pst

// The windows in these tests need an application object, which QTEST_MAIN creates before the first
// test runs.
QTEST_MAIN(pst::ServParaDlgTest)
#include "ServParaDlg_test.moc"
