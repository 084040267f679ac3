// Renders the service parameter tool's window with each of its pages, read from the virtual
// terminal, to PNG files in the folder given as the argument.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <iostream>

#include "sim/FactoryNv.h"
#include "sim/SimServer.h"
#include "ui/CMainFrame.h"
#include "ui/CToolApp.h"
#include "ui/CToolTreeView.h"
#include "ui/MessageBoxes.h"
#include "ui/ToolRegistry.h"

namespace {

// Position of the tool under the root of the tool tree; it must follow the tree's order.
constexpr int kServParaTool = 1;

// Keeps the event loop turning while it polls done, since the tool's window lives on this thread.
// Tests done before the deadline, so a condition that holds at once succeeds with any timeout.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The suffix of name decides the image format. Written paths go to standard output and failures to
// standard error.
bool Save(QWidget& widget, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (!widget.grab().save(path)) {
        std::cerr << "cannot write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: mv215pst-servpara-screenshots FOLDER\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QTemporaryDir work;
    if (!work.isValid()) return 1;

    pst::sim::SimOptions simOptions;
    // Gives the terminal the factory NV items, so the reads below bring back values to show.
    simOptions.state.nv.ReplaceValues(pst::sim::FactoryNvItems());
    pst::sim::SimServer terminal(std::move(simOptions));
    const std::string link = work.filePath(QStringLiteral("terminal")).toStdString();
    // The link path passed here is also the tool's portOverride, which is how the tool reaches
    // this terminal.
    terminal.Start(link);

    pst::ToolAppOptions options;
    options.home = work.filePath(QStringLiteral("home")).toStdString();
    options.portOverride = link;
    options.runtimeFolder = work.filePath(QStringLiteral("run"));
    // Declared after the terminal, so on every return the tool is destroyed first.
    pst::CToolApp tool;
    if (!tool.InitInstance(options)) return 1;
    pst::CMainFrame& frame = *tool.MainFrame();
    frame.showNormal();
    frame.resize(1100, 760);

    // A timeout does not end the run: the pages are still rendered, but the exit code becomes 1.
    const bool identified = WaitUntil(
        [&] {
            return tool.Control().GetTerminalState() == pst::TerminalStateMonitor::kApplication;
        },
        15000);
    if (!identified) std::cerr << "the virtual terminal did not answer\n";
    // Selecting the tree item is what makes the tool current in the registry; the events it posts
    // are handled before the registry is asked.
    frame.TreeView()->setCurrentItem(frame.TreeView()->Root()->child(kServParaTool));
    QCoreApplication::processEvents();
    pst::ToolRegistry* registry = pst::ToolRegistry::Existing();
    pst::ToolWindow* window = registry ? registry->Current()->GetWindow() : nullptr;
    if (!window) {
        std::cerr << "the service parameter tool did not open\n";
        return 1;
    }
    // Passes the window a status event with no data before the first read.
    window->HandleEvent(pst::kNotifyStatus, 0, nullptr);

    // Each page read from the terminal; the boxes that say so are answered unseen.
    pst::MessageBoxRecorder boxes;
    window->findChild<QLineEdit*>(QStringLiteral("spcEdit"))->setText(QStringLiteral("000000"));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
    const QString names[] = {QStringLiteral("servpara-nam.png"), QStringLiteral("servpara-mip.png"),
                             QStringLiteral("servpara-others.png")};
    bool saved = true;
    // The tab position picks the file name, so names must keep the order of the tabs and have an
    // entry for each.
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        window->findChild<QPushButton*>(QStringLiteral("readButton"))->click();
        // Lets updates posted by the click reach the widgets before they are grabbed.
        QCoreApplication::processEvents();
        // Save is called before saved is looked at, so one failed page does not skip the others.
        saved = Save(*window, out, names[page]) && saved;
    }
    // The tool closes while the terminal still runs, then the terminal stops.
    tool.ExitInstance();
    terminal.Stop();
    // && binds tighter than ?:, so 0 needs both an answer from the terminal and every page saved.
    return identified && saved ? 0 : 1;
}
