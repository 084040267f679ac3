// The "MIP" tab against the virtual terminal: the settings, and the profiles with Add, Edit
// and Delete.
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QTest>

#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "ui/CIpAddressCtrl.h"
#include "ui/ServParaTestSupport.h"

namespace pst {
namespace {

using test::ServParaWindow;

constexpr uint16_t kRraTimeItem = 462;
constexpr uint16_t kProfileEnabledItem = 714;
constexpr uint16_t kProfileItem = 465;
constexpr uint16_t kSecretItem = 466;
// Zero-based positions in the header order that ListHasItsNineColumns pins down: Nai is the third
// header, so 2. A column moved there has to be moved here too.
constexpr int kNaiColumn = 2;
constexpr int kHaSpiColumn = 3;
constexpr int kHomeColumn = 6;

// Opens the window with the MIP page already selected, so a test can go straight to its fields.
// Both arguments are handed on to the base.
class MipWindow : public ServParaWindow {
public:
    explicit MipWindow(sim::FaultOptions faults = {},
                       const test::ParamTerminal::Adjust& adjust = {})
        : ServParaWindow(std::move(faults), adjust) {
        SelectPage(1);
    }

    QTableWidget* List() const { return Find<QTableWidget>("profileList"); }
    QString Cell(int row, int column) const {
        // QTableWidget::item gives null for a cell that was never filled. Returning an empty
        // string makes such a cell fail the comparison instead of crashing the test.
        const QTableWidgetItem* cell = List()->item(row, column);
        return cell ? cell->text() : QString();
    }
    // Fills the "Profile" fields and presses "Add".
    void AddProfile(const QString& nai, bool enabled, const QString& secret = "secret") const {
        // setText replaces whatever an earlier step left in the field. The same secret goes into
        // both secret fields, since leaving one empty makes Add ask a question first, as
        // EmptySecretAsksFirst shows.
        Edit("naiEdit")->setText(nai);
        Edit("haSsEdit")->setText(secret);
        Edit("aaaSsEdit")->setText(secret);
        Find<QCheckBox>("profileEnableCheck")->setChecked(enabled);
        Click("addButton");
    }
};

}  // namespace

class MipPageTest : public QObject {
    Q_OBJECT

private slots:
    void ReadEditWriteAndReadBack() {
        MipWindow w;
        // The tests that talk to the terminal keep this order: wait until it is ready, set the
        // SPC, and only then press Read or Write.
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        w.Click("readButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21050, 20019)}));
        QCOMPARE(w.Find<QComboBox>("modeCombo")->currentText(), QStringLiteral("Mob+Sim f/back"));
        QCOMPARE(w.Find<QComboBox>("retryIntervalCombo")->currentText(), QStringLiteral("1500ms"));
        QCOMPARE(w.Edit("rraTimeEdit")->text(), QStringLiteral("10"));
        QCOMPARE(w.List()->rowCount(), 1);
        QCOMPARE(w.Cell(0, kNaiColumn), QStringLiteral("mv215@mip.example"));
        QCOMPARE(w.Cell(0, kHaSpiColumn), QStringLiteral("12c"));  // 300

        w.Type(w.Edit("rraTimeEdit"), QStringLiteral("20"));
        w.Find<QComboBox>("qcDrsCombo")->setCurrentIndex(1);
        w.Click("writeButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(21053, 20019));
        QCOMPARE(w.Terminal().Item(kRraTimeItem)[0], uint8_t{20});
        QCOMPARE(w.Terminal().Item(495)[0], uint8_t{1});

        // Leaves the page different from the terminal, so the 20 found after the next read can
        // only come from the terminal.
        w.Type(w.Edit("rraTimeEdit"), QStringLiteral("5"));
        w.Click("readButton");
        QCOMPARE(w.Edit("rraTimeEdit")->text(), QStringLiteral("20"));
        QCOMPARE(w.Find<QComboBox>("qcDrsCombo")->currentText(), QStringLiteral("Ture"));
    }

    void EditedProfileKeepsTheTerminalsSecrets() {
        MipWindow w({}, [](sim::TerminalState& s) { test::PutSharedSecrets(s, 0, "ha", "aaa"); });
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        w.Click("readButton");
        const std::vector<uint8_t> secrets = w.Terminal().Item(kSecretItem, 0);
        w.List()->selectRow(0);
        w.Click("editButton");
        QVERIFY(w.Edit("haSsEdit")->text().isEmpty());
        QVERIFY(!w.Edit("haSsEdit")->placeholderText().isEmpty());  // says how to keep them
        w.Edit("naiEdit")->setText(QStringLiteral("edited@mip"));
        // While a profile is being edited this button updates it instead of adding a row. The two
        // secret fields are still empty here, yet no question comes up: the list of boxes below
        // has just the read and the write.
        w.Click("addButton");
        w.Click("writeButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(21050, 20019),
                                         ServParaWindow::Box(21053, 20019)}));
        QCOMPARE(w.Terminal().Item(kProfileItem, 0)[1], uint8_t{'e'});
        QCOMPARE(w.Terminal().Item(kSecretItem, 0), secrets);
    }

    void ListHasItsNineColumns() {
        MipWindow w;
        QTableWidget* list = w.List();
        QStringList headers;
        for (int c = 0; c < list->columnCount(); ++c)
            headers << list->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, QStringList({"Profile", "Enable", "Nai", "Ha Spi", "Aaa Spi",
                                       "Rev Tunnel", "Home", "Primary", "Secondary"}));
    }

    void EmptySecretAsksFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("no") << int(kIdNo) << 0;
        QTest::newRow("yes") << int(kIdYes) << 1;
    }
    void EmptySecretAsksFirst() {
        QFETCH(int, answer);
        QFETCH(int, rows);
        MipWindow w;
        // The answer has to be queued before Add is pressed, because the box is asked and answered
        // within the click.
        w.boxes.QueueAnswer(answer);
        // Only one secret typed: the other would be cleared.
        w.Edit("haSsEdit")->setText(QStringLiteral("only-ha"));
        w.Click("addButton");
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(28002, 20019)}));
        QCOMPARE(w.boxes.Requests()[0].style, uint32_t{kMbYesNo | kMbIconInformation});
        QCOMPARE(w.List()->rowCount(), rows);
    }

    void SixProfilesAtMost() {
        MipWindow w;
        for (int i = 0; i < 6; ++i) w.AddProfile(QStringLiteral("user%1@mip").arg(i), false);
        QVERIFY(w.boxes.Requests().empty());  // both secrets given: no question
        QCOMPARE(w.List()->rowCount(), 6);
        // The loop filled rows 0 to 5. The seventh Add is turned down with a box that has only an
        // OK button, so no answer is queued, and the list keeps its six rows.
        w.AddProfile(QStringLiteral("seventh@mip"), false);
        QCOMPARE(w.Shown(), QStringList({ServParaWindow::Box(28003, 20019)}));
        QCOMPARE(w.boxes.Requests()[0].style, uint32_t{kMbOk});
        QCOMPARE(w.List()->rowCount(), 6);
    }

    void DeletingTheSecondOfFourMovesTheOthersUp() {
        MipWindow w;
        // Only p2 is enabled, so the flag shows whether Delete moves a whole profile or just its
        // name.
        const bool enabled[] = {false, false, true, false};
        for (int i = 0; i < 4; ++i) w.AddProfile(QStringLiteral("p%1@mip").arg(i), enabled[i]);
        w.List()->selectRow(1);
        w.Click("deleteButton");
        QCOMPARE(w.List()->rowCount(), 3);
        QStringList rows;
        for (int r = 0; r < 3; ++r)
            rows << w.Cell(r, 0) + " " + w.Cell(r, 1) + " " + w.Cell(r, kNaiColumn);
        // p2 was in row 2 with Enable 1 and is now in row 1, still enabled; the Profile column is
        // numbered afresh, 0 to 2, without a gap.
        QCOMPARE(rows, QStringList({"0 0 p0@mip", "1 1 p2@mip", "2 0 p3@mip"}));
        // Without a selection nothing more goes.
        w.Click("deleteButton");
        QCOMPARE(w.List()->rowCount(), 3);
    }

    // The terminal keeps the shared secrets by slot and never gives them back: profiles that a
    // Delete moves up are not written beside the secrets of the profiles that left the slots.
    void ProfilesMovedByADeleteAwaitTheirSecrets() {
        MipWindow w({}, [](sim::TerminalState& s) { test::PutSharedSecrets(s, 0, "ha0", "aaa0"); });
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        w.Click("readButton");
        w.AddProfile(QStringLiteral("p1@mip"), true, QStringLiteral("s1"));
        w.AddProfile(QStringLiteral("p2@mip"), true, QStringLiteral("s2"));
        w.Click("writeButton");
        w.Click("readButton");  // the secrets are not known now
        // Byte 0 of the item is the length of the first secret and its text follows: for s1 it is
        // 2, and bytes 1 and 2 are taken.
        const auto secret = [&](uint8_t slot) {
            const std::vector<uint8_t> item = w.Terminal().Item(kSecretItem, slot);
            return std::string(item.begin() + 1, item.begin() + 1 + item[0]);
        };
        QCOMPARE(secret(1), std::string("s1"));
        // Kept for two checks: the refused write must leave both slots as they are, and after the
        // final write slot 0 must hold what slot 1 holds now.
        const std::vector<uint8_t> before[] = {w.Terminal().Item(kProfileItem, 0),
                                               w.Terminal().Item(kProfileItem, 1)};

        w.boxes.QueueAnswer(kIdNo);
        w.List()->selectRow(0);
        w.Click("deleteButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(28005, 20019));
        QCOMPARE(w.List()->rowCount(), 3);

        w.boxes.QueueAnswer(kIdYes);
        w.List()->selectRow(0);
        w.Click("deleteButton");
        QCOMPARE(w.List()->rowCount(), 2);
        w.Click("writeButton");
        // Both remaining profiles have moved, from 1 to 0 and from 2 to 1, so the refusal names
        // slots 0 and 1.
        const QString refused =
            QString::fromStdString(SafeFormat(TextTable::Instance().Text(28004), {"0, 1"}));
        QCOMPARE(w.Shown().last(), refused + "|" + test::TextOf(20018));
        // Byte 0 of this item is the number of profiles: still the 3 from the first write, and 2
        // once the last write succeeds.
        QCOMPARE(w.Terminal().Item(463)[0], uint8_t{3});  // nothing was written
        QCOMPARE(w.Terminal().Item(kProfileItem, 0), before[0]);
        QCOMPARE(w.Terminal().Item(kProfileItem, 1), before[1]);

        // The way on: each moved profile gets its secrets typed again.
        for (int row = 0; row < 2; ++row) {
            w.List()->selectRow(row);
            w.Click("editButton");
            // New values, unlike s1 and s2, so the checks at the end can tell typed secrets from
            // ones left in the slots.
            w.Edit("haSsEdit")->setText(QStringLiteral("n%1").arg(row));
            w.Edit("aaaSsEdit")->setText(QStringLiteral("n%1").arg(row));
            w.Click("addButton");
        }
        w.Click("writeButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(21053, 20019));
        QCOMPARE(w.Terminal().Item(463)[0], uint8_t{2});
        QCOMPARE(w.Terminal().Item(kProfileItem, 0), before[1]);
        QCOMPARE(secret(0), std::string("n0"));
        QCOMPARE(secret(1), std::string("n1"));
    }

    void ProfileFieldsAsListed() {
        MipWindow w;
        w.Type(w.Edit("haSpiEdit"), QStringLiteral("00ab12"));
        auto* home = w.Find<CIpAddressCtrl>("homeAddress");
        const char* parts[] = {"192", "168", "0", "1"};
        for (int i = 0; i < 4; ++i) w.Type(home->Field(i), QString::fromLatin1(parts[i]));
        w.AddProfile(QStringLiteral("me@mip"), true);
        QCOMPARE(w.Cell(0, kHaSpiColumn), QStringLiteral("ab12"));
        QCOMPARE(w.Cell(0, kHomeColumn), QStringLiteral("192.168.0.1"));

        // Edit shows the profile back and turns "Add" into the update.
        w.Type(w.Edit("haSpiEdit"), QStringLiteral("1"));
        // The 1 just typed over the SPI makes sure that the ab12 seen after Edit comes from the
        // listed profile, not from a leftover in the field.
        w.List()->selectRow(0);
        w.Click("editButton");
        QCOMPARE(w.Edit("haSpiEdit")->text(), QStringLiteral("ab12"));
        // The button's caption tells the two modes apart: text 28000 during the update, and 28001
        // again once it is done. The ampersand marks the shortcut letter.
        QCOMPARE(w.Button("addButton")->text(), "&" + test::TextOf(28000));
        w.Edit("naiEdit")->setText(QStringLiteral("you@mip"));
        w.Click("addButton");
        QCOMPARE(w.List()->rowCount(), 1);
        QCOMPARE(w.Cell(0, kNaiColumn), QStringLiteral("you@mip"));
        QCOMPARE(w.Button("addButton")->text(), "&" + test::TextOf(28001));
    }

    void AddedProfileIsWritten() {
        MipWindow w;
        QVERIFY(w.WaitReady());
        w.SetSpc(test::kTerminalSpc);
        w.Click("readButton");
        w.Type(w.Edit("haSpiEdit"), QStringLiteral("ff01"));
        w.AddProfile(QStringLiteral("new@mip"), true);
        w.Click("writeButton");
        QCOMPARE(w.Shown().last(), ServParaWindow::Box(21053, 20019));
        QCOMPARE(w.Terminal().Item(463)[0], uint8_t{2});
        QCOMPARE(w.Terminal().Item(kProfileEnabledItem)[1], uint8_t{1});
        const std::vector<uint8_t> profile = w.Terminal().Item(kProfileItem, 1);
        QCOMPARE(profile[0], uint8_t{7});   // the NAI's length
        QCOMPARE(profile[73], uint8_t{1});  // MN-HA SPI given
        // Low byte first: byte 74 is 0x01 and byte 75 is 0xFF, which gives 0x01 | 0xFF00 = 0xFF01.
        // The shift binds tighter than the bitwise or, so no brackets are needed.
        QCOMPARE(profile[74] | profile[75] << 8, 0xFF01);
    }
};

}  // namespace pst

QTEST_MAIN(pst::MipPageTest)
#include "MipPage_test.moc"
