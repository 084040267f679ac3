#pragma once

#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "ui/CMainFrame.h"
#include "ui/CToolApp.h"
#include "ui/UiTestSupport.h"

namespace pst::test {

// The tool in a fresh home folder on a port that does not exist: every tool window as it shows
// before a terminal answers.
class OfflineToolApp {
public:
    OfflineToolApp() {
        m_options.home = m_home.PathText();
        m_options.runtimeFolder = m_home.Folder(QStringLiteral("run"));
        m_options.portOverride = m_home.File(QStringLiteral("no-such-port")).toStdString();
        Make();
    }

    // Starts the tool; its main window, null when it did not start.
    CMainFrame* Start() { return m_app->InitInstance(m_options) ? m_app->MainFrame() : nullptr; }
    // Ends the tool and makes a new one on the same home folder, not started yet.
    void Restart() {
        m_app->ExitInstance();
        m_app.reset();
        Make();
    }

    CToolApp& App() { return *m_app; }
    const TestHome& Home() const { return m_home; }

private:
    void Make() {
        m_app = std::make_unique<CToolApp>();
        m_app->Control().SetTiming(FastTiming());
    }

    TestHome m_home;
    ToolAppOptions m_options;
    std::unique_ptr<CToolApp> m_app;  // ends before its home folder goes
};

// The four tools as the rows of a data-driven test, in the column "tool".
inline void AddToolRows() {
    QTest::addColumn<int>("tool");
    QTest::newRow("download") << 0;
    QTest::newRow("service parameters") << 1;
    QTest::newRow("port settings") << 2;
    QTest::newRow("log settings") << 3;
}

// Runs `check` on the window as it opened, then with each page of each of its tab widgets
// shown, the inner ones too.
inline void ForEachTab(QWidget& window, const std::function<void()>& check) {
    check();
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            check();
        }
    }
}

}  // namespace pst::test
