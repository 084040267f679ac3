/*
 * Drives a CNumberEdit through typed keys, pastes, focus changes and direct calls, and checks
 * which characters and numbers it lets in. Every test function and data row works on a fresh edit
 * with a spy on its warningBeep signal. Refused input shows as text left unchanged plus one more
 * beep, so the typing and paste tests compare the two together. Ranges are checked twice: loosely
 * while a number is being typed and strictly when the field is left, where a bad value gives way
 * to the earlier one.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ui/CNumberEdit.h"

namespace pst {

class NumberEditTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and each data row, so no range, mode or beep
    // carries over. The spy needs a live edit, so it comes second.
    void init() {
        m_edit = std::make_unique<CNumberEdit>();
        m_beeps = std::make_unique<QSignalSpy>(m_edit.get(), &CNumberEdit::warningBeep);
    }
    void cleanup() {
        m_beeps.reset();
        m_edit.reset();
    }

    void RangeCheck_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<bool>("whole");
        QTest::newRow("0-7: 7") << 0 << 7 << "7" << true << true;
        QTest::newRow("0-7: 8") << 0 << 7 << "8" << false << false;
        QTest::newRow("0-7: 10") << 0 << 7 << "10" << false << false;
        QTest::newRow("1-311: 31") << 1 << 311 << "31" << true << true;
        QTest::newRow("1-311: 311") << 1 << 311 << "311" << true << true;
        QTest::newRow("1-311: 312") << 1 << 311 << "312" << false << false;
        // 0 is below 1, so it is let through while typing but fails as a finished value.
        QTest::newRow("1-311: 0 typed, not kept") << 1 << 311 << "0" << true << false;
        QTest::newRow("1-311: 1000") << 1 << 311 << "1000" << false << false;
        // 1 is below 10 but can still grow into 10 to 19, and both checks let it pass. In the next
        // row 6 can only become 60 or more, past 59, so it fails at once.
        QTest::newRow("10-99: 1 as a prefix") << 10 << 99 << "1" << true << true;
        QTest::newRow("20-59: 6") << 20 << 59 << "6" << false << false;
        QTest::newRow("empty") << 0 << 7 << "" << false << false;
    }
    void RangeCheck() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(QString, text);
        QFETCH(bool, partial);
        QFETCH(bool, whole);
        m_edit->SetRange(minimum, maximum);
        // The flag picks the check: false for text still being typed, true for the finished value,
        // as when the focus leaves the field.
        QCOMPARE(m_edit->RangeCheck(text, false), partial);
        QCOMPARE(m_edit->RangeCheck(text, true), whole);
    }

    void TypingOutOfRangeBeepsAndDropsTheKey() {
        m_edit->SetRange(0, 7);
        QTest::keyClicks(m_edit.get(), "8");
        QCOMPARE(m_edit->text(), QString());
        QCOMPARE(m_beeps->count(), 1);
        QTest::keyClicks(m_edit.get(), "7");
        QCOMPARE(m_edit->text(), QStringLiteral("7"));
        QCOMPARE(m_beeps->count(), 1);
    }

    void ThirdDigitPastTheMaximumIsRefused() {
        m_edit->SetRange(1, 311);
        QTest::keyClicks(m_edit.get(), "312");
        QCOMPARE(m_edit->text(), QStringLiteral("31"));
        QCOMPARE(m_beeps->count(), 1);
    }

    // A refused key says what the field takes: 99 in a 2-50 field is not silently 9.
    void RefusalSaysWhatTheFieldTakes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("said");
        QTest::newRow("out of range") << int{CNumberEdit::kDecimal} << "99"
                                      << "9"
                                      << "Takes a number from 2 to 50.";
        QTest::newRow("letter in hex") << int{CNumberEdit::kHexadecimal} << "ag"
                                       << "a"
                                       << "Takes hexadecimal digits only.";
    }
    void RefusalSaysWhatTheFieldTakes() {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, said);
        // The decimal row gets its limits from SetRange; the other sets the character mode alone,
        // so its refusal speaks of digits and not of a range.
        if (mode == CNumberEdit::kDecimal)
            m_edit->SetRange(2, 50);
        else
            m_edit->SetCharMode(mode);
        QVERIFY(m_edit->LastRefusal().isEmpty());
        QTest::keyClicks(m_edit.get(), typed);
        QCOMPARE(m_edit->text(), kept);
        QCOMPARE(m_beeps->count(), 1);
        QCOMPARE(m_edit->LastRefusal(), said);
    }

    void TypedCharacterReplacesTheSelection() {
        m_edit->SetRange(1, 311);
        m_edit->setText(QStringLiteral("39"));
        // Selects the 9. The check has to look at the result, 31; adding the 1 without taking the
        // 9 out would give 391, past 311, and beep.
        m_edit->setSelection(1, 1);
        QTest::keyClicks(m_edit.get(), "1");
        QCOMPARE(m_edit->text(), QStringLiteral("31"));
        QCOMPARE(m_beeps->count(), 0);
    }

    void ValueBelowTheMinimumRevertsOnLeavingTheField() {
        m_edit->SetRange(1, 311);
        m_edit->setText(QStringLiteral("25"));
        // Order matters: 25 is set before the focus comes in, which makes it the value to return
        // to when the 0 fails on leaving.
        SendFocus(QEvent::FocusIn);
        m_edit->clear();
        QTest::keyClicks(m_edit.get(), "0");
        QCOMPARE(m_edit->text(), QStringLiteral("0"));
        QCOMPARE(m_beeps->count(), 0);
        SendFocus(QEvent::FocusOut);
        QCOMPARE(m_edit->text(), QStringLiteral("25"));
    }

    void ValidValueStaysOnLeavingTheField() {
        m_edit->SetRange(1, 311);
        SendFocus(QEvent::FocusIn);
        QTest::keyClicks(m_edit.get(), "42");
        SendFocus(QEvent::FocusOut);
        QCOMPARE(m_edit->text(), QStringLiteral("42"));
    }

    void HexadecimalModeTakesLettersUntilBackToDecimal() {
        m_edit->SetCharMode(CNumberEdit::kHexadecimal);
        QTest::keyClicks(m_edit.get(), "aF09fA");
        QCOMPARE(m_edit->text(), QStringLiteral("aF09fA"));
        QTest::keyClicks(m_edit.get(), "g");
        QCOMPARE(m_beeps->count(), 1);
        m_edit->clear();
        m_edit->SetCharMode(CNumberEdit::kDecimal);
        QTest::keyClicks(m_edit.get(), "a1");
        QCOMPARE(m_edit->text(), QStringLiteral("1"));
        QCOMPARE(m_beeps->count(), 2);
    }

    void AddedAndCustomCharacterRanges() {
        m_edit->AddCharRange(u'#', u'#');
        m_edit->AddCharRange(u'*', u'*');
        QVERIFY(m_edit->IsAllowed(u'#'));
        QVERIFY(m_edit->IsAllowed(u'5'));
        QVERIFY(!m_edit->IsAllowed(u'+'));
        // A custom range takes the place of the digits, where AddCharRange kept them: 5 was
        // allowed above and no longer is.
        m_edit->SetCustomCharRange(u'A', u'C');
        QCOMPARE(m_edit->CharModeValue(), int(CNumberEdit::kCustom));
        QVERIFY(m_edit->IsAllowed(u'B'));
        QVERIFY(!m_edit->IsAllowed(u'5'));
    }

    void Paste_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("beeps");
        QTest::newRow("fits") << "34"
                              << "1234" << 0;
        // A paste is taken whole or not at all: 12 and 345 make five characters against a limit of
        // four, and nothing is cut to fit. Likewise 3a is refused together with its 3.
        QTest::newRow("past the limit") << "345"
                                        << "12" << 1;
        QTest::newRow("a letter") << "3a"
                                  << "12" << 1;
    }
    void Paste() {
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        QFETCH(int, beeps);
        m_edit->setMaxLength(4);
        m_edit->setText(QStringLiteral("12"));
        QApplication::clipboard()->setText(clipboard);
        QTest::keyClick(m_edit.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_edit->text(), after);
        QCOMPARE(m_beeps->count(), beeps);
    }

    void PasteOutOfRangeIsRefused() {
        m_edit->SetRange(1, 311);
        QApplication::clipboard()->setText(QStringLiteral("400"));
        m_edit->Paste();
        QCOMPARE(m_edit->text(), QString());
        QCOMPARE(m_beeps->count(), 1);
    }

    // The context menu's paste goes through the same checks.
    void ContextMenuPasteIsChecked() {
        m_edit->setText(QStringLiteral("12"));
        // 12 is already outside 0 to 7 and setting the range leaves it alone, so the refused paste
        // must leave it too.
        m_edit->SetRange(0, 7);
        QApplication::clipboard()->setText(QStringLiteral("999"));
        bool found = false;
        // The timer must be armed before the event is sent, because the menu is open only while
        // sendEvent runs. Closing the menu lets that call return, and found carries the result out
        // to the checks.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QAction* paste = menu ? CNumberEdit::FindPasteAction(*menu) : nullptr;
            found = paste != nullptr;
            if (paste) paste->trigger();
            if (menu) menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, {1, 1},
                                m_edit->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(m_edit.get(), &event);
        QVERIFY(found);
        QCOMPARE(m_edit->text(), QStringLiteral("12"));
        QCOMPARE(m_beeps->count(), 1);
    }

private:
    // Sends the event straight to the edit, so the test does not depend on a window being active,
    // as setFocus would.
    void SendFocus(QEvent::Type type) {
        QFocusEvent event(type, Qt::OtherFocusReason);
        QApplication::sendEvent(m_edit.get(), &event);
    }

    std::unique_ptr<CNumberEdit> m_edit;
    std::unique_ptr<QSignalSpy> m_beeps;
};

}  // namespace pst

QTEST_MAIN(pst::NumberEditTest)
#include "NumberEdit_test.moc"
