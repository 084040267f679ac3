// The desktop on a small screen: every control of every tool reachable at 1024x600, the MIP
// profile list showing whole texts, and the main window back where it was left.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "ui/CIpAddressCtrl.h"
#include "ui/CMainFrame.h"
#include "ui/CToolHostWnd.h"
#include "ui/OfflineToolApp.h"
#include "ui/ServParaTestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/UiToolSupport.h"

namespace pst {
namespace {

constexpr QSize kSmallScreen{1024, 600};
constexpr int kNaiColumn = 2;
constexpr int kHomeColumn = 6;

// The names of the buttons of `window` that the tool host cannot bring whole into view.
QStringList UnreachableButtons(CToolHostWnd& host, QWidget& window) {
    QStringList unreachable;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window)) continue;
        host.ensureWidgetVisible(button, 0, 0);
        const QRect shown(button->mapTo(host.viewport(), QPoint(0, 0)), button->size());
        if (!host.viewport()->rect().contains(shown))
            unreachable << button->objectName() + QLatin1Char('/') + button->text();
    }
    return unreachable;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_tool = std::make_unique<test::OfflineToolApp>(); }
    void cleanup() { m_tool.reset(); }

    void EveryButtonIsReachableOnASmallScreen_data() { test::AddToolRows(); }
    void EveryButtonIsReachableOnASmallScreen() {
        QFETCH(int, tool);
        CMainFrame* started = m_tool->Start();
        QVERIFY(started);
        CMainFrame& frame = *started;
        frame.showNormal();
        frame.resize(kSmallScreen);
        QTRY_COMPARE_WITH_TIMEOUT(frame.size(), kSmallScreen, 5000);
        QWidget* window = test::OpenToolWindow<QWidget>(frame, tool);
        QVERIFY(window);
        CToolHostWnd& host = *frame.ToolHost();
        // Each tab in turn, the inner ones too: their buttons show only on their own tab.
        QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
        QStringList unreachable = UnreachableButtons(host, *window);
        for (QTabWidget* tabWidget : tabs) {
            for (int page = 0; page < tabWidget->count(); ++page) {
                tabWidget->setCurrentIndex(page);
                unreachable += UnreachableButtons(host, *window);
            }
        }
        unreachable.removeDuplicates();
        QCOMPARE(unreachable, QStringList());
    }

    // A window larger than the tool host scrolls instead of being cut; one that fits is centred
    // without scroll bars.
    void ToolHostScrollsOnlyWhatDoesNotFit() {
        CMainFrame* started = m_tool->Start();
        QVERIFY(started);
        CMainFrame& frame = *started;
        frame.showNormal();
        frame.resize(kSmallScreen);
        QTRY_COMPARE_WITH_TIMEOUT(frame.size(), kSmallScreen, 5000);
        CToolHostWnd& host = *frame.ToolHost();
        QWidget* servPara = test::OpenToolWindow<QWidget>(frame, 1);
        QVERIFY(servPara);
        const bool tooLarge = servPara->height() > host.viewport()->height() ||
                              servPara->width() > host.viewport()->width();
        QCOMPARE(
            host.verticalScrollBar()->maximum() > 0 || host.horizontalScrollBar()->maximum() > 0,
            tooLarge);
        QWidget* logSettings = test::OpenToolWindow<QWidget>(frame, 3);
        QVERIFY(logSettings);
        QTRY_COMPARE_WITH_TIMEOUT(host.verticalScrollBar()->maximum(), 0, 5000);
        QCOMPARE(host.horizontalScrollBar()->maximum(), 0);
        const QRect shown(logSettings->mapTo(host.viewport(), QPoint(0, 0)), logSettings->size());
        QVERIFY(std::abs(shown.center().x() - host.viewport()->width() / 2) <= 1);
        QVERIFY(std::abs(shown.center().y() - host.viewport()->height() / 2) <= 1);
    }

    // The main window comes back with the size and place it was left with, per home folder.
    void MainWindowComesBackWhereItWasLeft() {
        CMainFrame* frame = m_tool->Start();
        QVERIFY(frame);
        frame->showNormal();
        const QRect left(QPoint(40, 30), kSmallScreen);
        frame->setGeometry(left);
        QTRY_COMPARE_WITH_TIMEOUT(frame->geometry(), left, 5000);
        m_tool->Restart();
        frame = m_tool->Start();
        QVERIFY(frame);
        QVERIFY(!(frame->windowState() & Qt::WindowMaximized));
        QTRY_COMPARE_WITH_TIMEOUT(frame->geometry(), left, 5000);
    }

    // The MIP profile list shows whole NAIs and addresses.
    void ProfileColumnsFitTheirTexts() {
        test::ServParaWindow w;
        w.SelectPage(1);
        const QString nai =
            QStringLiteral("a.rather.long.network.access.identifier@mip.example.com");
        w.Edit("naiEdit")->setText(nai);
        w.Edit("haSsEdit")->setText(QStringLiteral("secret"));
        w.Edit("aaaSsEdit")->setText(QStringLiteral("secret"));
        w.Find<CIpAddressCtrl>("homeAddress")->SetAddress(0xFFFFFFFF);
        w.Click("addButton");
        auto* list = w.Find<QTableWidget>("profileList");
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->item(0, kNaiColumn)->text(), nai);
        for (int column : {kNaiColumn, kHomeColumn}) {
            const QString text = list->item(0, column)->text();
            QVERIFY2(list->columnWidth(column) > list->fontMetrics().horizontalAdvance(text),
                     qPrintable(text));
        }
    }

private:
    std::unique_ptr<test::OfflineToolApp> m_tool;
};

}  // namespace pst

QTEST_MAIN(pst::LayoutTest)
#include "Layout_test.moc"
