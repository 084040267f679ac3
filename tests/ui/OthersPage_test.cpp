// The "Others" tab against the virtual terminal: its settings, the A-KEY, the PRL, the MRU
// table and the emergency numbers.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "CoreCode/ErrorText.h"
#include "servpara/PrlFile.h"
#include "ui/CEmergencyCodeList.h"
#include "ui/ServParaTestSupport.h"

namespace pst {
namespace {

using test::ServParaWindow;

constexpr uint16_t kSciItem = 5;
constexpr uint16_t kVoicePrivacyItem = 179;
constexpr uint16_t kAKeyItem = 25;
constexpr uint16_t kMruItem = 945;
// The two strings are the same 64-bit value, 12345678901234567890 = 0xab54a98ceb1f0ad2, so a test
// can enter one and expect the other. Change them together; AKeyWrite also takes its expected
// bytes 0xD2 and 0xAB from the ends of the hex form.
constexpr const char* kAKeyDecimal = "12345678901234567890";
constexpr const char* kAKeyHex = "ab54a98ceb1f0ad2";

// A service parameter window already turned to the "Others" tab. The base class supplies the
// simulated terminal, the widget lookup by object name and the recorded boxes; the helpers here
// add the SPC and the PRL files.
class OthersWindow : public ServParaWindow {
public:
    explicit OthersWindow(sim::FaultOptions faults = {}, const QByteArray& paramFile = {})
        : ServParaWindow(std::move(faults), {}, paramFile) {
        // Done in the constructor, so that tests which do not call Ready(), such as
        // AKeyChangesItsForm, can use the page's controls as well.
        SelectPage(2);
    }

    // To be called, inside QVERIFY, before a test talks to the terminal. The SPC goes in after the
    // wait has succeeded; on false it has not been entered and the test must stop.
    bool Ready() {
        if (!WaitReady()) return false;
        SetSpc(test::kTerminalSpc);
        return true;
    }
    // A PRL file of `size` bytes; its CRC is right unless asked otherwise.
    QString PrlFile(size_t size, bool rightCrc = true) const {
        // Two bytes are kept back for the CRC, so 300 gives 298 bytes of 0x5A and a file of 300.
        // `size` must be at least 2: the subtraction is unsigned and would wrap to a huge length
        // below that.
        std::vector<uint8_t> bytes(size - 2, 0x5A);
        // The wrong CRC differs from the right one in its lowest bit, so that nothing but the
        // check of the CRC can tell the two files apart.
        const uint16_t crc = Crc16Genibus(bytes) ^ (rightCrc ? 0 : 1);
        // High byte first: a CRC of 0x1234 ends the file with 12 34.
        bytes.push_back(static_cast<uint8_t>(crc >> 8));
        bytes.push_back(static_cast<uint8_t>(crc));
        // The name is fixed, so a second call in the same test replaces the first file.
        QString path = Home().File(QStringLiteral("in.prl"));
        WriteFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size())));
        return path;
    }
    // "Use Prl File" checked and the file chosen with "...".
    void UsePrl(const QString& path) {
        // The box comes first because the browse button is disabled while it is unchecked. The
        // answer is queued before the click, since the file dialog opened by the click takes it
        // from the queue.
        Find<QCheckBox>("usePrlFileCheck")->setChecked(true);
        dialogs.QueueAnswer(path.toStdString());
        Click("prlBrowseButton");
    }
};

}  // namespace

// Each test builds its own OthersWindow, so stored items, boxes and log lines do not carry over.
// The tests work the widgets as a user would, then compare three things: the boxes, which Shown()
// lists as text and caption joined by '|', the items the simulated terminal now holds, and the
// files in the home folder.
class OthersPageTest : public QObject {
    Q_OBJECT

private slots:
    // Starts from the terminal's own values, changes four fields, and checks them first in the
    // terminal's items and then in the page after another read.
    void ReadEditWriteAndReadBack() {
        OthersWindow w;
        QVERIFY(w.Ready());
        w.Click("readButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21050, 20019)}));
        QCOMPARE(w.Find<QSpinBox>("sciSpin")->value(), 2);
        QCOMPARE(w.Edit("dsCodeEdit")->text(), QStringLiteral("#777"));
        QVERIFY(w.Find<QCheckBox>("hybridPrefCheck")->isChecked());
        QCOMPARE(w.Find<QComboBox>("cdmaRxCombo")->currentText(), QStringLiteral("On"));

        w.Find<QComboBox>("voicePrivCombo")->setCurrentIndex(1);  // "Enhance"
        // One step up from the 2 read above, hence the 3 expected in the item.
        w.Find<QSpinBox>("sciSpin")->stepUp();
        // Nine characters, which is the length byte 9 expected at the start of item 1194.
        w.Type(w.Edit("evdoUserEdit"), QStringLiteral("evdo-user"));
        w.Type(w.Edit("dsCodeEdit"), QStringLiteral("*12#"));
        w.Click("writeButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(21053, 20019));
        QCOMPARE(w.Terminal().Item(kVoicePrivacyItem)[0], uint8_t{1});
        QCOMPARE(w.Terminal().Item(kSciItem)[0], uint8_t{3});
        // The user name goes after its length.
        QCOMPARE(w.Terminal().Item(1194)[0], uint8_t{9});
        QCOMPARE(w.Terminal().Item(1194)[1], uint8_t{'e'});

        // Moves the box off the written value, so that "Enhance" can come back from nowhere but
        // the terminal.
        w.Find<QComboBox>("voicePrivCombo")->setCurrentIndex(0);
        w.Click("readButton");
        QCOMPARE(w.Find<QComboBox>("voicePrivCombo")->currentText(), QStringLiteral("Enhance"));
        QCOMPARE(w.Edit("dsCodeEdit")->text(), QStringLiteral("*12#"));
        QCOMPARE(w.Edit("evdoUserEdit")->text(), QStringLiteral("evdo-user"));
    }

    // Switching the form converts the value and changes the field's limit. 64 bits need up to 20
    // decimal digits (the largest value is 18446744073709551615) but 16 hex digits.
    void AKeyChangesItsForm() {
        OthersWindow w;
        QLineEdit* akey = w.Edit("akeyEdit");
        QCOMPARE(akey->maxLength(), 20);
        w.Type(akey, QString::fromLatin1(kAKeyDecimal));
        w.Find<QRadioButton>("hexRadio")->click();
        QCOMPARE(akey->text(), QString::fromLatin1(kAKeyHex));
        QCOMPARE(akey->maxLength(), 16);
        w.Type(akey, QStringLiteral("ff"));
        QCOMPARE(akey->text(), QStringLiteral("ff"));
        w.Find<QRadioButton>("decRadio")->click();
        // The converted value is padded to the full length of its form: 0xff is 255, shown as 17
        // zeros and then 255.
        QCOMPARE(akey->text(), QStringLiteral("00000000000000000255"));
        // There and back again must give the same digits, so the conversion may not lose any of
        // the 64 bits.
        w.Type(akey, QString::fromLatin1(kAKeyDecimal));
        w.Find<QRadioButton>("hexRadio")->click();
        w.Find<QRadioButton>("decRadio")->click();
        QCOMPARE(akey->text(), QString::fromLatin1(kAKeyDecimal));
        w.Type(akey, QStringLiteral("12ab"));
        QCOMPARE(akey->text(), QStringLiteral("12"));  // no letters in DEC
    }

    // The limit and the permitted characters must follow the stored form at load time too, without
    // a click on a radio button. Typed leading zeros stay as they are.
    void AKeyFormFromTheParameterFileSetsTheField() {
        OthersWindow w({}, "[SERVICE_PARA]\nAKEY_FORMAT=1\n");
        QVERIFY(w.Find<QRadioButton>("hexRadio")->isChecked());
        QLineEdit* akey = w.Edit("akeyEdit");
        QCOMPARE(akey->maxLength(), 16);
        w.Type(akey, QStringLiteral("00ff"));
        QCOMPARE(akey->text(), QStringLiteral("00ff"));
    }

    void AKeyWrite() {
        OthersWindow w;
        QVERIFY(w.Ready());
        w.Type(w.Edit("akeyEdit"), QString::fromLatin1(kAKeyDecimal));
        w.Click("akeyWriteButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21051, 21000)}));
        const std::vector<uint8_t> akey = w.Terminal().Item(kAKeyItem, 0);
        // The key is stored with its lowest byte first: 0xab54a98ceb1f0ad2 starts with D2 at index
        // 0 and ends with AB at index 7.
        QCOMPARE(akey[0], uint8_t{0xD2});
        QCOMPARE(akey[7], uint8_t{0xAB});
        const QStringList log = w.Home().OperationLog();
        QVERIFY(log.contains(test::TextOf(21037)));
        QVERIFY(log.contains(test::TextOf(21051)));
        // The log tells that the key was written and how it went, but must not hold the key
        // itself. The lines are joined so that one search covers the whole log.
        QVERIFY(!log.join(' ').contains(QString::fromLatin1(kAKeyDecimal)));
    }

    void AKeyOfTheWrongLengthIsNotSent() {
        OthersWindow w;
        QVERIFY(w.Ready());
        const std::vector<uint8_t> before = w.Terminal().Item(kAKeyItem, 0);
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // check of the focus below needs this wait.
        w.Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.Window()));
        // The focus starts away from the field; after the refusal it is expected in the A-KEY
        // edit, where the user has to correct the four digits to twenty.
        w.Button("akeyWriteButton")->setFocus();
        w.Type(w.Edit("akeyEdit"), QStringLiteral("1234"));
        w.Click("akeyWriteButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21100, 20018)}));
        QCOMPARE(QApplication::focusWidget(), w.Edit("akeyEdit"));
        QCOMPARE(w.Terminal().Item(kAKeyItem, 0), before);
    }

    // The simulated terminal answers this one item with a read-only status, so the page gets
    // through its own checks and the refusal comes from the terminal.
    void AKeyRefusedByTheTerminal() {
        sim::FaultOptions faults;
        faults.nvStatus.push_back({kAKeyItem, sim::kNvReadOnly, 0});
        OthersWindow w(faults);
        QVERIFY(w.Ready());
        w.Type(w.Edit("akeyEdit"), QString::fromLatin1(kAKeyDecimal));
        w.Click("akeyWriteButton");
        // The command line's words for the refusal, after the action's own.
        const QString refused =
            test::TextOf(311).replace(QStringLiteral("%u"), QStringLiteral("4")) +
            QLatin1Char(' ') + QString::fromStdString(ResultText(4));
        // The message is built in two steps: 4 replaces the %u of text 311, the words for result 4
        // follow after a space, and the whole replaces the %s of text 21057. The log must hold the
        // same sentence as the box.
        const QString shown = test::TextOf(21057).replace(QStringLiteral("%s"), refused);
        QCOMPARE(w.Shown(), QStringList({shown + QLatin1Char('|') + test::TextOf(20018)}));
        QVERIFY(w.Home().OperationLog().contains(shown));
    }

    void PrlWrittenAndReadBack() {
        OthersWindow w;
        QVERIFY(w.Ready());
        const QString in = w.PrlFile(300);
        w.UsePrl(in);
        QCOMPARE(w.Edit("prlPathEdit")->text(), in);
        QCOMPARE(w.dialogs.Requests().back().filter, QStringLiteral("All Files(*.*)"));
        w.Click("prlWriteButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21052, 21000)}));
        // The terminal holds the whole file: 298 bytes of content and the two CRC bytes.
        QCOMPARE(w.Terminal().Prl().data.size(), size_t{300});

        const QString out = w.Home().File(QStringLiteral("out.prl"));
        w.dialogs.QueueAnswer(out.toStdString());
        w.Click("prlReadButton");
        QCOMPARE(w.dialogs.Requests().back().kind, FileDialogRequest::Kind::kSave);
        QCOMPARE(w.dialogs.Requests().back().filter, QStringLiteral("PRL File(*.prl)"));
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(25020, 20019));
        // Compared byte for byte, so the CRC must come back unchanged too.
        QCOMPARE(ServParaWindow::ReadFile(out), ServParaWindow::ReadFile(in));
        // Cancelling the save shows nothing.
        w.Click("prlReadButton");
        // The two are the write's box and the read's box; the cancelled save must not add a third.
        QCOMPARE(w.boxes.Requests().size(), size_t{2});
    }

    // Size 0 stands for a file that does not exist. The two size rows carry a right CRC, so the
    // size alone is the reason for their refusal; the CRC row has the 300 bytes that
    // PrlWrittenAndReadBack sends with success.
    void PrlFileRefusedBeforeSending_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("rightCrc");
        QTest::addColumn<int>("text");
        QTest::newRow("wrong CRC") << 300 << false << 25003;
        QTest::newRow("too large") << 4097 << true << 25003;
        QTest::newRow("too small") << 2 << true << 25003;
        QTest::newRow("missing") << 0 << true << 20017;
    }
    void PrlFileRefusedBeforeSending() {
        QFETCH(int, size);
        QFETCH(bool, rightCrc);
        QFETCH(int, text);
        OthersWindow w;
        QVERIFY(w.Ready());
        // Size 0 must not reach PrlFile(), where size - 2 would wrap.
        const QString path = size > 0 ? w.PrlFile(static_cast<size_t>(size), rightCrc)
                                      : w.Home().File(QStringLiteral("none.prl"));
        w.UsePrl(path);
        w.Click("prlWriteButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(text, 20018)}));
        QVERIFY(w.Terminal().Prl().data.empty());
        // A refusal leaves the button usable, so the user can pick another file and try again.
        QVERIFY(w.Button("prlWriteButton")->isEnabled());
    }

    // The PRL file is checked when its turn comes, after the table's items, so an unusable file
    // does not hold back the items before it.
    void TableWriteWithABadPrlWritesTheItemsFirst() {
        OthersWindow w;
        QVERIFY(w.Ready());
        w.UsePrl(w.PrlFile(300, false));
        w.Find<QSpinBox>("sciSpin")->setValue(6);
        w.Click("writeButton");
        // The items are in, the PRL is not: the page is partly written.
        QCOMPARE(w.Shown().size(), 1);
        // Just the start of the message is compared: the reason, then the place. The PRL counts as
        // the last of the seven steps, hence "item 7 of 7".
        QVERIFY2(w.Shown()[0].startsWith(test::TextOf(25003) + " The write stopped at item 7 of 7"),
                 qPrintable(w.Shown()[0]));
        QCOMPARE(w.Terminal().Item(kSciItem)[0], uint8_t{6});
        QVERIFY(w.Terminal().Prl().data.empty());
    }

    void PrlControlsFollowUsePrlFile() {
        OthersWindow w;
        QVERIFY(w.Ready());
        auto* use = w.Find<QCheckBox>("usePrlFileCheck");
        const char* controls[] = {"prlBrowseButton", "prlWriteButton", "prlReadButton"};
        use->setChecked(true);
        for (const char* name : controls) QVERIFY2(w.Button(name)->isEnabled(), name);
        use->setChecked(false);
        for (const char* name : controls) QVERIFY2(!w.Button(name)->isEnabled(), name);
        // These two work without a PRL file, so unchecking the box must leave them enabled.
        QVERIFY(w.Button("clearMruButton")->isEnabled());
        QVERIFY(w.Button("akeyWriteButton")->isEnabled());
    }

    // With a drop rate of 1.0 the terminal does not answer, so Ready() is not called here.
    // Browsing picks a local file and stays possible; the four other buttons need a terminal.
    void TerminalActionsNeedTheTerminal() {
        sim::FaultOptions silent;
        silent.dropRate = 1.0;
        OthersWindow w(silent);
        w.Find<QCheckBox>("usePrlFileCheck")->setChecked(true);
        QVERIFY(w.Button("prlBrowseButton")->isEnabled());
        for (const char* name :
             {"prlWriteButton", "prlReadButton", "clearMruButton", "akeyWriteButton"})
            QVERIFY2(!w.Button(name)->isEnabled(), name);
    }

    // Clear MRU asks first; No sends nothing. The question and the answer are logged.
    void ClearMru() {
        OthersWindow w;
        QVERIFY(w.Ready());
        // Kept to show that after No the table in the terminal is the same as before.
        const std::vector<uint8_t> before = w.Terminal().Item(kMruItem);
        w.boxes.QueueAnswer(kIdNo);
        w.Click("clearMruButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(25002, 21000)}));
        QCOMPARE(w.boxes.Requests().back().style, uint32_t{kMbYesNo | kMbIconQuestion});
        QCOMPARE(w.Terminal().Item(kMruItem), before);
        QVERIFY(w.Home().OperationLog().contains(test::TextOf(25002) + " No"));
        w.boxes.QueueAnswer(kIdYes);
        w.Click("clearMruButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(25001, 20019));
        QVERIFY(w.Home().OperationLog().contains(test::TextOf(25002) + " Yes"));
        w.SetSpc("");
        w.boxes.QueueAnswer(kIdYes);
        w.Click("clearMruButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(21114, 20018));
    }

    // Unlike a refused A-KEY, which is told in a box, this refusal is passed on as a result code
    // and opens no box of its own.
    void ClearMruRefusedGoesToTheResultDisplay() {
        sim::FaultOptions faults;
        faults.nvStatus.push_back({kMruItem, sim::kNvReadOnly, 0});
        OthersWindow w(faults);
        QVERIFY(w.Ready());
        w.boxes.QueueAnswer(kIdYes);
        w.Click("clearMruButton");
        QCOMPARE(w.boxes.Requests().size(), size_t{1});  // the question alone
        QCOMPARE(w.results, std::vector<int>({kResultNvReadOnly}));
    }

    // The stored list has a '|' before, between and after its codes: "|12#|110|" fills rows 0 and
    // 1 of ten and leaves the rest empty.
    void EmergencyNumbers() {
        OthersWindow w({}, "[SERVICE_PARA]\nEMERGENCY_CODES=|12#|110|\nUSE_EMERGENCY_CODE=1\n");
        auto* list = w.Find<CEmergencyCodeList>("emergencyList");
        QCOMPARE(list->rowCount(), 10);
        QCOMPARE(list->CellText(0, 0), QStringLiteral("12#"));
        QCOMPARE(list->CellText(1, 0), QStringLiteral("110"));
        list->BeginEdit(2, 0);
        QTest::keyClicks(list->EditBox(), QStringLiteral("*99#1234"));
        QCOMPARE(list->EditBox()->text(), QStringLiteral("*99#12"));  // six at most
        list->EndEdit(false);
        QCOMPARE(list->CellText(2, 0), QStringLiteral("*99#12"));
        list->BeginEdit(3, 0);
        // setText() goes past the filter for typed keys, so the letter reaches EndEdit(), which
        // must refuse the text and leave the cell empty.
        list->EditBox()->setText(QStringLiteral("12a"));
        list->EndEdit(false);
        QCOMPARE(list->CellText(3, 0), QString());

        const QString file = w.Home().File(QStringLiteral("others.hcp"));
        w.dialogs.QueueAnswer(file.toStdString());
        w.Click("exportButton");
        // The codes are exported in row order. Row 2 appears cut to six characters, and the
        // refused "12a" of row 3 is absent.
        QVERIFY(ServParaWindow::ReadFile(file).contains("EMERGENCY_CODES=|12#|110|*99#12|"));
    }
};

}  // namespace pst

// QTEST_MAIN supplies main() with the application object the widgets need. The .moc file is
// included after it because the Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_MAIN(pst::OthersPageTest)
#include "OthersPage_test.moc"
