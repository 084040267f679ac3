// The desktop's looks on other desks: readable under a dark palette, and every tool within a
// small scaled screen (960x540 logical: 1920x1080 at twice the size) with one scroll bar at most.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "ui/CMainFrame.h"
#include "ui/CToolHostWnd.h"
#include "ui/OfflineToolApp.h"
#include "ui/UiTestSupport.h"
#include "ui/UiToolSupport.h"

namespace pst {
namespace {

// Logical pixels, the unit QWidget sizes use, so the tests need no scaled display: 1920/2 = 960
// and 1080/2 = 540.
constexpr QSize kScaledScreen{960, 540};

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye finds it. The weights add up to 1, so black gives 0 and white gives 1.
double Luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The contrast ratio of two colours, from 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
    // The order of the arguments does not matter, as the lighter colour always goes on top. The
    // 0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a widget that fills no background of its own is drawn on.
QColor Background(const QWidget* widget) {
    // The colour comes from the palette of the ancestor that does the filling, not from the
    // widget's own. A window ends the walk, since nothing behind it shows through.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    return widget->palette().color(QPalette::Window);
}

// setColor without a colour group sets the active, inactive and disabled groups alike, so disabled
// labels are held to the same contrast. WindowText on Window comes to about 12.2:1 here.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

}  // namespace

class LooksTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_tool = std::make_unique<test::OfflineToolApp>(); }
    // The tool goes before the palette is put back. The palette belongs to the whole application,
    // so without the reset the dark colours would reach LightPaletteKeepsTheGreys, which sets none
    // of its own.
    void cleanup() {
        m_tool.reset();
        QApplication::setPalette(QPalette());
    }

    // Qt Test runs no slot ending in _data as a test; the two table-driven tests below call this
    // one for their rows.
    void Tools_data() { test::AddToolRows(); }

    // Every label and box text stands out from what it is drawn on by at least 4.5:1.
    void DarkPaletteKeepsTextReadable_data() { Tools_data(); }
    void DarkPaletteKeepsTextReadable() {
        QFETCH(int, tool);
        // Set before Start, so that the windows are built under the dark palette.
        QApplication::setPalette(DarkPalette());
        CMainFrame* started = m_tool->Start();
        QVERIFY(started);
        CMainFrame& frame = *started;
        QWidget* window = test::OpenToolWindow<QWidget>(frame, tool);
        QVERIFY(window);
        QStringList poor;
        test::ForEachTab(*window, [&] {
            for (QWidget* text : window->findChildren<QWidget*>()) {
                // A page of a tab widget that is not current is hidden, so its texts are skipped
                // here until their tab has its turn.
                if (!text->isVisibleTo(window)) continue;
                if (!qobject_cast<QLabel*>(text) && !text->inherits("QCheckBox") &&
                    !text->inherits("QRadioButton") && !text->inherits("QGroupBox"))
                    continue;
                const double ratio =
                    Contrast(text->palette().color(text->foregroundRole()), Background(text));
                // Grey 128 text on the dark Window colour, for example, reaches only about 3.6 and
                // is listed with its object name.
                if (ratio < 4.5)
                    poor << QStringLiteral("%1 %2").arg(text->objectName()).arg(ratio, 0, 'f', 2);
            }
            for (QTableWidget* table : window->findChildren<QTableWidget*>()) {
                for (int row = 0; row < table->rowCount(); ++row) {
                    for (int column = 0; column < table->columnCount(); ++column) {
                        const QTableWidgetItem* item = table->item(row, column);
                        // A cell without a brush shows the table's own base colour; only cells
                        // with a fixed fill can clash with the palette's text colour.
                        if (!item || item->background().style() == Qt::NoBrush) continue;
                        const double ratio = Contrast(table->palette().color(QPalette::Text),
                                                      item->background().color());
                        if (ratio < 4.5)
                            poor << QStringLiteral("%1 row %2 %3")
                                        .arg(table->objectName())
                                        .arg(row)
                                        .arg(ratio, 0, 'f', 2);
                    }
                }
            }
        });
        // Tables are checked without asking whether they are visible, so one table can be listed
        // again on a later tab.
        poor.removeDuplicates();
        QCOMPARE(poor, QStringList());
    }

    // Under the light palette the fixed greys stay as they were.
    void LightPaletteKeepsTheGreys() {
        CMainFrame* started = m_tool->Start();
        QVERIFY(started);
        CMainFrame& frame = *started;
        QWidget* window = test::OpenToolWindow<QWidget>(frame, 0);
        QVERIFY(window);
        auto* list = window->findChild<QTableWidget*>(QStringLiteral("fileList"));
        QVERIFY(list);
        QCOMPARE(list->item(0, 0)->background().color(), QColor(192, 192, 192));
        // Background climbs from the tool window if it does not fill itself, so the host's grey
        // counts too.
        QCOMPARE(Background(window), QColor::fromRgb(CToolHostWnd::kBackground));
    }

    // At twice the size on 1920x1080 the main window has 960x540 logical pixels: each tool fits
    // its width, scrolling at most up and down.
    void ScaledSmallScreenNeedsOneScrollBarAtMost_data() { Tools_data(); }
    void ScaledSmallScreenNeedsOneScrollBarAtMost() {
        QFETCH(int, tool);
        CMainFrame* started = m_tool->Start();
        QVERIFY(started);
        CMainFrame& frame = *started;
        // Leaves a maximised state first, in which a resize would not hold.
        frame.showNormal();
        frame.resize(kScaledScreen);
        // A frame whose minimum size is larger than the small screen never gets to this size, so
        // the test ends here for it.
        QTRY_COMPARE_WITH_TIMEOUT(frame.size(), kScaledScreen, 5000);
        QWidget* window = test::OpenToolWindow<QWidget>(frame, tool);
        QVERIFY(window);
        CToolHostWnd& host = *frame.ToolHost();
        // The viewport is what a vertical scroll bar leaves free, so a tool has to fit beside that
        // bar.
        QVERIFY2(window->width() <= host.viewport()->width(),
                 qPrintable(
                     QStringLiteral("%1 > %2").arg(window->width()).arg(host.viewport()->width())));
        // A maximum of 0 means there is nothing to scroll sideways. It is polled because layouts
        // settle in the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(host.horizontalScrollBar()->maximum() == 0, 5000);
    }

private:
    std::unique_ptr<test::OfflineToolApp> m_tool;
};

}  // namespace pst

QTEST_MAIN(pst::LooksTest)
#include "Looks_test.moc"
