// The "NAM" tab against the virtual terminal: reading, editing and writing a NAM, the IMSI
// copy, the NAM tabs, the home SID/NID cells and a terminal that refuses an item.
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "ui/CSidNidList.h"
#include "ui/ServParaTestSupport.h"

namespace pst {
namespace {

using test::ServParaWindow;

constexpr uint16_t kAocItem = 37;
constexpr uint16_t kChannelItem = 20;
constexpr uint16_t kSidNidItem = 259;
constexpr uint16_t kNamNameItem = 43;
constexpr uint16_t kCurrentNamItem = 40;

// Reads a 16-bit number stored low byte first, as DC 05 for 1500. at() throws on an item that is
// too short instead of reading past its end.
uint16_t Le16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

// Edits a list cell as the user does: the in-place editor, then Enter.
void EnterCell(CSidNidList& list, int row, int column, const QString& text) {
    list.BeginEdit(row, column);
    // A failed QVERIFY returns from this helper only. The calling test is marked as failed but
    // goes on with its next line.
    QVERIFY(list.IsEditing());
    list.EditBox()->setText(text);
    list.EndEdit(false);
}

}  // namespace

class NamPageTest : public QObject {
    Q_OBJECT

private slots:
    void ReadEditWriteAndReadBack() {
        ServParaWindow w;
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        // Both NAM pages use the same object names, so each lookup has to name its page to get the
        // right field.
        QWidget* nam1 = w.NamPage(0);
        w.Click("readButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21050, 21000)}));
        QCOMPARE(w.Edit("aocEdit", nam1)->text(), QStringLiteral("7"));
        QCOMPARE(w.Edit("priChAEdit", nam1)->text(), QStringLiteral("283"));
        QCOMPARE(w.Edit("imsiMccEdit", nam1)->text(), QStringLiteral("310"));
        QCOMPARE(w.Find<QComboBox>("prefModeCombo", nam1)->currentText(), QStringLiteral("Hybrid"));
        QCOMPARE(w.Find<CSidNidList>("sidNidList", nam1)->CellText(0, 0), QStringLiteral("4145"));

        w.Type(w.Edit("aocEdit", nam1), QStringLiteral("12"));
        w.Type(w.Edit("namNameEdit", nam1), QStringLiteral("Home"));
        w.Find<QComboBox>("prefModeCombo", nam1)->setCurrentIndex(0);  // "CDMA Only"
        EnterCell(*w.Find<CSidNidList>("sidNidList", nam1), 1, 0, QStringLiteral("100"));
        EnterCell(*w.Find<CSidNidList>("sidNidList", nam1), 1, 1, QStringLiteral("200"));
        w.Click("writeButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(21053, 21000));
        const std::vector<uint8_t> aoc = w.Terminal().Item(kAocItem, 0);
        QCOMPARE(aoc[0], uint8_t{7});  // the entry the page does not show goes back as read
        QCOMPARE(aoc[1], uint8_t{12});
        QCOMPARE(w.Terminal().Item(10, 0)[0], uint8_t{9});
        // Each row takes four bytes, SID then NID, so row 1 starts at 4 with its NID at 6. Offset
        // 10 is the NID of row 2, which the test did not touch.
        const std::vector<uint8_t> pairs = w.Terminal().Item(kSidNidItem, 0);
        QCOMPARE(Le16(pairs, 4), uint16_t{100});
        QCOMPARE(Le16(pairs, 6), uint16_t{200});
        QCOMPARE(Le16(pairs, 10), uint16_t{65535});

        // Read back over edits made since.
        w.Type(w.Edit("aocEdit", nam1), QStringLiteral("3"));
        w.Click("readButton");
        QCOMPARE(w.Edit("aocEdit", nam1)->text(), QStringLiteral("12"));
        QCOMPARE(w.Edit("namNameEdit", nam1)->text(), QStringLiteral("Home"));
        QCOMPARE(w.Find<QComboBox>("prefModeCombo", nam1)->currentText(),
                 QStringLiteral("CDMA Only"));
        const QStringList log = w.Home().OperationLog();
        QVERIFY(log.contains(test::TextOf(21020)));
        QVERIFY(log.contains(test::TextOf(21023)));
    }

    void WritingTheSecondNamSendsItsIndexAndTheCurrentNam() {
        ServParaWindow w;
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        // Kept to show that writing the second NAM leaves the first one's channels as they were.
        const std::vector<uint8_t> nam1Before = w.Terminal().Item(kChannelItem, 0);
        // Write sends the NAM whose tab is current, so the tab is chosen before the buttons are
        // pressed.
        w.Find<QTabWidget>("namTabs")->setCurrentIndex(1);
        w.Click("readButton");
        QWidget* nam2 = w.NamPage(1);
        w.Type(w.Edit("priChAEdit", nam2), QStringLiteral("1500"));
        w.Find<QComboBox>("curNamCombo")->setCurrentIndex(1);
        w.Click("writeButton");
        QCOMPARE(Le16(w.Terminal().Item(kChannelItem, 1), 0), uint16_t{1500});
        QCOMPARE(w.Terminal().Item(kChannelItem, 0), nam1Before);
        // NAMs are counted from 0 in the terminal, so the second one is stored as 1.
        QCOMPARE(w.Terminal().Item(kCurrentNamItem)[0], uint8_t{1});
    }

    void ImsiTypedIsCopiedIntoImsiT() {
        ServParaWindow w;
        // No wait for the terminal here: the copying happens on the page as the text is typed.
        QWidget* nam1 = w.NamPage(0);
        w.Type(w.Edit("imsiMccEdit", nam1), QStringLiteral("460"));
        QCOMPARE(w.Edit("timsiMccEdit", nam1)->text(), QStringLiteral("460"));
        w.Type(w.Edit("imsiMsinEdit", nam1), QStringLiteral("0912345678"));
        QCOMPARE(w.Edit("timsiMsinEdit", nam1)->text(), QStringLiteral("0912345678"));
        // Not the other way round.
        w.Type(w.Edit("timsiMccEdit", nam1), QStringLiteral("310"));
        QCOMPARE(w.Edit("imsiMccEdit", nam1)->text(), QStringLiteral("460"));
    }

    // A partly typed IMSI would be left out of the write while the page says done.
    void IncompleteImsiIsNotWritten_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        // Each row spoils one field: 5 digits of a 10-digit MSIN, no MCC at all, and one digit of
        // a two-digit MNC. The last spoils IMSI_T alone, since typing there is not copied back
        // into the IMSI.
        QTest::newRow("short MSIN") << "imsiMsinEdit"
                                    << "12345"
                                    << "IMSI MSIN";
        QTest::newRow("empty MCC") << "imsiMccEdit"
                                   << ""
                                   << "IMSI MCC";
        QTest::newRow("IMSI_T MNC") << "timsiMncEdit"
                                    << "1"
                                    << "IMSI_T MNC";
    }
    void IncompleteImsiIsNotWritten() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, named);
        ServParaWindow w;
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        QWidget* nam1 = w.NamPage(0);
        w.Click("readButton");
        // const auto makes a copy of the items, so the later write cannot change what is compared
        // against.
        const auto before = w.Terminal().State().nv.Items();
        // A good edit beside the bad one: the items must stay equal to the copy, so one incomplete
        // field holds back the whole write and not just itself.
        w.Type(w.Edit("aocEdit", nam1), QStringLiteral("12"));
        w.Type(w.Edit(edit.toLatin1().constData(), nam1), text);
        w.Click("writeButton");
        const QString refused = QString::fromStdString(
            SafeFormat(TextTable::Instance().Text(21118), {named.toStdString()}));
        QCOMPARE(w.Shown().last(), refused + "|" + test::TextOf(20018));
        QVERIFY(w.Terminal().State().nv.Items() == before);

        // Completed, it goes out with the rest.
        w.Type(w.Edit("imsiMccEdit", nam1), QStringLiteral("460"));
        // Typing the IMSI fills IMSI_T as well, so in the IMSI_T MNC case this 03 also replaces
        // the lone 1 there, and the timsiMncEdit check at the end finds 03.
        w.Type(w.Edit("imsiMncEdit", nam1), QStringLiteral("03"));
        w.Type(w.Edit("imsiMsinEdit", nam1), QStringLiteral("0912345678"));
        w.Click("writeButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(21053, 21000));
        QCOMPARE(w.Terminal().Item(kAocItem, 0)[1], uint8_t{12});
        w.Type(w.Edit("imsiMsinEdit", nam1), QStringLiteral("1"));
        w.Click("readButton");
        QCOMPARE(w.Edit("imsiMsinEdit", nam1)->text(), QStringLiteral("0912345678"));
        QCOMPARE(w.Edit("timsiMncEdit", nam1)->text(), QStringLiteral("03"));
    }

    void TabChangeKeepsWhatWasTyped() {
        ServParaWindow w;
        auto* tabs = w.Find<QTabWidget>("namTabs");
        QCOMPARE(tabs->tabText(0), QStringLiteral("NAM&1"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("NAM&2"));
        w.Type(w.Edit("aocEdit", w.NamPage(0)), QStringLiteral("9"));
        w.Type(w.Edit("mdnEdit", w.NamPage(0)), QStringLiteral("13800#*"));
        // Going away and back covers both pages: 9 stays on the first and 4 on the second, so they
        // do not share their fields.
        tabs->setCurrentIndex(1);
        w.Type(w.Edit("aocEdit", w.NamPage(1)), QStringLiteral("4"));
        tabs->setCurrentIndex(0);
        QCOMPARE(w.Edit("aocEdit", w.NamPage(0))->text(), QStringLiteral("9"));
        QCOMPARE(w.Edit("mdnEdit", w.NamPage(0))->text(), QStringLiteral("13800#*"));
        tabs->setCurrentIndex(1);
        QCOMPARE(w.Edit("aocEdit", w.NamPage(1))->text(), QStringLiteral("4"));
    }

    void HomeSidNidCells_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        // The limits are checked from both sides: 32767 is the largest SID kept and 65535 the
        // largest NID, and one more turns the cell into 0. An empty text stays empty and does not
        // become 0.
        QTest::newRow("SID 32767") << 0 << "32767"
                                   << "32767";
        QTest::newRow("SID 32768") << 0 << "32768"
                                   << "0";
        QTest::newRow("NID 65535") << 1 << "65535"
                                   << "65535";
        QTest::newRow("NID 65536") << 1 << "65536"
                                   << "0";
        QTest::newRow("empty") << 0 << ""
                               << "";
    }
    void HomeSidNidCells() {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, kept);
        ServParaWindow w;
        auto* list = w.Find<CSidNidList>("sidNidList", w.NamPage(0));
        QCOMPARE(list->rowCount(), 20);
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("SID"));
        QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("NID"));
        EnterCell(*list, 2, column, text);
        // Five characters let 65536 be typed in full, so the value over the limit is caught when
        // the edit ends and not by the length.
        QCOMPARE(list->EditBox()->maxLength(), 5);
        QCOMPARE(list->CellText(2, column), kept);
    }

    // A terminal that refuses an item in the middle of the NAM: what went before stays written,
    // the page says so, and the tool goes on.
    void RefusedItemStopsTheWriteThere() {
        sim::FaultOptions faults;
        // Makes the terminal answer the home SID/NID item with the read-only status. In the order
        // of writing this item lies between the two others edited here, which lets one write show
        // both sides of the stop.
        faults.nvStatus.push_back({kSidNidItem, sim::kNvReadOnly, 0});
        ServParaWindow w(faults);
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        QWidget* nam1 = w.NamPage(0);
        w.Type(w.Edit("aocEdit", nam1), QStringLiteral("11"));
        w.Type(w.Edit("namNameEdit", nam1), QStringLiteral("Lost"));
        w.Click("writeButton");
        // The refusal in the command line's words, and what the stopped write left behind.
        const QString refused = test::TextOf(1049 + sim::kNvReadOnly);
        // Exactly one box, so no success message follows the refusal. Its first words are the text
        // found by adding the status to 1049; the item number after them is left unchecked.
        QCOMPARE(w.Shown().size(), 1);
        QVERIFY2(w.Shown()[0].startsWith(refused + " The write stopped at item "),
                 qPrintable(w.Shown()[0]));
        QVERIFY(w.Shown()[0].endsWith(test::TextOf(20018)));
        QCOMPARE(w.Terminal().Item(kAocItem, 0)[1], uint8_t{11});       // before the item
        // Lost was typed, so an L here would mean that the write had gone on past the refused
        // item.
        QCOMPARE(w.Terminal().Item(kNamNameItem, 0)[0], uint8_t{'N'});  // after it: "NAM1"
        QVERIFY(w.Button("writeButton")->isEnabled());
        // Reading another page proves that the refusal left the link to the terminal usable.
        w.SelectPage(1);
        w.Click("readButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(21050, 20019));
    }
};

}  // namespace pst

// Supplies main with the QApplication that widgets need. The .moc include has to follow since the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(pst::NamPageTest)
#include "NamPage_test.moc"
