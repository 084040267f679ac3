/*
 * Checks a progress bar by its pixels, its text and its number of repaints. A fresh, visible bar
 * of 200 by 24 pixels is built before each case and each data row and destroyed after it, so no
 * range, position or text carries over. The drawing cases set a position, grab the widget as an
 * image and compare colours on either side of the split, which lies at width times position
 * divided by range. Their coordinates take one image pixel per widget pixel.
 */
#include <QImage>
#include <QTest>
#include <memory>

#include "ui/CTextProgressCtrl.h"

namespace pst {
namespace {

// Counts paint events before passing them on. A grab() also paints through here, so the counter is
// only compared in a case that takes no grab.
class CountingProgress : public CTextProgressCtrl {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        CTextProgressCtrl::paintEvent(event);
    }
};

// Adds up the differences of the three channels, so blended text edges can still match: 13 in each
// channel gives 39 and passes, 20 in two channels gives 40 and fails.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           40;
}

// Whether some pixel of the column span, in the middle rows, has about that colour.
bool HasColour(const QImage& image, int x0, int x1, QColor colour) {
    // For a height of 24 this covers rows 6 to 17; column x1 itself is not searched.
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = x0; x < x1; ++x)
            if (Near(image.pixelColor(x, y), colour)) return true;
    return false;
}

}  // namespace

class TextProgressCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_bar = std::make_unique<CountingProgress>();
        m_bar->resize(200, 24);
        m_bar->show();
        // Paint events need an exposed window, so the cases must not start before this.
        QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    }
    void cleanup() { m_bar.reset(); }

    void ThirtySevenPerCentFillsTheLeftPart() {
        m_bar->SetPos(37);
        QCOMPARE(m_bar->DisplayText(), QStringLiteral("37%"));
        const QImage image = m_bar->grab().toImage();
        // Gives 74, so the probes at columns 72 and 76 leave room for an edge that is a pixel off.
        const int split = 200 * 37 / 100;
        QCOMPARE(image.pixelColor(5, 3), m_bar->BarColour());
        QCOMPARE(image.pixelColor(split - 2, 3), m_bar->BarColour());
        QCOMPARE(image.pixelColor(split + 2, 3), m_bar->BackgroundColour());
        QCOMPARE(image.pixelColor(195, 20), m_bar->BackgroundColour());
    }

    // The text crosses the split: each part writes it in the other part's colour.
    void TextReadsOverBothParts() {
        m_bar->resize(60, 24);
        m_bar->SetPos(37);
        const QImage image = m_bar->grab().toImage();
        // Gives 22: columns 0 to 21 are searched for one text colour, 22 to 59 for the other.
        const int split = 60 * 37 / 100;
        QVERIFY(HasColour(image, 0, split, m_bar->TextOverBarColour()));
        QVERIFY(HasColour(image, split, 60, m_bar->TextOverBackgroundColour()));
    }

    void Ends_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rightFilled");
        QTest::addColumn<bool>("leftFilled");
        QTest::newRow("empty") << 0 << "0%" << false << false;
        QTest::newRow("full") << 100 << "100%" << true << true;
        // Of 1000 steps, 999 is 99.9 per cent, cut to 99, and fills 200 * 999 / 1000 = 199 pixels,
        // which leaves column 199 unfilled.
        QTest::newRow("nearly full") << 999 << "99%" << false << true;
    }
    void Ends() {
        QFETCH(int, position);
        QFETCH(QString, text);
        QFETCH(bool, rightFilled);
        QFETCH(bool, leftFilled);
        if (position > 100) m_bar->SetRange(0, 1000);
        m_bar->SetPos(position);
        QCOMPARE(m_bar->DisplayText(), text);
        const QImage image = m_bar->grab().toImage();
        QCOMPARE(image.pixelColor(199, 1) == m_bar->BarColour(), rightFilled);
        QCOMPARE(image.pixelColor(0, 1) == m_bar->BarColour(), leftFilled);
    }

    void WindowTextReplacesThePercentage() {
        m_bar->SetPos(37);
        m_bar->SetText(QStringLiteral("Verifying"));
        QCOMPARE(m_bar->DisplayText(), QStringLiteral("Verifying"));
        // Clearing the text brings the percentage back, as the position was kept meanwhile.
        m_bar->SetText(QString());
        QCOMPARE(m_bar->DisplayText(), QStringLiteral("37%"));
    }

    void RepaintsOnlyWhenTheFilledWidthChanges() {
        m_bar->resize(100, 24);
        m_bar->SetRange(0, 1000);
        // Lets the paint caused by the resize happen before the counter is cleared.
        QCoreApplication::processEvents();
        m_bar->paints = 0;
        // SetPos returns the position before the call. No events are processed before the count is
        // read, so the repaint must happen inside the call.
        QCOMPARE(m_bar->SetPos(370), 0);
        QCOMPARE(m_bar->paints, 1);
        QCOMPARE(m_bar->SetPos(375), 370);  // still 37 pixels
        QCOMPARE(m_bar->paints, 1);
        // 100 * 380 / 1000 is 38, one pixel more than before.
        m_bar->SetPos(380);
        QCOMPARE(m_bar->paints, 2);
        // After a resize the next position repaints, whatever its width.
        m_bar->resize(100, 30);
        QCoreApplication::processEvents();
        const int before = m_bar->paints;
        m_bar->SetPos(380);
        QCOMPARE(m_bar->paints, before + 1);
    }

    void EmptyRangeCountsAsNoProgress() {
        // Both ends are equal, so there is no span to divide by; the position at the upper end
        // must still not read as 100%.
        m_bar->SetRange(5, 5);
        m_bar->SetPos(5);
        QCOMPARE(m_bar->DisplayText(), QStringLiteral("0%"));
    }

private:
    std::unique_ptr<CountingProgress> m_bar;
};

}  // namespace pst

QTEST_MAIN(pst::TextProgressCtrlTest)
#include "TextProgressCtrl_test.moc"
